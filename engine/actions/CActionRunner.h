#pragma once

#include "actions/CActionPlan.h"
#include "actions/CActionReport.h"
#include "actions/CActionWork.h"
#include "record/CFileId.h"
#include "record/CFileTime.h"
#include "record/CFolderHandle.h"

#include <QHash>

#include <memory>

class CActionJournal;
class CFileInfo;
struct CFileStat;

// Carries out a plan one file after another, on whatever thread calls run. Each file is
// reached through its folder, opened and known by the device and inode the walk recorded for
// it (CFolderHandle): a folder renamed, replaced or swapped for a link since the search makes
// its files skipped, and no path is resolved again between a check and the step it guards.
// Right before a file is touched it is checked against what the search recorded (device,
// inode, size, modification and status-change time); before a file is trashed or deleted,
// its group must still have another copy that is not being removed, exists and matches its
// own record, unless the user chose to remove every copy of that group. A file that fails a
// check is skipped with the reason. A hard link or shared copy takes the data of a copy of
// the group that is left as it is (not ticked, protected, or kept by the plan), checked the
// same way, on the same file system.
class CActionRunner : public CActionWork
{
public:
    explicit CActionRunner(const CActionPlan& plan);
    ~CActionRunner() override;

    // Each file trashed or moved is written to it as soon as it has gone (none by default).
    void setJournal(CActionJournal* pJournal) { m_pJournal = pJournal; }

    void run() override;
    int fileCount() const override { return int(m_plan.steps().size()); }
    const CActionReport& report() const override { return m_report; }

    // Whether an entry, as it is now, is still the file the search recorded, unchanged. For a
    // record reached through a link, now describes the file the link leads to.
    static CFileOpResult check(const CFileInfo& record, const CFileStat& now);

private:
    enum class State
    {
        Pending,
        Done,
        NotDone
    };
    // A record's file, found through its folder and checked: the entry itself (a link is
    // described itself) and the file it is.
    struct Located
    {
        std::shared_ptr<const CFolderHandle> pFolder;
        QByteArray name;
        CFileStat entry;
        CFileStat file;
    };
    CFileOpResult locate(const CFileInfo& record, Located& located);
    std::shared_ptr<const CFolderHandle> folderOf(const QString& strPath, const CFileId& expected,
                                                  CFileOpResult& result);
    // The folder a move or copy puts the record in: the target, or the folder under it that
    // keeps the record's place (made when missing).
    const CFolderHandle* target(const CFileInfo& record, CFileOpResult& result);
    void removeEmptiedFolders();
    CFileOpResult handle(const CActionPlan::Step& step, qint64 iBytesBefore);
    CFileOpResult act(const CFileInfo& record, const Located& located, qint64 iBytesBefore);
    // Hard link or shared copy of a located file, with the group's kept copy.
    CFileOpResult share(const CActionPlan::Step& step, const Located& located);
    // A copy of the group left as it is, unchanged, preferably on the file system iDevice.
    const CFileInfo* sourceFor(int iGroup, const CFileInfo& record, quint64 iDevice, Located& source);
    // Writes where a file went, with now: the file at its new place right after the action,
    // for the undo to know it again.
    void journal(const QString& strFrom, const QString& strTo, const CFileStat& now,
                 const QString& strTrashInfo = QString());
    void noteOwnChange(const CFileInfo& record, const Located& located);
    bool hasKeptCopy(int iGroup, const CFileInfo& removed, const Located& removedNow);
    bool isKeptCopy(const CFileInfo* pOther, const CFileInfo& removed, const Located& removedNow);

    const CActionPlan& m_plan;
    CActionReport m_report;
    QHash<const CFileInfo*, State> m_hashState;  // the steps; a file not in it is kept
    QHash<int, const CFileInfo*> m_hashKeptCopy; // by group: the copy that last proved kept
    // Folders opened and proven, by their recorded path; the target of a move or copy.
    QHash<QString, std::shared_ptr<const CFolderHandle>> m_hashFolders;
    std::unique_ptr<CFolderHandle> m_pTarget;
    QHash<QString, std::shared_ptr<const CFolderHandle>> m_hashTargetFolders; // by folder under the target
    int m_iTargetError = 0;
    // Our own changes to files with more than one name: removing or moving one name changes
    // the status-change time that the other names share.
    QMultiHash<CFileId, const CFileInfo*> m_hashNamesOf;
    QHash<CFileId, CFileTime> m_hashOwnChange;
    CActionJournal* m_pJournal = nullptr;
};
