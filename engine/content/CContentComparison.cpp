#include "content/CContentComparison.h"

#include "base/COpenFiles.h"
#include "base/CSearchProgress.h"
#include "base/CWorkerPool.h"
#include "content/CDigestBatch.h"
#include "content/CDigestCache.h"
#include "content/CDigestLanes.h"
#include "content/CFileHash.h"
#include "content/CFolderFds.h"
#include "grouping/CFileGroup.h"
#include "record/CFileInfo.h"
#include "record/CRecordBin.h"

#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {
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
} // namespace

QList<CFileInfo*> CContentComparison::compare(CFileGroup& candidates, CWorkerPool& pool,
                                              QList<CFileInfo*>& listUnreadable, CSearchProgress* pProgress,
                                              CDigestCache* pCache, CRecordBin* pBin)
{
    CRecordBin ownBin;
    CRecordBin& bin = pBin ? *pBin : ownBin;
    // Groups are independent: each result is kept under its group's index and joined in group
    // order afterwards. Each thread takes the next group until none is left.
    const QList<QList<CFileInfo*>*>& groups = candidates.groups();
    std::vector<QList<CFileInfo*>> results(static_cast<size_t>(groups.size()));
    std::vector<QList<CFileInfo*>> unreadable(static_cast<size_t>(groups.size()));
    auto freeResults = qScopeGuard([&results, &bin] {
        for (QList<CFileInfo*>& files : results) {
            for (CFileInfo* pFileInfo : files)
                bin.drop(pFileInfo);
        }
    });
    // What comparing each group costs in bytes read, when it is counted: every member whole at
    // most, and for files larger than one block one more pass over a member for the digest.
    std::vector<qint64> work;
    if (pProgress) {
        qint64 iFiles = 0;
        qint64 iBytes = 0;
        qint64 iWork = 0;
        for (const QList<CFileInfo*>* pGroup : groups) {
            qint64 iGroupBytes = 0;
            qint64 iLargest = 0;
            for (const CFileInfo* pFileInfo : *pGroup) {
                iGroupBytes += pFileInfo->iFileSize;
                iLargest = qMax(iLargest, pFileInfo->iFileSize);
            }
            work.push_back(iLargest >= CFileHash::kBlockSize ? iGroupBytes + iLargest : iGroupBytes);
            iFiles += pGroup->size();
            iBytes += iGroupBytes;
            iWork += work.back();
        }
        pProgress->startComparing(int(groups.size()), iFiles, iBytes, iWork);
    }
    const int iThreads = pool.threadCount();
    const int iMaxOpen = qMax(2, COpenFiles::forFiles() / iThreads);
    CFolderFds folders;
    std::atomic<int> next(0);
    // Groups whose digests need another read of a file wait, compared, until every group is,
    // and their digests are then computed together (CDigestLanes).
    std::mutex mutexWaiting;
    std::vector<std::pair<int, std::unique_ptr<CFileHash>>> waiting;
    auto finish = [&](int i, CFileHash& hash) {
        hash.conclude();
        takeResults(*groups[i], hash.files, hash.unreadable, bin);
        results[static_cast<size_t>(i)].swap(hash.files);
        unreadable[static_cast<size_t>(i)].swap(hash.unreadable);
        if (pProgress) {
            // A group that ended early is done whole.
            pProgress->addWork(qMax<qint64>(0, work[static_cast<size_t>(i)] - hash.bytesRead()));
            pProgress->groupDone(int(groups[i]->size()));
        }
    };
    auto compareGroups = [&] {
        std::optional<CDigestCache::Reader> cacheReader; // a connection per thread
        if (pCache)
            cacheReader.emplace(*pCache);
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
        for (int i = next++; i < groups.size(); i = next++) {
            auto pHash = std::make_unique<CFileHash>(iMaxOpen, &pool, pProgress, &folders,
                                                     cacheReader ? &*cacheReader : nullptr);
            pHash->compare(*groups[i]);
            if (pHash->digestJobs().empty()) {
                if (pHash->waitsForBatch())
                    compared.emplace_back(i, std::move(pHash));
                else
                    finish(i, *pHash);
            } else {
                std::lock_guard<std::mutex> lock(mutexWaiting);
                waiting.emplace_back(i, std::move(pHash));
            }
            if (batch.ready())
                finishCompared();
        }
        finishCompared(); // the waiting groups' batched digests too
    };
    CTaskGroup tasks(pool);
    for (int t = 1; t < iThreads; ++t)
        tasks.run(compareGroups);
    compareGroups();
    tasks.wait();

    std::vector<CDigestJob*> jobs;
    for (auto& entry : waiting) {
        for (CDigestJob& job : entry.second->digestJobs())
            jobs.push_back(&job);
    }
    CDigestLanes::run(jobs, &pool, &folders);
    for (auto& entry : waiting)
        finish(entry.first, *entry.second);

    for (const QList<CFileInfo*>& files : unreadable)
        listUnreadable.append(files);
    QList<CFileInfo*> listSame;
    for (QList<CFileInfo*>& files : results) {
        listSame.append(files);
        files.clear();
    }
    return listSame;
}
