#pragma once

#include "actions/CFileAction.h"
#include "actions/CProtectedFolders.h"
#include "base/CWriteback.h"
#include "record/CFolderRecord.h"

#include <QList>
#include <QString>

class CFileInfo;

// What one action is to do, decided before any file is touched: the groups as the window
// shows them, which of their files are ticked, and which ticked files are kept because
// removing them would leave their group without a copy.
class CActionPlan
{
public:
    enum AllTicked
    {
        KeepOne,  // a group whose files are all ticked keeps one of them (the default)
        RemoveAll // the user chose, separately, to remove every copy of such groups
    };
    struct Member
    {
        CFileInfo* pFileInfo;
        bool bTicked;
    };
    struct Step
    {
        CFileInfo* pFileInfo;
        int iGroup;
    };
    // A folder acted on as a whole (CFolderPlan): the files of the groups [iFirstGroup,
    // iEndGroup), and the folders to remove once they are empty, it and those below it, the
    // deepest first. Before its first step it is listed again: anything in it or below it that
    // the search did not record skips the whole folder.
    struct FolderUnit
    {
        QList<CFolderRecord> listFolders;
        int iFirstGroup = 0;
        int iEndGroup = 0;
    };

    explicit CActionPlan(CFileAction::Kind kind, const QString& strTarget = QString());
    ~CActionPlan();

    // Files under these folders are never acted on, ticked or not, and count as the copy their
    // group keeps.
    void setProtectedFolders(const CProtectedFolders& protectedFolders);
    const CProtectedFolders& protectedFolders() const { return m_protected; }
    // A move or copy that keeps the folders: each file goes under the target at its path
    // below the searched folder it was found in (the first of listRoots that holds it), that
    // folder's own name first, so that the files of two searched folders never mix. Files
    // under none of them go to the target itself.
    void setStructureRoots(const QStringList& listRoots);
    bool keepsStructure() const { return !m_listRoots.isEmpty(); }
    // The folder under the target for a file, "" for the target itself; '/' between names.
    QString targetFolderOf(const CFileInfo& record) const;
    // After a delete, trash or move: remove the folders it left empty (those that held a file
    // it removed, below a searched folder, none protected).
    void setRemoveEmptied(const QStringList& listRoots) { m_listEmptiedRoots = listRoots; }
    const QStringList& emptiedRoots() const { return m_listEmptiedRoots; }
    // A delete compares every file with the copy its group keeps, byte for byte, not only
    // those whose times cannot be trusted (CGate).
    void setCompareBytes(bool bCompare) { m_bCompareBytes = bCompare; }
    bool comparesBytes() const { return m_bCompareBytes; }
    // The groups' files are alike, not identical (similar pictures): a removal keeps one of each
    // group as always, its bytes never compared, and nothing is linked or shared (CGate).
    void setAlike(bool bAlike) { m_bAlike = bAlike; }
    bool isAlike() const { return m_bAlike; }
    // How long a file may change unseen after a write (CWriteback::windowSecs()).
    void setWritebackSecs(qint64 iSecs) { m_iWritebackSecs = iSecs; }
    qint64 writebackSecs() const { return m_iWritebackSecs; }
    // One group, its files in tree order.
    void addGroup(const QList<Member>& listMembers);
    // The groups added since iFirstGroup are a folder's files (FolderUnit).
    void addFolderUnit(const QList<CFolderRecord>& listFolders, int iFirstGroup)
    {
        m_listUnits.append({listFolders, iFirstGroup, int(m_listGroups.size())});
    }
    const QList<FolderUnit>& folderUnits() const { return m_listUnits; }
    // Groups all of whose files are ticked: trashing or deleting them would leave no copy.
    int fullyTickedGroups() const;
    // Decides what happens to each ticked file. With KeepOne, a fully ticked group keeps the
    // file with the oldest modification time, the first of them in tree order (pictures alike:
    // the first, their reference).
    void build(AllTicked allTicked = KeepOne);

    CFileAction::Kind kind() const { return m_kind; }
    const QString& target() const { return m_strTarget; }
    const QList<Step>& steps() const { return m_listSteps; }
    // Ticked files kept as their group's last copy.
    const QList<CFileInfo*>& kept() const { return m_listKept; }
    // Ticked files left alone because they lie in a protected folder.
    const QList<CFileInfo*>& refused() const { return m_listRefused; }
    int groupCount() const { return int(m_listGroups.size()); }
    const QList<Member>& group(int iGroup) const { return m_listGroups.at(iGroup); }
    // True when the user chose to remove every copy of this group.
    bool removesAll(int iGroup) const { return m_listRemoveAll.at(iGroup); }
    bool hasTicked() const;

    // The files the steps act on and their size: the names of one file count once.
    int fileCount() const;
    qint64 totalBytes() const;
    // Steps whose name is a link to the file: removing it removes the link only.
    int linkCount() const;
    // The space that trashing or deleting the steps frees: each file once (hard links share
    // their data), none of which a name stays in the tree.
    qint64 freedBytes() const;

private:
    // The first step of each file (the names of one file are one).
    QList<const CFileInfo*> eachFile() const;
    bool isTicked(const Member& member) const;
    bool allTicked(const QList<Member>& listMembers) const;

    CFileAction::Kind m_kind;
    CProtectedFolders m_protected;
    QStringList m_listRoots;                    // absolute and clean
    QList<CProtectedFolders> m_listRootFolders; // each root alone, to tell what it holds
    QStringList m_listRootNames;                // the name each root takes under the target
    QStringList m_listEmptiedRoots;
    bool m_bCompareBytes = false;
    bool m_bAlike = false;
    qint64 m_iWritebackSecs = CWriteback::windowSecs();
    QString m_strTarget;
    QList<QList<Member>> m_listGroups;
    QList<bool> m_listRemoveAll;
    QList<Step> m_listSteps;
    QList<FolderUnit> m_listUnits;
    QList<CFileInfo*> m_listKept;
    QList<CFileInfo*> m_listRefused;
};
