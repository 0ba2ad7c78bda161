/*
 * Decides which ticked folders may be acted on and turns their files into the steps of a
 * CActionPlan. build() works in two passes: the first puts each ticked folder, in the order added,
 * through refusal() and extends m_taken with those accepted; the second adds the groups and folder
 * units of the accepted ones. Both passes read m_taken, so the order of ticking can change the
 * outcome. Protected folders have to be set before build(), since refusal() reads them from the
 * plan.
 */
#include "actions/CFolderPlan.h"

#include "record/CFileInfo.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {
QString text(const char* pText)
{
    return QCoreApplication::translate("CFolderPlan", pText);
}
} // namespace

CFolderPlan::CFolderPlan(CFileAction::Kind kind, const QString& strTarget) : m_plan(kind, strTarget) {}

void CFolderPlan::setProtectedFolders(const CProtectedFolders& protectedFolders)
{
    m_plan.setProtectedFolders(protectedFolders);
}

bool CFolderPlan::inTaken(const CFileInfo& record) const
{
    return m_taken.covers(record);
}

// The first test that matches gives the reason, so a protected folder that also overlaps a taken
// one is reported as protected.
CFileOpResult CFolderPlan::refusal(const CFolderGroup::Member& member) const
{
    const CProtectedFolders& protectedFolders = m_plan.protectedFolders();
    if (protectedFolders.coversFolder(member.folder.strPath))
        return CFileOpResult(CFileOpResult::Protected, text("在受保护的目录中"));
    if (protectedFolders.liesIn(member.folder.strPath))
        return CFileOpResult(CFileOpResult::Protected, text("其中有受保护的目录"));
    // Checked both ways: with /a taken, /a/b is refused, and with /a/b taken, /a is.
    if (m_taken.coversFolder(member.folder.strPath) || m_taken.liesIn(member.folder.strPath))
        return CFileOpResult(CFileOpResult::KeptByChoice, text("与另一个选中的目录重叠"));
    if (!CFileAction::removesCopy(m_plan.kind()))
        return CFileOpResult();
    // f indexes listFiles and listCopiesOf alike, so the two must run parallel.
    for (int f = 0; f < member.listFiles.size(); ++f) {
        if (member.listFiles[f]->iFileSize == 0)
            continue; // nothing to lose
        const QList<CFileInfo*>& listCopies = member.listCopiesOf[f];
        // False for an empty list too, so a non-empty file without copies refuses the whole
        // folder.
        const bool bKept = std::any_of(listCopies.begin(), listCopies.end(),
                                       [&](const CFileInfo* pCopy) { return !inTaken(*pCopy); });
        if (!bKept)
            return CFileOpResult(CFileOpResult::LastCopy,
                                 text("%1 在别处已没有副本（它的副本在另一个选中的目录中）")
                                     .arg(QDir::toNativeSeparators(member.listFiles[f]->fullPath())));
    }
    return CFileOpResult();
}

void CFolderPlan::build()
{
    // One flag per ticked folder, refused ones included, so that the second pass can use the index
    // of m_listTicked.
    QList<bool> listTaken;
    for (const CFolderGroup::Member& member : std::as_const(m_listTicked)) {
        const CFileOpResult result = refusal(member);
        listTaken.append(result.isDone());
        if (!result.isDone()) {
            m_listRefused.append({member.folder, result.reason, result.strDetail, member.iBytes});
            continue;
        }
        m_listTaken.append(member.folder);
        QStringList listPaths;
        for (const CFolderRecord& folder : std::as_const(m_listTaken))
            listPaths.append(folder.strPath);
        // Renewed inside the loop because the next refusal() must already see this folder.
        m_taken = CProtectedFolders(listPaths);
    }
    // A move keeps each folder whole under the target, by its own name.
    if (CFileAction::needsTarget(m_plan.kind()))
        m_plan.setStructureRoots(m_taken.folders());
    // The groups once every folder is taken: a copy inside any of them is no copy to keep.
    for (int i = 0; i < m_listTicked.size(); ++i) {
        if (!listTaken[i])
            continue;
        const CFolderGroup::Member& member = m_listTicked[i];
        // Read before this folder's groups are added, so it marks where they start.
        const int iFirstGroup = m_plan.groupCount();
        for (int f = 0; f < member.listFiles.size(); ++f) {
            QList<CActionPlan::Member> listMembers{{member.listFiles[f], true}};
            if (member.listFiles[f]->iFileSize > 0) {
                for (CFileInfo* pCopy : member.listCopiesOf[f]) {
                    if (!inTaken(*pCopy))
                        listMembers.append({pCopy, false});
                }
            }
            m_plan.addGroup(listMembers);
        }
        m_plan.addFolderUnit(member.listFolders, iFirstGroup);
    }
    // The groups all of whose files go are the empty files' alone: nothing of them is lost.
    m_plan.build(CActionPlan::RemoveAll);
}
