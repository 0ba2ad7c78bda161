/*
 * Takes the ticked rows of a search result through a plan, the questions about it and the work
 * itself. fillPlan hands groups and ticks to the plan, ask settles the fully ticked groups, builds
 * the plan and confirms it, and run carries it out. That order matters: the answer about full
 * groups is what build works from, and the confirmation quotes the built plan's counts. The work
 * runs on a second thread while a local event loop keeps the progress dialog alive, so run returns
 * only when that thread has ended.
 */
#include "ActionFlow.h"

#include "Messages.h"
#include "ResultModel.h"
#include "actions/CActionRunner.h"
#include "actions/CActionWork.h"
#include "actions/CProtectedFolders.h"
#include "base/CSizeText.h"

#include <QDir>

#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include <memory>

ActionFlow::ActionFlow(QWidget* pParent, QWidget* pBusy) : m_pParent(pParent), m_pBusy(pBusy) {}

void ActionFlow::fillPlan(CActionPlan& plan, const ResultModel& model, const CProtectedFolders& folders,
                          const QStringList& listRoots, const Choices& choices)
{
    plan.setProtectedFolders(folders);
    if (CFileAction::needsTarget(plan.kind()) && choices.bKeepStructure)
        plan.setStructureRoots(listRoots);
    if (plan.kind() != CFileAction::Copy && choices.bRemoveEmptied)
        plan.setRemoveEmptied(listRoots);
    plan.setCompareBytes(choices.bCompareBytes);
    plan.setAlike(choices.bAlike);
    for (int g = 0; g < model.groupCount(); ++g) {
        // Every name of a row goes with its tick: its data goes only with the last of them.
        const ResultGroup& group = model.group(g);
        // One entry per name, not per row: a ticked file with three names gives three ticked
        // members, and a partly checked row counts as ticked. The const_cast is needed because the
        // model hands out const records while Member takes a plain pointer.
        QList<CActionPlan::Member> listMembers;
        for (const ResultFile& file : group.files) {
            for (const CFileInfo* pName : group.namesOf(file))
                listMembers.append({const_cast<CFileInfo*>(pName), file.eCheck != Qt::Unchecked});
        }
        // A group of pictures keeps its reference when all are ticked: it goes first.
        std::stable_partition(listMembers.begin(), listMembers.end(), [&group](const CActionPlan::Member& m) {
            // For members A, B, R, C with R the reference the plan gets R, A, B, C; the others
            // keep their order, and each tick travels with its member.
            return m.pFileInfo == group.pReference;
        });
        plan.addGroup(listMembers);
    }
}

bool ActionFlow::ask(CActionPlan& plan, bool bContentCompared)
{
    const CFileAction::Kind kind = plan.kind();
    CActionPlan::AllTicked allTicked = CActionPlan::KeepOne;
    // Asked before build, since the answer is build's input. The && chain skips the question for
    // kinds that remove no copy and when no group is fully ticked, leaving KeepOne in force; a
    // cancel returns with the plan unbuilt.
    if (CFileAction::removesCopy(kind) && plan.fullyTickedGroups() > 0 &&
        !askAllTicked(kind, plan.fullyTickedGroups(), plan.isAlike(), allTicked))
        return false;
    plan.build(allTicked);
    // A move or copy with nothing ticked has nothing to ask; a removal asks its question first.
    if (CFileAction::needsTarget(kind) && !plan.hasTicked())
        return false;
    return confirmPlan(plan, bContentCompared) && plan.hasTicked();
}

bool ActionFlow::askAllTicked(CFileAction::Kind kind, int iGroups, bool bAlike,
                              CActionPlan::AllTicked& allTicked)
{
    // Keeping one copy is the default, so that Enter never removes the last copy of anything;
    // removing them all takes a second, separate choice.
    const bool bTrash = kind == CFileAction::Trash;
    QMessageBox box(QMessageBox::Warning, tr("确认"),
                    (bAlike ? tr("有 %1 组的图片全部被选中，处理后这些组将不再留有任何一张。\n\n"
                                 "默认在每组保留一张（本组的参照图片，分辨率最高的一张），其余照常处理。")
                            : tr("有 %1 组的文件全部被选中，处理后这些组将不再留有任何副本。\n\n"
                                 "默认在每组保留一个文件（修改时间最早的一个），其余照常处理。"))
                        .arg(iGroups),
                    QMessageBox::NoButton, m_pParent);
    QPushButton* pKeep = box.addButton(tr("每组保留一个"), QMessageBox::AcceptRole);
    QPushButton* pAll =
        box.addButton(bTrash ? tr("全部移到回收站") : tr("全部删除"), QMessageBox::DestructiveRole);
    QPushButton* pCancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(pKeep);
    // Escape or closing the box then counts as a click on cancel, so leaving it without a choice
    // removes nothing.
    box.setEscapeButton(pCancel);
    box.exec();
    if (box.clickedButton() == pKeep) {
        allTicked = CActionPlan::KeepOne;
        return true;
    }
    if (box.clickedButton() != pAll)
        return false;
    // Set before the second question is answered: a refusal there returns false, and ask then
    // stops before the value reaches build.
    allTicked = CActionPlan::RemoveAll;
    return Messages::confirm(
        m_pParent,
        bTrash
            ? tr("你确认要把这 %1 组的所有文件都移到回收站吗？这些组将一个副本也不保留。").arg(iGroups)
            : tr("你确认要删除这 %1 组的所有文件吗？这些组将一个副本也不保留，删除后无法找回。").arg(iGroups),
        false);
}

// Needs a built plan, because the counts, the freed space and the kept files quoted here are taken
// from it.
bool ActionFlow::confirmPlan(const CActionPlan& plan, bool bContentCompared)
{
    const QString strCount =
        tr("%1 个文件，共 %2").arg(plan.fileCount()).arg(CSizeText::text(plan.totalBytes()));
    QString strText;
    switch (plan.kind()) {
    case CFileAction::Copy:
    case CFileAction::Restore:
        return true; // nothing is taken away
    case CFileAction::Move:
        strText = tr("你确认要把选中的文件移动到“%1”吗？").arg(QDir::toNativeSeparators(plan.target())) +
                  QStringLiteral("\n\n") + strCount + tr("。") + tr("\n移动后可以用“撤销上次处理”放回原处。");
        break;
    case CFileAction::HardLink:
    case CFileAction::SharedCopy: {
        const QString strLink = tr("你确认要把选中的文件替换为硬链接吗？\n\n"
                                   "每个文件将成为本组保留的文件的另一个名字：文件名不变，"
                                   "内容、属主、权限和时间都与保留的文件相同，以后改动其中一个，"
                                   "其他名字看到的也一起改变。只在同一文件系统内进行。");
        const QString strShare = tr("你确认要把选中的文件替换为共享副本吗？\n\n"
                                    "文件系统先逐字节比较，相同才让文件与本组保留的文件共用磁盘上的数据；"
                                    "文件名、属主、权限和时间都不变，以后改动其中一个不影响其他文件。"
                                    "只用于支持共享数据块的文件系统（如 btrfs、启用 reflink 的 XFS）。");
        strText = (plan.kind() == CFileAction::HardLink ? strLink : strShare) + QStringLiteral("\n\n") +
                  strCount + tr("，最多可释放 %1。").arg(CSizeText::text(plan.freedBytes()));
        if (!plan.kept().isEmpty())
            strText += tr("\n全部选中的组各保留一个文件，共保留 %1 个。").arg(plan.kept().size());
        if (plan.kind() == CFileAction::HardLink)
            strText += tr("\n替换前每个文件都与本组保留的文件逐字节核对，内容不同的不替换。");
        if (!bContentCompared)
            strText += tr("\n\n注意：本次查找没有比较文件内容，同一组的文件内容可能并不相同。");
        break;
    }
    case CFileAction::Trash:
    case CFileAction::Delete:
        strText =
            (plan.kind() == CFileAction::Trash ? tr("你确认要把选中的文件移到回收站吗？")
                                               : tr("你确认要直接删除选中的文件吗？文件删除后无法找回。")) +
            QStringLiteral("\n\n") + strCount + tr("，可释放 %1。").arg(CSizeText::text(plan.freedBytes())) +
            (plan.kind() == CFileAction::Trash ? tr("\n移到回收站可以用“撤销上次处理”撤销。")
                                               : tr("\n直接删除不能撤销；想留退路请用“移到回收站”。"));
        if (!plan.kept().isEmpty())
            strText += tr("\n每组保留一个文件，共保留 %1 个。").arg(plan.kept().size());
        if (plan.linkCount() > 0)
            strText += tr("\n其中 %1 个是链接：只去掉链接本身，它指向的文件不动，不释放空间。")
                           .arg(plan.linkCount());
        // Files the search did not read are compared in any case; the question says so then.
        if (plan.isAlike())
            strText += QStringLiteral("\n\n") + tr("这些图片相似但内容并不相同，删除后无法从其他文件恢复。");
        else if (plan.kind() == CFileAction::Delete && (plan.comparesBytes() || !bContentCompared))
            strText += tr("\n删除前每个文件都与本组保留的文件逐字节核对，内容不同的不删除。");
        // For a delete without content comparison this follows the sentence on the byte check, so
        // both appear; after a compared search with comparesBytes off, neither does.
        if (!bContentCompared && !plan.isAlike())
            strText += tr("\n\n注意：本次查找没有比较文件内容，同一组的文件内容可能并不相同。");
        break;
    }
    return Messages::confirm(m_pParent, strText);
}

CActionReport ActionFlow::run(const CActionPlan& plan)
{
    CActionRunner runner(plan);
    CActionJournal journal;
    QString strNote;
    if (CFileAction::canUndo(plan.kind())) {
        // Without a journal the action still goes ahead: the trash and the target keep the files.
        if (journal.begin(plan.kind()))
            runner.setJournal(&journal);
        else
            strNote = tr("无法记录撤销信息（%1），这次处理不能撤销。").arg(journal.errorString());
    }
    CActionReport report = run(runner, plan.kind());
    // The worker thread has ended by now, so the runner writes nothing to the journal after
    // finish. A journal without entries is not named in the report, as there is nothing to undo.
    journal.finish();
    if (journal.entryCount() > 0)
        report.setJournal(journal.path());
    if (!strNote.isEmpty())
        report.setNote(strNote);
    return report;
}

bool ActionFlow::confirmUndo(const CActionJournal::Contents& contents)
{
    const QString strWhen = contents.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString strWhat = contents.kind == CFileAction::Trash ? tr("移到回收站") : tr("移动到目录");
    // Where the files go back: the first few folders by name, and how many more.
    QStringList listFolders;
    for (const CActionJournal::Entry& entry : contents.listEntries) {
        const QString strFolder = QDir::toNativeSeparators(QFileInfo(entry.strFrom).path());
        if (!listFolders.contains(strFolder))
            listFolders.append(strFolder);
    }
    constexpr int kNamed = 3;
    QString strWhere = listFolders.mid(0, kNamed).join(QStringLiteral("\n"));
    // The number is the total, the named ones included: with 5 folders three are listed and the
    // line says 5, and with 3 or fewer it is left out.
    if (listFolders.size() > kNamed)
        strWhere += tr("\n等 %1 个目录").arg(listFolders.size());
    // The folder list is filled into a string of its own and appended, so a folder name holding
    // something like %1 is not taken for a place marker by a later arg.
    return Messages::confirm(m_pParent,
                             tr("你确认要撤销上次处理吗？\n\n%1 “%2”的 %3 个文件将放回原来的位置。"
                                "原位置已有同名文件的，或处理后被改动过的文件不会放回，也不会覆盖任何文件。")
                                     .arg(strWhen, strWhat)
                                     .arg(contents.listEntries.size()) +
                                 tr("\n\n放回到：\n%1").arg(strWhere));
}

// Two threads use runner here: its run goes on in the worker while this one reads the counters and
// may call cancel. It must outlive the call.
CActionReport ActionFlow::run(CActionWork& runner, CFileAction::Kind kind)
{
    // The files are handled on a thread of their own; the window shows the progress and can stop
    // the work after the current file.
    const QString strVerb = CActionReport::actionText(kind);
    QProgressDialog progress(m_pParent);
    progress.setObjectName(QStringLiteral("ActionProgress"));
    progress.setWindowTitle(tr("正在处理"));
    progress.setCancelButtonText(tr("取消"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Shown at once for work that will clearly take a while, else only if it does.
    const bool bLarge = runner.byteCount() > (qint64(256) << 20) || runner.fileCount() > 2000;
    // With 2000 small files the dialog waits 300 ms and may never appear; with 2001, or with more
    // than 256 MiB, it is due at once.
    progress.setMinimumDuration(bLarge ? 0 : 300);
    progress.setRange(0, 1000);
    auto update = [&] {
        const qint64 iBytes = runner.bytesDone();
        const qint64 iTotal = runner.byteCount();
        progress.setLabelText(tr("正在%1：%2 / %3 个文件，%4 / %5")
                                  .arg(strVerb)
                                  .arg(runner.filesDone())
                                  .arg(runner.fileCount())
                                  .arg(CSizeText::text(iBytes), CSizeText::text(iTotal)));
        // The bar runs in thousandths of the bytes: 256 MiB of 1 GiB gives 250. When the files
        // hold no bytes it goes by count, 3 of 8 giving 375, and no files at all give 0 instead of
        // a division by zero. The value is then held below the maximum while the work still runs.
        const int iValue = iTotal > 0               ? int(iBytes * 1000 / iTotal)
                           : runner.fileCount() > 0 ? runner.filesDone() * 1000 / runner.fileCount()
                                                    : 0;
        progress.setValue(qBound(0, iValue, 999));
    };
    update();
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        runner.cancel();
        progress.setLabelText(tr("正在停止，当前文件完成后结束……"));
    });
    QTimer timer;
    timer.setInterval(100);
    // Skipped after a cancel, or the next tick would put the counts back over the text that says
    // it is stopping.
    QObject::connect(&timer, &QTimer::timeout, &progress, [&] {
        if (!progress.wasCanceled())
            update();
    });
    // The rows point at the records the runner reads: nothing in the window may be used until
    // it is done, also before the progress shows.
    m_pBusy->setEnabled(false);
    QEventLoop loop;
    std::unique_ptr<QThread> pThread(QThread::create([&runner] { runner.run(); }));
    // Connected before start, so that even a thread that ends at once stops the loop: the signal
    // comes from the other thread and is queued until exec runs.
    QObject::connect(pThread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    pThread->start();
    timer.start();
    loop.exec();
    // The loop also ends when the program is quitting: then no further file is begun.
    if (!pThread->isFinished())
        runner.cancel();
    // Needed on both ways out of the loop: a QThread must not be destroyed while it runs, and the
    // rows may be enabled again only once the records are no longer read.
    pThread->wait();
    timer.stop();
    progress.close();
    m_pBusy->setEnabled(true);
    return runner.report();
}
