#pragma once

#include "CDirLister.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Lists folders ahead of a depth-first walk on helper threads, so that listing and
// stat-ing a large tree uses more than one core while the walk itself stays in order.
//
// Every folder the walk lists has its sub-folders queued; helpers take the most recently
// queued one (the walk needs it last, since it goes through the earlier siblings first)
// and queue that folder's sub-folders in turn. When the walk asks for a folder, it takes
// the helper's listing, waits for a helper that is at it, or lists it itself. Helpers do
// not follow links to folders, so that they never loop; the walk lists those itself.
class CDirPrefetcher
{
public:
    explicit CDirPrefetcher(int iHelpers);
    CDirPrefetcher(const CDirPrefetcher&) = delete;
    CDirPrefetcher& operator=(const CDirPrefetcher&) = delete;
    virtual ~CDirPrefetcher();

    // As CDirLister::list, from a helper when one got there first.
    bool list(const QString& strFolder, std::vector<CDirEntry>& entries);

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
        std::vector<CDirEntry> entries;
    };

    void run();
    void queueChildren(const QString& strFolder, const std::vector<CDirEntry>& entries);

    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    QHash<QString, Slot> m_hashSlots;
    std::deque<QString> m_queue;
    bool m_bStop;
    std::vector<std::thread> m_threads;
};
