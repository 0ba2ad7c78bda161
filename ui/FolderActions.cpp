/*
 * Turns the ticked folders of a folder result into a plan, asks one question about it and runs it
 * through ActionFlow. Building the folder plan sorts them into taken and refused: the taken are
 * counted in the question, while the refused are listed there with their reasons and added to the
 * report after the run. The ask method of ActionFlow is not used, as the question is put here.
 */
#include "FolderActions.h"

#include "ActionFlow.h"
#include "FolderResultModel.h"
#include "Messages.h"
#include "actions/CFolderPlan.h"
#include "base/CSizeText.h"

#include <QDir>

namespace {
// The folders refused, the first few by name with the reason.
QString refusedText(const QList<CFolderPlan::Refused>& listRefused)
{
    // With 5 refused folders this gives three lines with reasons and a fourth with the total of 5.
    constexpr int kNamed = 3;
    QStringList listLines;
    for (int i = 0; i < listRefused.size() && i < kNamed; ++i)
        listLines.append(QDir::toNativeSeparators(listRefused[i].folder.strPath) + QStringLiteral("：") +
                         listRefused[i].strReason);
    if (listRefused.size() > kNamed)
        listLines.append(FolderActions::tr("等 %1 个目录").arg(listRefused.size()));
    return listLines.join(QLatin1Char('\n'));
}
} // namespace

bool FolderActions::act(QWidget* pParent, QWidget* pBusy, const FolderResultModel& model,
                        CFileAction::Kind kind, const QString& strTarget, const CProtectedFolders& folders,
                        bool bCompareBytes, CActionReport* pReport)
{
    CFolderPlan folderPlan(kind, strTarget);
    folderPlan.setProtectedFolders(folders);
    for (const CFolderGroup::Member* pMember : model.ticked())
        folderPlan.add(*pMember);
    folderPlan.build();
    // A reference into folderPlan, which must live until the run below has returned.
    CActionPlan& plan = folderPlan.plan();
    plan.setCompareBytes(bCompareBytes);
    // Returning false, here or after a refused question, leaves pReport untouched.
    if (folderPlan.taken().isEmpty()) {
        Messages::inform(pParent, tr("选中的目录都不能处理：\n%1").arg(refusedText(folderPlan.refused())));
        return false;
    }

    const int iFolders = int(folderPlan.taken().size());
    QString strText;
    if (kind == CFileAction::Move)
        strText = tr("你确认要把选中的 %1 个目录移动到“%2”吗？")
                      .arg(iFolders)
                      .arg(QDir::toNativeSeparators(strTarget));
    else if (kind == CFileAction::Trash)
        strText = tr("你确认要把选中的 %1 个目录移到回收站吗？").arg(iFolders);
    else
        strText = tr("你确认要直接删除选中的 %1 个目录吗？目录删除后无法找回。").arg(iFolders);
    strText += QStringLiteral("\n\n") +
               tr("共 %1 个文件，%2").arg(plan.fileCount()).arg(CSizeText::text(plan.totalBytes()));
    if (CFileAction::removesCopy(kind))
        strText += tr("，可释放 %1。").arg(CSizeText::text(plan.freedBytes())) +
                   tr("\n每个文件在选中的目录之外都还有相同的副本；处理前逐个核对，目录中有查找后新出现的内容"
                      "的不处理。");
    else
        strText += tr("。");
    strText += kind == CFileAction::Delete ? tr("\n直接删除不能撤销；想留退路请用“移到回收站”。")
                                           : tr("\n可以用“撤销上次处理”放回原处。");
    if (!folderPlan.refused().isEmpty())
        strText += tr("\n\n以下目录不处理：\n%1").arg(refusedText(folderPlan.refused()));
    if (!Messages::confirm(pParent, strText))
        return false;

    ActionFlow flow(pParent, pBusy);
    CActionReport report = flow.run(plan);
    // Added only now, because the report comes into being with the run.
    for (const CFolderPlan::Refused& refused : folderPlan.refused())
        report.add(QDir::toNativeSeparators(refused.folder.strPath), refused.iBytes,
                   CFileOpResult(refused.reason, refused.strReason));
    *pReport = report;
    // True says that the action was run, not that every file succeeded; the report tells what was
    // not done.
    return true;
}
