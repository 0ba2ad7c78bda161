#include "content/CRunningDigest.h"

#include "content/CFileReader.h"
#include "content/CMappedFile.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
// What a chain takes at a time: the comparison hears of its progress this often, and the
// pages it passed leave the process's resident set.
constexpr qint64 kStep = qint64(1) << 20;
} // namespace

qint64 CRunningDigest::maxLag()
{
    qint64 iMemory = 0;
#if defined(Q_OS_UNIX)
    const long iPages = ::sysconf(_SC_PHYS_PAGES);
    const long iPageSize = ::sysconf(_SC_PAGESIZE);
    if (iPages > 0 && iPageSize > 0)
        iMemory = qint64(iPages) * qint64(iPageSize);
#endif
    return qBound(qint64(64) << 20, iMemory / 8, qint64(1) << 30);
}

CRunningDigest::CRunningDigest(bool bSha256) : m_iMaxLag(maxLag())
{
    m_chains.push_back(std::make_unique<Chain>(false));
    if (bSha256)
        m_chains.push_back(std::make_unique<Chain>(true));
}

CRunningDigest::~CRunningDigest()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bLost = true; // nothing more is wanted: the chains end at their next step
    }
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

qint64 CRunningDigest::slowestChain() const
{
    qint64 iSlowest = m_iCompared;
    for (const auto& pChain : m_chains)
        iSlowest = std::min(iSlowest, pChain->iDone);
    return iSlowest;
}

void CRunningDigest::chainLoop(Chain& chain)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_bEnd || m_bLost || chain.iDone < m_iCompared; });
        if (m_bLost || chain.iDone >= m_iCompared)
            return; // ended, and nothing left, or nothing more wanted
        // The source of the next bytes, and where the next one begins.
        size_t s = 0;
        while (s + 1 < m_sources.size() && m_sources[s + 1].iFrom <= chain.iDone)
            ++s;
        qint64 iUpTo = std::min(m_iCompared, chain.iDone + kStep);
        if (s + 1 < m_sources.size())
            iUpTo = std::min(iUpTo, m_sources[s + 1].iFrom);
        const std::shared_ptr<CMappedFile> pMapping = m_sources[s].pMapping;
        const qint64 iFrom = chain.iDone;
        const bool bFailed = bool(m_error);
        lock.unlock();
        // Bytes compared past the mapping (a file that grew) are none of the recorded file's.
        bool bTaken = iUpTo <= pMapping->size();
        try {
            if (bTaken && !bFailed)
                bTaken =
                    CMappedFile::guarded([&] { chain.digest.add(pMapping->data() + iFrom, iUpTo - iFrom); });
        } catch (...) {
            lock.lock();
            m_error = std::current_exception();
            lock.unlock();
        }
        // The pages just digested leave the process's resident memory (not the page cache).
        if (bTaken)
            pMapping->release(iFrom, iUpTo);
        lock.lock();
        if (!bTaken) {
            m_bLost = true;
            m_cvRoom.notify_all();
            m_cvWork.notify_all();
            return;
        }
        chain.iDone = iUpTo;
        // The mappings of sources every chain has gone past are let go; the sources stay, to be
        // checked at the end.
        const qint64 iSlowest = slowestChain();
        for (size_t k = 0; k + 1 < m_sources.size() && m_sources[k + 1].iFrom <= iSlowest; ++k)
            m_sources[k].pMapping.reset();
        m_cvRoom.notify_all();
    }
}

void CRunningDigest::add(const CFileInfo& source, const CFileReader& reader, const char* pData,
                         qint64 iOffset, qint64 iCount)
{
    if (iCount <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (iOffset != m_iCompared)
        throw std::logic_error("a running digest's bytes came out of order");
    if (m_bLost)
        return; // another read gives the digest
    if (m_eMode != Mode::Here && (m_sources.empty() || m_sources.back().pRecord != &source)) {
        auto pMapping = std::make_shared<CMappedFile>();
        if (pMapping->map(reader, source.iFileSize)) {
            m_sources.push_back({iOffset, &source, std::move(pMapping)});
            if (m_eMode == Mode::Unknown) {
                m_eMode = Mode::Threads;
                for (auto& pChain : m_chains) {
                    Chain& chain = *pChain;
                    chain.thread = std::thread([this, &chain] { chainLoop(chain); });
                }
            }
        } else if (m_eMode == Mode::Threads) {
            // No mapping of the new source: the digest comes from another read.
            m_bLost = true;
            m_cvWork.notify_all();
            return;
        } else {
            m_eMode = Mode::Here;
        }
    }
    if (m_eMode == Mode::Here) {
        // Nothing mapped: computed here, from the bytes read.
        lock.unlock();
        for (auto& pChain : m_chains)
            pChain->digest.add(pData, iCount);
        lock.lock();
        m_iCompared = iOffset + iCount;
        return;
    }
    m_iCompared = iOffset + iCount;
    m_cvWork.notify_all();
    m_cvRoom.wait(lock, [this] { return m_bLost || m_iCompared - slowestChain() <= m_iMaxLag; });
}

bool CRunningDigest::result(CWholeDigest& digest, const std::function<bool()>& stopRequested)
{
    if (stopRequested) {
        // The chains may lag far behind the comparison: a stop must not wait for them.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bEnd = true;
        m_cvWork.notify_all();
        const auto done = [this] {
            return m_bLost || m_eMode != Mode::Threads || slowestChain() >= m_iCompared;
        };
        while (!m_cvRoom.wait_for(lock, std::chrono::milliseconds(20), done)) {
            if (stopRequested()) {
                m_bLost = true;
                m_cvWork.notify_all();
                break;
            }
        }
    }
    stop();
    if (m_error)
        std::rethrow_exception(m_error);
    if (m_bLost)
        return false;
    // The chains took the bytes after they were compared: a file changed in between (a write
    // moves its times) gave them other bytes.
    for (const Source& source : m_sources) {
        const CFileInfo& record = *source.pRecord;
        const CFileStat now = CFileStat::of(record.fullPath());
        if (!now.isRecordedFile(record) || now.iSize != record.iFileSize ||
            now.lastWrite != record.lastWrite || now.statusChange != record.statusChange)
            return false;
    }
    digest = m_chains.front()->digest.result();
    if (m_chains.size() > 1)
        digest.sha256 = m_chains.back()->digest.result().sha256;
    return true;
}
