#include "content/CRunningDigest.h"

namespace {
// Blocks waiting for the SHA-256 at most: it runs three times the MD5's pace, so the queue
// stays short; the bound keeps a stalled thread from holding a file's worth of copies.
const size_t kMaxWaiting = 16;
} // namespace

CRunningDigest::CRunningDigest(bool bSha256) : m_md5(false, true)
{
    if (!bSha256)
        return;
    m_pSha256 = std::make_unique<CContentDigest>(true, false);
    m_thread = std::thread([this] { shaLoop(); });
}

CRunningDigest::~CRunningDigest()
{
    stop();
}

void CRunningDigest::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnd = true;
    }
    m_cvWork.notify_one();
    m_thread.join();
}

void CRunningDigest::shaLoop()
{
    for (;;) {
        std::vector<char> block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvWork.wait(lock, [this] { return m_bEnd || !m_blocks.empty(); });
            if (m_blocks.empty())
                return; // ended, and nothing left
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        try {
            if (!m_error)
                m_pSha256->add(block.data(), qint64(block.size()));
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        {
            // Handed back for the next block: no allocation (and no fresh pages) per block.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spare.push_back(std::move(block));
        }
        m_cvRoom.notify_one();
    }
}

void CRunningDigest::add(const char* pData, qint64 iSize)
{
    if (iSize <= 0)
        return;
    if (m_pSha256) {
        std::vector<char> block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvRoom.wait(lock, [this] { return m_blocks.size() < kMaxWaiting; });
            if (!m_spare.empty()) {
                block = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        block.assign(pData, pData + iSize);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_cvWork.notify_one();
    }
    m_md5.add(pData, iSize);
}

CWholeDigest CRunningDigest::result()
{
    CWholeDigest digest = m_md5.result();
    if (m_pSha256) {
        stop();
        if (m_error)
            std::rethrow_exception(m_error);
        digest.sha256 = m_pSha256->result().sha256;
    }
    return digest;
}
