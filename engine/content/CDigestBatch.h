#pragma once

#include "content/CContentDigest.h"

#include <QtGlobal>

#include <vector>

// The digests of files read whole in one block, kept to be computed together (their MD5s side
// by side in CMd5Lanes) instead of one after another as each class of identical files is found.
// A comparing thread makes one current for itself (Scope); the comparison adds to it and names
// where each digest goes once its group is compared, and the thread computes them (flush())
// before those groups are concluded. A batch that is full takes no more: its caller computes
// the digest at once, as without a batch.
class CDigestBatch
{
public:
    CDigestBatch() = default;
    CDigestBatch(const CDigestBatch&) = delete;
    CDigestBatch& operator=(const CDigestBatch&) = delete;
    ~CDigestBatch();

    // The batch of the calling thread, or null.
    static CDigestBatch* current();
    // Makes a batch current for the calling thread for as long as it lives.
    class Scope
    {
    public:
        explicit Scope(CDigestBatch& batch);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();
    };

    // Keeps a copy of the bytes; the entry's number, or -1 when the batch is full.
    int add(const char* pData, qint64 iSize, bool bSha256);
    // Where the entry's digest goes, and the flag set when it is there.
    void setTarget(int iEntry, CWholeDigest* pDigest, bool* pbDone);
    // Entries or bytes enough to be worth computing together.
    bool ready() const;
    // Computes every entry's digest into its target, and empties the batch.
    void flush();

    static constexpr size_t kMaxEntries = 256;
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

private:
    struct Entry
    {
        size_t iOffset;
        size_t iSize;
        bool bSha256;
        CWholeDigest* pDigest = nullptr;
        bool* pbDone = nullptr;
    };
    std::vector<Entry> m_entries;
    std::vector<unsigned char> m_bytes;
};
