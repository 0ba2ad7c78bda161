/*
 * Copies files' bytes into one buffer and computes their MD5s together; a thread-local pointer,
 * set by Scope, lets code on that thread reach the batch. An entry goes through add(), setTarget()
 * and flush(), which writes through the caller's pointers, so these must stay valid until then.
 */
#include "content/CDigestBatch.h"

#include "content/CMd5Lanes.h"

#include <cstring>

namespace {
thread_local CDigestBatch* t_pCurrent = nullptr;
} // namespace

CDigestBatch::~CDigestBatch() = default;

CDigestBatch* CDigestBatch::current()
{
    return t_pCurrent;
}

CDigestBatch::Scope::Scope(CDigestBatch& batch)
{
    t_pCurrent = &batch;
}

CDigestBatch::Scope::~Scope()
{
    // Back to null, not to an earlier batch: scopes on one thread do not nest.
    t_pCurrent = nullptr;
}

int CDigestBatch::add(const char* pData, qint64 iSize, bool bSha256)
{
    const size_t iBytes = static_cast<size_t>(iSize);
    if (m_entries.size() >= kMaxEntries || m_bytes.size() + iBytes > kMaxBytes)
        return -1;
    // An offset rather than a pointer, since m_bytes may move as it grows; flush() makes the
    // pointers once all bytes are in.
    m_entries.push_back({m_bytes.size(), iBytes, bSha256});
    m_bytes.insert(m_bytes.end(), reinterpret_cast<const unsigned char*>(pData),
                   reinterpret_cast<const unsigned char*>(pData) + iBytes);
    return int(m_entries.size()) - 1;
}

void CDigestBatch::setTarget(int iEntry, CWholeDigest* pDigest, bool* pbDone)
{
    Entry& entry = m_entries[static_cast<size_t>(iEntry)];
    entry.pDigest = pDigest;
    entry.pbDone = pbDone;
}

bool CDigestBatch::ready() const
{
    // The byte mark is 1 MiB, a quarter of what add() accepts.
    return m_entries.size() >= size_t(CMd5Lanes::kMaxWidth) || m_bytes.size() >= kMaxBytes / 4;
}

void CDigestBatch::flush()
{
    std::vector<CMd5Lanes::Message> messages;
    messages.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        messages.push_back({m_bytes.data() + entry.iOffset, entry.iSize});
    std::vector<std::array<unsigned char, 16>> md5s;
    CMd5Lanes().digestAll(messages, md5s);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!entry.pDigest)
            continue; // its comparison did not get to the end
        CWholeDigest digest;
        if (entry.bSha256) {
            CContentDigest sha256(true, false);
            sha256.add(reinterpret_cast<const char*>(messages[i].pData), qint64(entry.iSize));
            digest = sha256.result();
        }
        // Set after the SHA-256, whose result() replaces the whole digest and leaves md5 zero.
        digest.md5 = md5s[i];
        *entry.pDigest = digest;
        *entry.pbDone = true;
    }
    m_entries.clear();
    m_bytes.clear();
}
