#pragma once

#include <QString>

#include <atomic>
#include <exception>

// Thrown inside a search that was asked to stop; it unwinds every stage (and reaches the
// waiting thread from the pool's tasks), and the search ends as stopped.
class CSearchStopped : public std::exception
{
public:
    const char* what() const noexcept override { return "search stopped"; }
};

// How far one search has come, and whether it was asked to stop. The search's threads count
// as they go; any other thread may read the counts, or ask for the stop, at any time (the
// window polls them a few times a second; a signal handler may call requestStop). Counters
// only: nothing is sent per file.
class CSearchProgress
{
public:
    enum Stage
    {
        Idle,
        Walking,   // 1. the walk
        Grouping,  // 2. and 4. sort and cut
        Comparing, // 3. the content
        Done
    };

    CSearchProgress() = default;
    CSearchProgress(const CSearchProgress&) = delete;
    CSearchProgress& operator=(const CSearchProgress&) = delete;

    void requestStop() noexcept { m_bStop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const noexcept { return m_bStop.load(std::memory_order_relaxed); }
    // Throws CSearchStopped once a stop was asked for.
    void checkStop() const
    {
        if (stopRequested())
            throw CSearchStopped();
    }

    void setStage(Stage stage);
    Stage stage() const { return m_stage.load(std::memory_order_relaxed); }

    // The walk: folders listed and files recorded so far.
    void walked(int iFolders, int iFiles);
    int folders() const { return m_iFolders.load(std::memory_order_relaxed); }
    int files() const { return m_iFiles.load(std::memory_order_relaxed); }

    // The content: what is to be compared, then each group's share as it is read. The work of
    // a group is its bytes plus, for files larger than one block, one more pass over one file
    // for the digest; a group that ends early is counted whole when it ends.
    void startComparing(int iGroups, qint64 iFiles, qint64 iBytes, qint64 iWork);
    // Totals said before the groups were all made, set right by what they turned out to be.
    void reviseComparing(int iGroups, qint64 iFiles, qint64 iBytes, qint64 iWork);
    void addWork(qint64 iWork) { m_iWorkDone.fetch_add(iWork, std::memory_order_relaxed); }
    void groupDone(int iFiles) noexcept;
    int groupsTotal() const { return m_iGroupsTotal.load(std::memory_order_relaxed); }
    int groupsDone() const { return m_iGroupsDone.load(std::memory_order_relaxed); }
    // File bytes actually read by the comparison (what a digest cache spares shows here).
    void addRead(qint64 iBytes) { m_iBytesRead.fetch_add(iBytes, std::memory_order_relaxed); }
    qint64 bytesRead() const { return m_iBytesRead.load(std::memory_order_relaxed); }
    // Fraction of the comparison done, 0..1.
    double fractionCompared() const;

    // The status text for the stage under way: counts, and while comparing the share done and,
    // once the pace is steady, the time left. Empty when idle or done.
    QString text() const;

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<Stage> m_stage{Idle};
    std::atomic<qint64> m_iStageStartMs{0};
    std::atomic<int> m_iFolders{0};
    std::atomic<int> m_iFiles{0};
    std::atomic<int> m_iGroupsTotal{0};
    std::atomic<int> m_iGroupsDone{0};
    std::atomic<qint64> m_iFilesTotal{0};
    std::atomic<qint64> m_iFilesDone{0};
    std::atomic<qint64> m_iBytesTotal{0};
    std::atomic<qint64> m_iWorkTotal{0};
    std::atomic<qint64> m_iWorkDone{0};
    std::atomic<qint64> m_iBytesRead{0};
};
