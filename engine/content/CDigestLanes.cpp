#include "content/CDigestLanes.h"

#include "base/COpenFiles.h"
#include "base/CWorkerPool.h"
#include "content/CFileHash.h"
#include "content/CFileReader.h"
#include "content/CMd5Lanes.h"
#include "record/CFileInfo.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {
// One thread's lanes: the job each works on, the member being read, and its bytes in hand.
class CLaneRunner
{
public:
    CLaneRunner(const std::vector<CDigestJob*>& jobs, std::atomic<size_t>& next, CFolderFds* pFolders,
                int iWidth, int iLanes)
        : m_jobs(jobs), m_next(next), m_pFolders(pFolders), m_md5(iWidth),
          m_iLanes(qMin(iLanes, m_md5.width())), m_lanes(static_cast<size_t>(m_md5.width())),
          m_pArena(new unsigned char[static_cast<size_t>(m_md5.width()) * CDigestLanes::kChunk])
    {
        for (size_t l = 0; l < m_lanes.size(); ++l)
            m_lanes[l].pBuffer = m_pArena.get() + l * CDigestLanes::kChunk;
    }

    void run()
    {
        for (;;) {
            // Every lane given work holds a whole block of a member, or has no work left.
            CMd5Lanes::Feed feeds[CMd5Lanes::kMaxWidth] = {};
            int iActive = 0;
            for (int l = 0; l < m_iLanes; ++l) {
                if (!ready(l))
                    continue;
                const Lane& lane = m_lanes[static_cast<size_t>(l)];
                feeds[l] = {lane.pBuffer + lane.iUsed, size_t(lane.iHave - lane.iUsed)};
                ++iActive;
            }
            if (iActive == 0)
                return;
            size_t taken[CMd5Lanes::kMaxWidth];
            m_md5.advance(feeds, taken);
            for (int l = 0; l < m_iLanes; ++l)
                m_lanes[static_cast<size_t>(l)].iUsed += qint64(taken[l]);
        }
    }

private:
    struct Lane
    {
        CDigestJob* pJob = nullptr;
        int iMember = 0;
        CFileReader reader;
        std::unique_ptr<CContentDigest> pSha256;
        qint64 iOffset = 0; // bytes read from the member so far
        qint64 iHave = 0;   // bytes in the buffer
        qint64 iUsed = 0;   // of them, given to the MD5
        bool bEnd = false;  // the member's end was read
        unsigned char* pBuffer = nullptr;
    };

    // Makes lane l hold a whole block of a job's member, taking new jobs and finishing members
    // as it goes; false when there is no work left for it.
    bool ready(int l)
    {
        Lane& lane = m_lanes[static_cast<size_t>(l)];
        for (;;) {
            if (!lane.pJob) {
                if (!take(l))
                    return false;
                continue; // its first member may have failed to open, and the job ended
            }
            if (lane.iHave - lane.iUsed >= 64)
                return true;
            if (lane.bEnd)
                finish(l);
            else
                refill(l);
        }
    }

    bool take(int l)
    {
        const size_t i = m_next++;
        if (i >= m_jobs.size())
            return false;
        Lane& lane = m_lanes[static_cast<size_t>(l)];
        lane.pJob = m_jobs[i];
        lane.iMember = 0;
        startMember(l);
        return true;
    }

    // Opens the job's next member to try, or ends the job when fewer than two would be left.
    void startMember(int l)
    {
        Lane& lane = m_lanes[static_cast<size_t>(l)];
        CDigestJob& job = *lane.pJob;
        lane.iOffset = lane.iHave = lane.iUsed = 0;
        lane.bEnd = false;
        lane.reader.close();
        while (job.members.size() - job.iFailed >= 2) {
            if (lane.reader.open(*job.members[job.iFailed], m_pFolders)) {
                m_md5.start(l);
                lane.pSha256.reset(job.bSha256 ? new CContentDigest(true, false) : nullptr);
                lane.iMember = job.iFailed;
                return;
            }
            ++job.iFailed;
        }
        endJob(lane);
    }

    void refill(int l)
    {
        Lane& lane = m_lanes[static_cast<size_t>(l)];
        const qint64 iRead =
            lane.reader.read(reinterpret_cast<char*>(lane.pBuffer), CDigestLanes::kChunk, lane.iOffset);
        if (lane.pJob->pOwner)
            lane.pJob->pOwner->counted(qMax<qint64>(0, iRead));
        if (iRead < 0)
            return failMember(l);
        if (lane.pSha256)
            lane.pSha256->add(reinterpret_cast<const char*>(lane.pBuffer), iRead);
        lane.iOffset += iRead;
        lane.iHave = iRead;
        lane.iUsed = 0;
        if (iRead < CDigestLanes::kChunk) {
            lane.bEnd = true;
            // A length other than the recorded one: the file changed since it was compared.
            if (lane.iOffset != lane.pJob->members[lane.iMember]->iFileSize)
                failMember(l);
        }
    }

    void failMember(int l)
    {
        ++m_lanes[static_cast<size_t>(l)].pJob->iFailed;
        startMember(l);
    }

    void finish(int l)
    {
        Lane& lane = m_lanes[static_cast<size_t>(l)];
        CDigestJob& job = *lane.pJob;
        job.digest.md5 = m_md5.finish(l, lane.pBuffer + lane.iUsed, size_t(lane.iHave - lane.iUsed),
                                      quint64(lane.iOffset));
        if (lane.pSha256)
            job.digest.sha256 = lane.pSha256->result().sha256;
        job.bDigest = true;
        endJob(lane);
    }

    void endJob(Lane& lane)
    {
        lane.pJob->bDone = true;
        lane.pJob = nullptr;
        lane.reader.close();
        lane.pSha256.reset();
        lane.iOffset = lane.iHave = lane.iUsed = 0;
        lane.bEnd = false;
    }

    const std::vector<CDigestJob*>& m_jobs;
    std::atomic<size_t>& m_next;
    CFolderFds* m_pFolders;
    CMd5Lanes m_md5;
    int m_iLanes; // lanes given work: fewer than the width when there are few jobs per thread
    std::vector<Lane> m_lanes;
    std::unique_ptr<unsigned char[]> m_pArena; // each lane's buffer, a chunk each
};
} // namespace

void CDigestLanes::run(const std::vector<CDigestJob*>& jobs, CWorkerPool* pPool, CFolderFds* pFolders,
                       int iWidth)
{
    if (jobs.empty())
        return;
    std::vector<CDigestJob*> order = jobs;
    std::stable_sort(order.begin(), order.end(), [](const CDigestJob* a, const CDigestJob* b) {
        return a->members.first()->iFileSize > b->members.first()->iFileSize;
    });
    if (iWidth <= 0)
        iWidth = CMd5Lanes::widest();
    // A thread per core at most: lanes are worth more than threads that share a core.
    const int iCores = qMax(1, int(std::thread::hardware_concurrency()));
    const int iThreads = qBound(1, qMin(pPool ? pPool->threadCount() : 1, iCores), int(order.size()));
    // A lane keeps its file open: the threads together stay within the open-file limit.
    const int iLanes = qMin(int((order.size() + size_t(iThreads) - 1) / size_t(iThreads)),
                            qMax(1, COpenFiles::forFiles() / iThreads));
    std::atomic<size_t> next(0);
    auto runLanes = [&] { CLaneRunner(order, next, pFolders, iWidth, iLanes).run(); };
    if (iThreads == 1)
        return runLanes();
    CTaskGroup tasks(*pPool);
    for (int t = 1; t < iThreads; ++t)
        tasks.run(runLanes);
    runLanes();
    tasks.wait();
}
