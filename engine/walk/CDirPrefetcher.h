#pragma once

#include "walk/CDirLister.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CSearchProgress;
class CTaskGroup;
class CWorkerPool;

// Lists folders ahead of a depth-first walk on the search's worker pool, so that listing
// and stat-ing a large tree uses more than one core while the walk itself stays in order.
//
// Every folder the walk lists has its sub-folders queued as tasks, the last first: the pool
// takes the most recently queued one first, so that it lists in the walk's own order, and a
// task queues its folder's sub-folders in turn. When the walk asks for a folder, it takes the
// task's listing, waits for a task that is at it, or lists it itself. Listings wait for the
// walk once kMostAhead entries are listed and not taken yet: a tree of millions of files is
// not held in memory as listed while the walk records it.
// Tasks do not follow links to folders, so that they never loop; the walk lists those itself.
// A task's failure (out of memory) reaches the walk when it asks for that folder.
class CDirPrefetcher
{
public:
    // Without a pool, or with a pool of one thread, nothing is listed ahead. A stop asked for
    // on pProgress ends long listings (CSearchStopped, from list).
    explicit CDirPrefetcher(CWorkerPool* pPool, const CSearchProgress* pProgress = nullptr);
    CDirPrefetcher(const CDirPrefetcher&) = delete;
    CDirPrefetcher& operator=(const CDirPrefetcher&) = delete;
    ~CDirPrefetcher();

    // The search options every listing follows (CDirLister::list); set before the first list.
    void setOptions(const CWalkOptions* pOptions) { m_pOptions = pOptions; }
    // As CDirLister::list, from a helper when one got there first; iError is the errno of a
    // folder that could not be listed.
    bool list(const QString& strFolder, std::vector<CDirEntry>& entries, int& iError);
    // Folders the walk will list in this order, each after the whole of the one before (the
    // searched folders): listed ahead too, after what the walk reaches before them.
    void listLater(const QStringList& listFolders);

    // Entries listed ahead and not taken, past which no more folders are listed ahead (about
    // 25 MB of records).
    static constexpr size_t kMostAhead = 16384;

private:
    enum class State
    {
        Queued,
        Running,
        Done
    };
    struct Slot
    {
        State state = State::Queued;
        bool bListed = false;
        int iError = 0;
        std::vector<CDirEntry> entries;
        std::exception_ptr error;
    };

    void listAhead(const QString& strFolder);
    void queueChildren(const QString& strFolder, const std::vector<CDirEntry>& entries);
    // A task that lists the folder ahead, unless one is queued or done already (under m_mutex).
    void queue(const QString& strFolder);

    std::mutex m_mutex;
    std::condition_variable m_cvDone;
    std::condition_variable m_cvRoom;              // entries taken, a queued slot gone, or the stop
    size_t m_iAhead = 0;                           // entries of the slots done and not taken
    std::unordered_map<QString, Slot> m_hashSlots; // slots stay where they are as others come
    bool m_bStop = false;
    const CSearchProgress* m_pProgress;
    const CWalkOptions* m_pOptions = nullptr;
    std::unique_ptr<CTaskGroup> m_pTasks; // null when nothing is listed ahead
};
