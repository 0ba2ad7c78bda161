#pragma once

#include <QString>

#include <memory>

class CFileInfo;
class CFolderFds;
class QFile;

// Reads a recorded file at given offsets; the one way the search reads file content. It
// opens without blocking (a FIFO put in the file's place cannot stall the search), takes the
// file only if it is still a regular file of the recorded size (and, where the walk knew
// them, the recorded device and inode: a link to /dev/zero swapped in is refused), and never
// reads past the recorded size and the one byte more that proves the end. On POSIX systems a
// plain descriptor with pread, which saves the bookkeeping QFile does on every open; elsewhere
// a QFile.
class CFileReader
{
public:
    CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    ~CFileReader();

    // Whether open makes sure that it has the recorded file. Later: the caller reads the file
    // only to sort it out and opens it again, checked, before anything is decided on its bytes;
    // saves a status call per file in crowds of files that are mostly alike in size only.
    enum class Check
    {
        Now,
        Later
    };
    // Through the record's folder in pFolders when it has it open, else by the record's path.
    bool open(const CFileInfo& record, CFolderFds* pFolders = nullptr, Check eCheck = Check::Now);
    void close();
    // Up to iSize bytes from iOffset; fewer only at the end of the file or of what may be read;
    // negative on failure.
    qint64 read(char* pData, qint64 iSize, qint64 iOffset);
    // The open file's descriptor on POSIX systems (for CMappedFile); -1 when closed or elsewhere.
    int descriptor() const { return m_iFd; }

private:
    int m_iFd;
    std::unique_ptr<QFile> m_pFile;
    qint64 m_iLimit = 0; // bytes that may be read: the recorded size and one more
};
