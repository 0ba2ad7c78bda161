#include "content/CRunningDigest.h"

#include <algorithm>

namespace {
// Blocks waiting for the slowest digest at most (a MiB): the reader, several times faster than
// the MD5, keeps the queue full anyway, and the copies stay few.
const size_t kMaxWaiting = 4;
} // namespace

CRunningDigest::CRunningDigest(bool bSha256)
{
    m_chains.push_back(std::make_unique<Chain>(false));
    if (bSha256)
        m_chains.push_back(std::make_unique<Chain>(true));
    for (auto& pChain : m_chains) {
        Chain& chain = *pChain;
        chain.thread = std::thread([this, &chain] { chainLoop(chain); });
    }
}

CRunningDigest::~CRunningDigest()
{
    stop();
}

void CRunningDigest::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnd = true;
    }
    m_cvWork.notify_all();
    for (auto& pChain : m_chains) {
        if (pChain->thread.joinable())
            pChain->thread.join();
    }
}

void CRunningDigest::chainLoop(Chain& chain)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_bEnd || chain.iNext < m_iFirst + m_blocks.size(); });
        if (chain.iNext == m_iFirst + m_blocks.size())
            return; // ended, and nothing left
        const std::vector<char>& block = m_blocks[chain.iNext - m_iFirst];
        const bool bFailed = bool(m_error);
        lock.unlock();
        try {
            if (!bFailed)
                chain.digest.add(block.data(), qint64(block.size()));
        } catch (...) {
            lock.lock();
            m_error = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        ++chain.iNext;
        // Blocks every chain has taken are handed back for the next: no allocation (and no
        // fresh pages) per block.
        size_t iTaken = chain.iNext;
        for (const auto& pChain : m_chains)
            iTaken = std::min(iTaken, pChain->iNext);
        bool bFreed = false;
        while (m_iFirst < iTaken) {
            m_spare.push_back(std::move(m_blocks.front()));
            m_blocks.pop_front();
            ++m_iFirst;
            bFreed = true;
        }
        if (bFreed)
            m_cvRoom.notify_one();
    }
}

void CRunningDigest::add(const char* pData, qint64 iSize)
{
    if (iSize <= 0)
        return;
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
    m_cvWork.notify_all();
}

CWholeDigest CRunningDigest::result()
{
    stop();
    if (m_error)
        std::rethrow_exception(m_error);
    CWholeDigest digest = m_chains.front()->digest.result();
    if (m_chains.size() > 1)
        digest.sha256 = m_chains.back()->digest.result().sha256;
    return digest;
}
