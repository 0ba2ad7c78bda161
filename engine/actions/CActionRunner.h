#pragma once

#include "CActionPlan.h"
#include "CActionReport.h"

#include <QHash>

#include <atomic>

class CFileInfo;
struct CFileStat;

// Carries out a plan one file after another, on whatever thread calls run. Right before a
// file is touched it is checked against what the search recorded (device, inode, size,
// modification time); before a file is trashed or deleted, its group must still have another
// copy that is not being removed, exists and matches its own record, unless the user chose
// to remove every copy of that group. A file that fails a check is skipped with the reason.
class CActionRunner
{
public:
    explicit CActionRunner(const CActionPlan& plan);
    CActionRunner(const CActionRunner&) = delete;
    CActionRunner& operator=(const CActionRunner&) = delete;
    virtual ~CActionRunner();

    void run();
    // From any thread: the files not yet begun are left alone.
    void cancel() { m_bCancel = true; }
    // Progress, from any thread while run goes on.
    int filesDone() const { return m_iFilesDone; }
    qint64 bytesDone() const { return m_iBytesDone; }
    int fileCount() const { return int(m_plan.steps().size()); }
    qint64 byteCount() const { return m_iByteCount; }

    const CActionReport& report() const { return m_report; }

    // Whether the file at the record's path is still the file the search recorded, unchanged.
    static CFileOpResult check(const CFileInfo& record, const CFileStat& now);

private:
    enum class State
    {
        Pending,
        Done,
        NotDone
    };
    CFileOpResult handle(const CActionPlan::Step& step, qint64 iBytesBefore);
    bool hasKeptCopy(int iGroup, const CFileInfo& removed, const CFileStat& removedNow);
    bool isKeptCopy(const CFileInfo* pOther, const CFileInfo& removed, const CFileStat& removedNow) const;

    const CActionPlan& m_plan;
    CActionReport m_report;
    QHash<const CFileInfo*, State> m_hashState;  // the steps; a file not in it is kept
    QHash<int, const CFileInfo*> m_hashKeptCopy; // by group: the copy that last proved kept
    std::atomic<bool> m_bCancel{false};
    std::atomic<int> m_iFilesDone{0};
    std::atomic<qint64> m_iBytesDone{0};
    qint64 m_iByteCount = 0;
};
