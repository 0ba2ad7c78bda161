#include "CContentComparison.h"

#include "CFileGroup.h"
#include "CFileHash.h"
#include "CFileInfo.h"
#include "CWorkerPool.h"

#include <QScopeGuard>

#include <atomic>
#include <vector>

QList<CFileInfo*> CContentComparison::compare(const CFileGroup& candidates, CWorkerPool& pool,
                                              QList<CFileInfo*>& listUnreadable)
{
    // Groups are independent: each result is kept under its group's index and joined in group
    // order afterwards. Each thread takes the next group until none is left.
    const QList<QList<CFileInfo*>*>& groups = candidates.groups;
    std::vector<QList<CFileInfo*>> results(static_cast<size_t>(groups.size()));
    std::vector<QList<CFileInfo*>> unreadable(static_cast<size_t>(groups.size()));
    auto freeResults = qScopeGuard([&results] {
        for (QList<CFileInfo*>& files : results)
            qDeleteAll(files);
    });
    const int iThreads = pool.threadCount();
    const int iMaxOpen = qMax(2, CFileHash::maxOpenFiles() / iThreads);
    std::atomic<int> next(0);
    auto compareGroups = [&] {
        for (int i = next++; i < groups.size(); i = next++) {
            CFileHash hash(iMaxOpen, &pool);
            hash.compute(*groups[i]);
            results[static_cast<size_t>(i)].swap(hash.files);
            unreadable[static_cast<size_t>(i)].swap(hash.unreadable);
        }
    };
    CTaskGroup tasks(pool);
    for (int t = 1; t < iThreads; ++t)
        tasks.run(compareGroups);
    compareGroups();
    tasks.wait();

    for (const QList<CFileInfo*>& files : unreadable)
        listUnreadable.append(files);
    QList<CFileInfo*> listSame;
    for (QList<CFileInfo*>& files : results) {
        listSame.append(files);
        files.clear();
    }
    return listSame;
}
