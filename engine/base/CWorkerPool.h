#pragma once

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CTaskGroup;

// The threads of one search, shared by every stage that works in parallel (listing folders
// ahead of the walk, comparing content). Tasks are taken newest first, which suits the walk:
// it needs the folders queued last soonest. A thread that waits for a group of tasks runs
// that group's queued tasks meanwhile, so that groups may start groups of their own without
// ever using more threads than the pool has. It runs no other task while it waits: one taken
// from another group (a stage's long loop over all its work) would keep the waiting thread
// away until that is done, and leave the pool's other threads with nothing to do.
class CWorkerPool
{
public:
    // iHelpers threads besides the ones that wait on groups (usually the search's own thread).
    explicit CWorkerPool(int iHelpers);
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;
    ~CWorkerPool();

    // Threads that may run tasks at once: the helpers and the waiting thread.
    int threadCount() const { return int(m_threads.size()) + 1; }

    // Threads for searching these folders: iPerCore per core, at most eight; one alone when any
    // of them lies on a rotating disk, where parallel reads only make the head jump.
    static int threadsFor(const QStringList& listFolders, int iPerCore = 1);

private:
    friend class CTaskGroup;
    struct Task
    {
        std::function<void()> fn;
        CTaskGroup* pGroup;
    };
    void post(Task task);
    // Runs one queued task, of pOnly's group where given; false when there is none.
    bool runOne(const CTaskGroup* pOnly = nullptr);
    void runTask(Task& task);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::deque<Task> m_queue;
    bool m_bStop = false;
    std::vector<std::thread> m_threads;
};

// Tasks run on a pool and waited for together. The first exception a task throws is kept
// and thrown again by wait(), on the waiting thread; the other tasks still run to their end.
class CTaskGroup
{
public:
    explicit CTaskGroup(CWorkerPool& pool);
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;
    // Waits for the tasks; an exception left unclaimed by wait() is dropped here.
    ~CTaskGroup();

    void run(std::function<void()> fn);
    void wait();

private:
    friend class CWorkerPool;
    void finished(std::exception_ptr error);
    void waitQuietly();

    CWorkerPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_cvDone;
    int m_iPending = 0;
    std::exception_ptr m_error;
};
