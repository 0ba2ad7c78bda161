#pragma once

#include "actions/CActionPlan.h"
#include "actions/CProtectedFolders.h"
#include "base/CFileOpResult.h"
#include "grouping/CFolderGroup.h"

#include <QList>
#include <QString>

// What acting on whole folders does, decided before anything is touched. The ticked folders
// are taken in turn; a trash or delete takes a folder only when each of its files keeps a copy
// that no folder taken before removes (so that of two folders that are each other's only copy
// one stays), a move takes any. A folder in a protected folder, or holding one, is refused.
// The files of the folders taken become the plan's steps (CActionPlan), each in a group with
// the copies it may rest on; each folder taken is a FolderUnit, listed again before its first
// step and removed once it is empty.
class CFolderPlan
{
public:
    struct Refused
    {
        CFolderRecord folder;
        CFileOpResult::Reason reason;
        QString strReason;
        qint64 iBytes = 0;
    };

    explicit CFolderPlan(CFileAction::Kind kind, const QString& strTarget = QString());

    void setProtectedFolders(const CProtectedFolders& protectedFolders);
    // A folder ticked, in the order they are to be taken.
    void add(const CFolderGroup::Member& member) { m_listTicked.append(member); }
    void build();

    // The steps; its settings (the gate's, the writeback window) are the caller's to set.
    CActionPlan& plan() { return m_plan; }
    const QList<CFolderRecord>& taken() const { return m_listTaken; }
    const QList<Refused>& refused() const { return m_listRefused; }

private:
    // Why a folder cannot be taken (Done when it can).
    CFileOpResult refusal(const CFolderGroup::Member& member) const;
    bool inTaken(const CFileInfo& record) const;

    CActionPlan m_plan;
    QList<CFolderGroup::Member> m_listTicked;
    QList<CFolderRecord> m_listTaken;
    CProtectedFolders m_taken; // the folders taken, to tell what lies in them
    QList<Refused> m_listRefused;
};
