#include "content/CContentComparison.h"

#include "base/COpenFiles.h"
#include "base/CSearchProgress.h"
#include "base/CWorkerPool.h"
#include "content/CDigestBatch.h"
#include "content/CDigestCache.h"
#include "content/CDigestLanes.h"
#include "content/CFileHash.h"
#include "content/CFolderFds.h"
#include "content/CMd5Lanes.h"
#include "grouping/CFileGroup.h"
#include "record/CFileInfo.h"
#include "record/CRecordBin.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {
// Files from this size on are worth digesting as they are compared, where their digests would
// otherwise run alone: a 200 MB file's MD5 is a third of a second of one core.
constexpr qint64 kDigestWhileComparing = qint64(16) << 20;

// The records that share content leave the candidate group for the results, those that could
// not be read stay in it until they are reported, and the rest are freed now rather than with
// the candidates: at a million files they are most of the search's memory.
void takeResults(QList<CFileInfo*>& group, const QList<CFileInfo*>& listSame,
                 const QList<CFileInfo*>& listUnreadable, CRecordBin& bin)
{
    // Both lists keep the group's order.
    qsizetype iSame = 0;
    qsizetype iUnreadable = 0;
    for (CFileInfo*& pFileInfo : group) {
        if (!pFileInfo)
            continue;
        if (iSame < listSame.size() && listSame[iSame] == pFileInfo)
            ++iSame;
        else if (iUnreadable < listUnreadable.size() && listUnreadable[iUnreadable] == pFileInfo) {
            ++iUnreadable;
            continue;
        } else
            bin.drop(pFileInfo);
        pFileInfo = nullptr;
    }
}
// One comparison of every candidate group: the groups compared on the pool's threads (each
// thread takes the next group until none is left), the digests that need another read of a
// file computed together afterwards, and the results joined in group order.
class CComparisonRun
{
public:
    CComparisonRun(CFileGroup& candidates, CWorkerPool& pool, CSearchProgress* pProgress,
                   CDigestCache* pCache, CRecordBin& bin, const CContentComparison::Found& found,
                   bool bCounted)
        : m_groups(candidates.groups()), m_pool(pool), m_pProgress(pProgress), m_pCache(pCache), m_bin(bin),
          m_found(found), m_bCounted(bCounted), m_results(static_cast<size_t>(m_groups.size())),
          m_unreadable(static_cast<size_t>(m_groups.size())), m_told(static_cast<size_t>(m_groups.size()), 0),
          m_iMaxOpen(qMax(2, COpenFiles::forFiles() / pool.threadCount()))
    {
    }
    ~CComparisonRun()
    {
        // What a stopped or failed run found goes with it.
        for (QList<CFileInfo*>& files : m_results) {
            for (CFileInfo* pFileInfo : files)
                m_bin.drop(pFileInfo);
        }
    }

    // One pass over the groups, for two things. What comparing each costs in bytes read, said to
    // the progress: every member whole at most, and for files larger than one block one more
    // pass over a member for the digest. And which group each thread takes next: where some hold
    // large files, those first, so that the longest reads and digests begin soonest and the other
    // threads work beside them. Where so few groups hold large files that their digests could
    // not run side by side anyway (fewer than CMd5Lanes::kMinLanes in all), those files are
    // digested as they are compared.
    void plan()
    {
        std::vector<qint64> largest;
        largest.reserve(static_cast<size_t>(m_groups.size()));
        int iLargeGroups = 0;
        qint64 iFiles = 0;
        qint64 iBytes = 0;
        qint64 iWork = 0;
        for (const QList<CFileInfo*>* pGroup : m_groups) {
            qint64 iGroupBytes = 0;
            qint64 iLargest = 0;
            for (const CFileInfo* pFileInfo : *pGroup) {
                iGroupBytes += pFileInfo->iFileSize;
                iLargest = qMax(iLargest, pFileInfo->iFileSize);
            }
            largest.push_back(iLargest);
            iLargeGroups += iLargest >= kDigestWhileComparing ? 1 : 0;
            if (m_pProgress) {
                m_work.push_back(CContentComparison::workOf(iGroupBytes, iLargest));
                iFiles += pGroup->size();
                iBytes += iGroupBytes;
                iWork += m_work.back();
            }
        }
        if (m_pProgress && m_bCounted)
            m_pProgress->reviseComparing(int(m_groups.size()), iFiles, iBytes, iWork);
        else if (m_pProgress)
            m_pProgress->startComparing(int(m_groups.size()), iFiles, iBytes, iWork);
        m_order.resize(largest.size());
        for (size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = int(i);
        if (iLargeGroups == 0)
            return; // the search's own order
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&largest](int a, int b) { return largest[size_t(a)] > largest[size_t(b)]; });
        m_iDigestFrom = iLargeGroups < CMd5Lanes::kMinLanes ? kDigestWhileComparing : -1;
    }

    void compareOnThreads()
    {
        CTaskGroup tasks(m_pool);
        for (int t = 1; t < m_pool.threadCount(); ++t)
            tasks.run([this] { compareGroups(); });
        compareGroups();
        tasks.wait();
    }

    // The groups that waited for another read of their files get their digests together
    // (CDigestLanes), then their results.
    void digestTheWaiting()
    {
        std::vector<CDigestJob*> jobs;
        for (auto& entry : m_waiting) {
            for (CDigestJob& job : entry.second->digestJobs())
                jobs.push_back(&job);
        }
        CDigestLanes::run(jobs, &m_pool, &m_folders);
        for (auto& entry : m_waiting)
            finish(entry.first, *entry.second);
    }

    // The results in group order, the unreadable files added to listUnreadable.
    QList<CFileInfo*> join(QList<CFileInfo*>& listUnreadable)
    {
        for (const QList<CFileInfo*>& files : m_unreadable)
            listUnreadable.append(files);
        QList<CFileInfo*> listSame;
        for (QList<CFileInfo*>& files : m_results) {
            listSame.append(files);
            files.clear();
        }
        return listSame;
    }

private:
    // One thread's share: the next group until none is left.
    void compareGroups()
    {
        std::optional<CDigestCache::Reader> cacheReader; // a connection per thread
        if (m_pCache)
            cacheReader.emplace(*m_pCache);
        // Files read whole in one block get their digests a batch at a time; the groups wait,
        // compared, until their batch is computed.
        CDigestBatch batch;
        CDigestBatch::Scope scope(batch);
        std::vector<std::pair<int, std::unique_ptr<CFileHash>>> compared;
        auto finishCompared = [&] {
            batch.flush();
            for (auto& entry : compared)
                finish(entry.first, *entry.second);
            compared.clear();
        };
        for (int n = m_next++; n < int(m_order.size()); n = m_next++) {
            const int i = m_order[size_t(n)];
            auto pHash = std::make_unique<CFileHash>(m_iMaxOpen, &m_pool, m_pProgress, &m_folders,
                                                     cacheReader ? &*cacheReader : nullptr);
            pHash->setDigestWhileComparing(m_iDigestFrom);
            pHash->compare(*m_groups[i]);
            // Known identical before their digests are done (a large file's chain, another read
            // of middling files): told now. A thread that waits for a chain in finish() leaves
            // its core to it.
            const bool bNoJobs = pHash->digestJobs().empty();
            if (pHash->waitsForChain() || !bNoJobs)
                tellUndigested(i, *pHash);
            if (bNoJobs) {
                if (pHash->waitsForBatch())
                    compared.emplace_back(i, std::move(pHash));
                else
                    finish(i, *pHash);
            } else {
                std::lock_guard<std::mutex> lock(m_mutexWaiting);
                m_waiting.emplace_back(i, std::move(pHash));
            }
            if (batch.ready())
                finishCompared();
        }
        finishCompared(); // the waiting groups' batched digests too
        if (m_iDigestFrom >= 0 && !m_bDigestingBeside.exchange(true)) {
            digestBesideLongChains();
            m_bDigestingBeside = false;
        }
    }

    // Where a few large files are digested as they are compared, their threads are the last
    // to finish, a long chain each; a thread out of groups digests meanwhile, a lane's width at
    // a time, the groups that wait for another read, rather than leave them until every group
    // is compared. One thread at a time: a chain's third of a second leaves it time enough, and
    // each would hold its lanes' buffers. What is left at the end waits for digestTheWaiting.
    void digestBesideLongChains()
    {
        const int iWidth = qMax(1, qMin(CMd5Lanes::widest(), m_iMaxOpen));
        for (;;) {
            std::vector<std::pair<int, std::unique_ptr<CFileHash>>> taken;
            {
                std::lock_guard<std::mutex> lock(m_mutexWaiting);
                while (!m_waiting.empty() && int(taken.size()) < iWidth) {
                    taken.push_back(std::move(m_waiting.back()));
                    m_waiting.pop_back();
                }
            }
            if (taken.empty())
                return;
            std::vector<CDigestJob*> jobs;
            for (auto& entry : taken) {
                for (CDigestJob& job : entry.second->digestJobs())
                    jobs.push_back(&job);
            }
            CDigestLanes::run(jobs, nullptr, &m_folders, iWidth);
            for (auto& entry : taken)
                finish(entry.first, *entry.second);
        }
    }

    void finish(int i, CFileHash& hash)
    {
        // Not told yet: its classes, told once concluded, before the files left out are freed.
        const bool bTell = telling() && !m_told[static_cast<size_t>(i)];
        const QList<QList<CFileInfo*>> listClasses = bTell ? hash.classes() : QList<QList<CFileInfo*>>();
        hash.conclude();
        if (bTell)
            tellDigested(listClasses);
        takeResults(*m_groups[i], hash.files(), hash.unreadable(), m_bin);
        m_results[static_cast<size_t>(i)] = hash.takeFiles();
        m_unreadable[static_cast<size_t>(i)] = hash.takeUnreadable();
        if (m_pProgress) {
            // A group that ended early is done whole.
            m_pProgress->addWork(qMax<qint64>(0, m_work[static_cast<size_t>(i)] - hash.bytesRead()));
            m_pProgress->groupDone(int(m_groups[i]->size()));
        }
    }

    bool telling() const { return m_found && m_bTelling.load(std::memory_order_relaxed); }
    void tellOne(const QList<CFileInfo*>& listFiles, bool bDigested)
    {
        if (telling() && !m_found(listFiles, bDigested))
            m_bTelling = false;
    }
    // Tells the classes of a group compared whose digests come later.
    void tellUndigested(int i, const CFileHash& hash)
    {
        if (!telling())
            return;
        m_told[static_cast<size_t>(i)] = 1;
        for (const QList<CFileInfo*>& listFiles : hash.classes())
            tellOne(listFiles, false);
    }
    // Tells the concluded classes: of each, the files that kept their content (conclude() gave
    // those alone their digest), where two or more did.
    void tellDigested(const QList<QList<CFileInfo*>>& listClasses)
    {
        for (const QList<CFileInfo*>& listClass : listClasses) {
            QList<CFileInfo*> listKept;
            for (CFileInfo* pFileInfo : listClass) {
                if (!pFileInfo->strFullMD5.isEmpty())
                    listKept.append(pFileInfo);
            }
            if (listKept.size() > 1)
                tellOne(listKept, true);
        }
    }

    const QList<QList<CFileInfo*>*>& m_groups;
    CWorkerPool& m_pool;
    CSearchProgress* m_pProgress;
    CDigestCache* m_pCache;
    CRecordBin& m_bin;
    const CContentComparison::Found& m_found;
    const bool m_bCounted; // the work is added to the totals said to the progress before
    std::atomic<bool> m_bTelling{true};
    // Each group's result under its index, joined in group order at the end.
    std::vector<QList<CFileInfo*>> m_results;
    std::vector<QList<CFileInfo*>> m_unreadable;
    std::vector<char> m_told;   // by group: its sets were told before it was finished
    std::vector<qint64> m_work; // bytes each group may read, when progress is counted
    const int m_iMaxOpen;       // files each thread may keep open
    CFolderFds m_folders;
    std::atomic<int> m_next{0};                  // the next place in m_order
    std::vector<int> m_order;                    // the groups in the order they are taken (plan())
    qint64 m_iDigestFrom = -1;                   // CFileHash::setDigestWhileComparing
    std::atomic<bool> m_bDigestingBeside{false}; // a thread is in digestBesideLongChains
    // Groups whose digests need another read of a file, compared, until every group is.
    std::mutex m_mutexWaiting;
    std::vector<std::pair<int, std::unique_ptr<CFileHash>>> m_waiting;
};
} // namespace

QList<CFileInfo*> CContentComparison::compare(CFileGroup& candidates, CWorkerPool& pool,
                                              QList<CFileInfo*>& listUnreadable, CSearchProgress* pProgress,
                                              CDigestCache* pCache, CRecordBin* pBin, const Found& found,
                                              bool bCounted)
{
    CRecordBin ownBin;
    CComparisonRun run(candidates, pool, pProgress, pCache, pBin ? *pBin : ownBin, found, bCounted);
    run.plan();
    run.compareOnThreads();
    run.digestTheWaiting();
    return run.join(listUnreadable);
}

qint64 CContentComparison::workOf(qint64 iBytes, qint64 iLargest)
{
    return iLargest >= CFileHash::kBlockSize ? iBytes + iLargest : iBytes;
}
