#pragma once

#include "actions/CActionPlan.h"
#include "actions/CActionReport.h"
#include "actions/CActionWork.h"
#include "actions/CGate.h"
#include "record/CFileId.h"
#include "record/CFileTime.h"
#include "record/CFolderHandle.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <vector>

class CActionJournal;
class CFileInfo;
struct CFileStat;

// Carries out a plan one file after another, on whatever thread calls run. Every step passes
// the gate (CGate) first, which proves the file and the copy its group keeps: folders by the
// identity the walk recorded, files by identity, size and both times, protection by identity,
// bytes where times cannot be trusted, and locks against another running copy of the program.
// A file that fails is skipped with the reason. Before a file is trashed or deleted its group
// must still have another copy that is not being removed, unless the user chose to remove
// every copy of that group; a hard link or shared copy takes the data of a copy of the group
// that is left as it is (not ticked, protected, or kept by the plan), on the same file system.
class CActionRunner : public CActionWork
{
public:
    explicit CActionRunner(const CActionPlan& plan);
    ~CActionRunner() override;

    // Each file trashed or moved is written to it as soon as it has gone (none by default).
    void setJournal(CActionJournal* pJournal) { m_pJournal = pJournal; }

    // The files, then the folders they left empty (where the plan asks for that).
    void run() override;
    // The two halves of run, for a caller that must run them apart.
    void actOnFiles();
    void removeEmptiedFolders();
    int fileCount() const override { return int(m_plan.steps().size()); }
    const CActionReport& report() const override { return m_report; }

private:
    enum State : char
    {
        Pending,
        Done,
        NotDone
    };
    // One thread's share of the steps: whole groups, with a gate of its own (its folders proven,
    // its own changes) and the copies its groups keep.
    struct Lane
    {
        explicit Lane(const CGate::Settings& settings) : gate(settings) {}
        CGate gate;
        QHash<int, const CFileInfo*> hashKeptCopy; // by group: the copy that last proved kept
        qint64 iFreed = 0;
    };
    // Runs the steps [iFrom, iTo) in one lane; bShared: other lanes count progress too.
    void runLane(Lane& lane, int iFrom, int iTo, std::vector<CFileOpResult>& results, bool bShared);
    // Where a delete of many files is split between two threads (at a group's first step); 0
    // for one thread.
    int laneSplit() const;
    State stateOf(const CFileInfo* pFileInfo) const;
    // Whether a folder acted on as a whole still holds what the search saw and no more.
    CFileOpResult checkUnit(const CActionPlan::FolderUnit& unit);
    void removeFolderUnits();
    // Writes how to make a folder again before it is removed (an undo may need it).
    void journalFolder(const CFolderRecord& folder);
    // The folder a move or copy puts the record in: the target, or the folder under it that
    // keeps the record's place (made when missing, one level at a time, never through a link).
    const CFolderHandle* target(const CFileInfo& record, CFileOpResult& result);
    CFileOpResult handle(Lane& lane, const CActionPlan::Step& step, qint64 iBytesBefore);
    CFileOpResult act(Lane& lane, const CFileInfo& record, const CGate::Proof& proof, qint64 iBytesBefore);
    // Hard link or shared copy of a proven file with its proven kept copy.
    CFileOpResult share(Lane& lane, const CFileInfo& record, const CGate::Proof& proof);
    // The copies of a group a step may rest on, the one that served the group last first: not
    // the record itself, not removed nor still to be removed (a ticked file skipped or failed
    // counts like an unticked one); for sharing, no link.
    QList<const CFileInfo*> keptCandidates(const Lane& lane, int iGroup, const CFileInfo& record,
                                           bool bShare) const;
    // Writes where a file went, with now: the file at its new place right after the action,
    // for the undo to know it again.
    void journal(const CFolderHandle& from, const QByteArray& name, const QString& strTo,
                 const CFileId& toFolder, const CFileStat& now, const QString& strTrashInfo = QString());
    void noteOwnChange(Lane& lane, const CFileInfo& record, const CGate::Located& located);

    const CActionPlan& m_plan;
    Lane m_lane; // the calling thread's
    CActionReport m_report;
    QHash<const CFileInfo*, int> m_hashStep;   // the steps by record; a file not in it is kept
    QHash<int, CFileOpResult> m_hashUnitSkips; // by group: the folders that failed checkUnit
    std::vector<std::atomic<char>> m_states;   // by step
    std::unique_ptr<CFolderHandle> m_pTarget;
    QHash<QString, std::shared_ptr<const CFolderHandle>> m_hashTargetFolders; // by folder under the target
    int m_iTargetError = 0;
    // Our own changes to files with more than one name: removing or moving one name changes
    // the status-change time that the other names share.
    QMultiHash<CFileId, const CFileInfo*> m_hashNamesOf;
    CActionJournal* m_pJournal = nullptr;
    QHash<CFileId, CFileId> m_hashParents; // folders journaled from: the folder above each
};
