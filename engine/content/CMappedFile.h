#pragma once

#include <QtGlobal>

#include <functional>

class CFileReader;

// A file's bytes as the page cache holds them, through a read-only mapping of a file the
// search has open and checked (CFileReader): taken without a read or a copy. A file cut short
// meanwhile faults on the pages it lost (SIGBUS); work on the bytes runs guarded, and such a
// fault ends it with false instead of ending the process. POSIX systems only: elsewhere map()
// says no, and callers read.
class CMappedFile
{
public:
    CMappedFile() = default;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile();

    // Maps the first iSize bytes of reader's file; false where it cannot be mapped.
    bool map(const CFileReader& reader, qint64 iSize);
    const char* data() const { return m_pData; }
    qint64 size() const { return m_iSize; }

    // Lets the pages of bytes iFrom to iTo go from the process (they stay in the page cache,
    // and come back if read again): what a mapping has been read through would otherwise count
    // in the process's resident memory until it is unmapped.
    void release(qint64 iFrom, qint64 iTo) const;

    // Runs fn, which reads the mapped bytes; false when the file lost bytes under it. fn must
    // hold nothing a jump out of it would leak (no lock, no allocation of its own).
    static bool guarded(const std::function<void()>& fn);

private:
    const char* m_pData = nullptr;
    qint64 m_iSize = 0;
};
