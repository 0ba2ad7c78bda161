#pragma once

#include "record/CFileId.h"

#include <QString>

#include <memory>
#include <vector>

class CFileInfo;

// The walk's records, packed: a file in about forty bytes (its name's text, the numbers as
// variable-length integers, the folder as a number in a table of folders) instead of the 250
// its record and name take, so that a million files cost tens of megabytes until they are
// compared. A record is made again from its entry when its size class is compared, equal to
// the one packed in every field (the folder's text shared with the other records of its
// folder, as the walk shares it).
class CPackedRecords
{
public:
    CPackedRecords();
    CPackedRecords(const CPackedRecords&) = delete;
    CPackedRecords& operator=(const CPackedRecords&) = delete;
    ~CPackedRecords();

    // Packs the record as the next entry; returns its number.
    size_t add(const CFileInfo& record);
    size_t count() const { return m_sizes.size(); }
    qint64 size(size_t iEntry) const { return m_sizes[iEntry]; }
    CFileId id(size_t iEntry) const;
    // A new record, the caller's, equal to the one packed as that entry.
    CFileInfo* make(size_t iEntry) const;
    // The entries' numbers ordered by size, largest first, then by number.
    std::vector<quint32> bySize() const;
    // Frees every entry.
    void clear();

    // At most this many entries (their numbers are 32 bits).
    static constexpr size_t kMaxEntries = 0xffffffffu;

private:
    struct Folder
    {
        QString strPath;
        CFileId id;
    };
    // What an entry begins with, and where the rest of it begins.
    struct Head
    {
        const unsigned char* p = nullptr;
        unsigned char iFlags = 0;
        const Folder* pFolder = nullptr;
        CFileId id;
    };
    // The name goes to pName, or is passed over without one.
    Head head(size_t iEntry, QString* pName) const;
    unsigned char* room(size_t iBytes);
    const unsigned char* at(size_t iEntry) const;

    std::vector<Folder> m_folders;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    size_t m_iChunkUsed = 0;
    size_t m_iChunkSize = 0; // of the last chunk
    std::vector<qint64> m_sizes;
    std::vector<quint64> m_at; // chunk << 32 | offset
};
