// Undoing a trash or a move: the journal written as the action goes, the way back that never
// overwrites anything nor brings back a file changed since, a move across file systems, a
// journal left by a program killed in the middle, and "撤销上次处理" in the window, also after
// a restart and from the action's report.

#include "DetailsPane.h"
#include "EngineSearch.h"
#include "MainWindow.h"
#include "Mounts.h"
#include "ResultModel.h"
#include "TestFiles.h"
#include "WindowDriver.h"
#include "actions/CActionJournal.h"
#include "actions/CActionPlan.h"
#include "actions/CActionRunner.h"
#include "actions/CUndoRunner.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestFiles;
using namespace WindowDriver;

namespace {
QString trash()
{
    return QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash");
}

QString trashFiles()
{
    return trash() + "/files";
}

CActionReport undo(const QString& strJournal)
{
    CUndoRunner undo(strJournal);
    if (!undo.load())
        return CActionReport(CFileAction::Restore);
    undo.run();
    return undo.report();
}

void removeJournals()
{
    for (const QString& strPath : CActionJournal::list())
        QFile::remove(strPath);
}
} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoNeverOverwrites_data();
    void undoNeverOverwrites();
    void moveAcrossFileSystemsUndone();
    void journalsNewestFirstAndKept();
    void journalAfterAKill();
    void trashUndoneAfterARestart();
    void reportOffersUndo();
    void folderRowsActedOn_data();
    void folderRowsActedOn();
    void pictureGroupsInTheWindow();
};

void TestUndo::init()
{
    // The data folder is the test's own (set by CTest); each case starts without journals.
    QVERIFY(!CActionJournal::folder().isEmpty());
    removeJournals();
    QDir(trash()).removeRecursively();
}

void TestUndo::undoNeverOverwrites_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change"); // after the action, before the undo
    QTest::addColumn<int>("reason");
    for (int kind : {int(CFileAction::Trash), int(CFileAction::Move)}) {
        const char* pKind = kind == CFileAction::Trash ? "trash" : "move";
        QTest::addRow("%s, nothing", pKind) << kind << "nothing" << int(CFileOpResult::Done);
        QTest::addRow("%s, a new file at the old name", pKind)
            << kind << "clash" << int(CFileOpResult::TargetExists);
        QTest::addRow("%s, edited at its new place", pKind) << kind << "edit" << int(CFileOpResult::Changed);
        QTest::addRow("%s, replaced at its new place", pKind)
            << kind << "replace" << int(CFileOpResult::Replaced);
        QTest::addRow("%s, gone from its new place", pKind)
            << kind << "remove" << int(CFileOpResult::Missing);
    }
}

void TestUndo::undoNeverOverwrites()
{
    QFETCH(int, kind);
    QFETCH(QString, change);
    QFETCH(int, reason);
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    const QString strTarget = dir.path() + "/target";
    QDir().mkpath(strTarget);
    QVERIFY(write(r + "/a/moved.txt", "same content"));
    QVERIFY(write(r + "/b/kept.txt", "same content"));
    QVERIFY(setTimes(r + "/a/moved.txt", 1500000000, 1500000000));
    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    CActionPlan plan(CFileAction::Kind(kind), strTarget);
    search.addTicked(plan, [](int, int, CFileInfo* pFile) { return pFile->strFileName == "moved.txt"; });
    plan.build();
    CActionReport done;
    const QString strJournal = runJournaled(plan, &done);
    QCOMPARE(done.doneCount(), 1);
    QVERIFY(!strJournal.isEmpty());
    QCOMPARE(CActionJournal::list(), QStringList{strJournal});

    const QString strNew =
        kind == CFileAction::Trash ? trashFiles() + "/moved.txt" : strTarget + "/moved.txt";
    QVERIFY(QFile::exists(strNew));
    if (change == "clash") {
        QVERIFY(write(r + "/a/moved.txt", "new file"));
    } else if (change == "edit") {
        QVERIFY(write(strNew, "same c0ntent"));
        QVERIFY(setTimes(strNew, 1500000000, 1500000000));
    } else if (change == "replace") {
        QVERIFY(QFile::rename(strNew, strNew + ".old"));
        QVERIFY(write(strNew, "same content"));
        QVERIFY(setTimes(strNew, 1500000000, 1500000000));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(strNew));
    }

    const CActionReport report = undo(strJournal);
    QCOMPARE(report.kind(), CFileAction::Restore);
    QCOMPARE(report.entries().size(), 1);
    const CActionReport::Entry& entry = report.entries().first();
    QCOMPARE(int(entry.result.reason), reason);
    // The journal is used up either way; what was not brought back is named where it is now.
    QVERIFY(CActionJournal::list().isEmpty());
    if (entry.result.isDone()) {
        QCOMPARE(readFile(r + "/a/moved.txt"), QByteArray("same content"));
        QCOMPARE(CFileStat::of(r + "/a/moved.txt").lastWrite.iSecs, qint64(1500000000));
        QVERIFY(!QFile::exists(strNew));
        QCOMPARE(report.summary(), QString("已恢复 1 个文件，共 12 B；跳过 0 个，失败 0 个。"));
        // The trash's record of it went with it.
        if (kind == CFileAction::Trash)
            QVERIFY(!QFile::exists(trash() + "/info/moved.txt.trashinfo"));
        return;
    }
    QVERIFY2(entry.strPath.startsWith(QDir::toNativeSeparators(strNew)), qPrintable(entry.strPath));
    QVERIFY(!entry.result.text().isEmpty());
    if (change == "clash") {
        QCOMPARE(readFile(r + "/a/moved.txt"), QByteArray("new file"));
        QCOMPARE(readFile(strNew), QByteArray("same content"));
    } else if (change != "remove") {
        QVERIFY(QFile::exists(strNew));
        QVERIFY(!QFile::exists(r + "/a/moved.txt"));
    }
}

void TestUndo::moveAcrossFileSystemsUndone()
{
    // The target is another file system, and the move removed the folders it emptied: the way
    // back copies the files home, makes their folder again and keeps their times and modes.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    QVERIFY(write(r + "/keep/x.txt", "across disks"));
    QVERIFY(write(r + "/sub/deep/x.txt", "across disks"));
    QVERIFY(write(r + "/keep/y.txt", "second group"));
    QVERIFY(write(r + "/sub/deep/y.txt", "second group"));
    QVERIFY(setTimes(r + "/sub/deep/x.txt", 1500000000, 1500000000));
    QVERIFY(::chmod(QFile::encodeName(r + "/sub/deep/y.txt").constData(), 0600) == 0);
    Mount disk(Mount::tmpfs("4m"), dir.path() + "/disk");
    if (!disk.ok())
        QSKIP("cannot mount a tmpfs here");
    Search search(r);
    QCOMPARE(search.groupCount(), 2);
    CActionPlan plan(CFileAction::Move, dir.path() + "/disk");
    plan.setRemoveEmptied({r});
    search.addTicked(plan, [](int, int, CFileInfo* pFile) { return pFile->strFilePath.endsWith("/deep"); });
    plan.build();
    CActionReport moved;
    const QString strJournal = runJournaled(plan, &moved);
    QCOMPARE(moved.doneCount(), 2);
    QVERIFY(!QFile::exists(r + "/sub/deep"));

    const CActionReport report = undo(strJournal);
    QCOMPARE(report.doneCount(), 2);
    QCOMPARE(readFile(r + "/sub/deep/x.txt"), QByteArray("across disks"));
    QCOMPARE(readFile(r + "/sub/deep/y.txt"), QByteArray("second group"));
    QCOMPARE(CFileStat::of(r + "/sub/deep/x.txt").lastWrite.iSecs, qint64(1500000000));
    QCOMPARE(CFileStat::of(r + "/sub/deep/y.txt").iMode, 0600);
    QVERIFY(QDir(dir.path() + "/disk").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestUndo::journalsNewestFirstAndKept()
{
    // Each action starts a journal; the newest comes first, and only the last few are kept.
    QTemporaryDir dir;
    QStringList listMade;
    for (int i = 0; i < CActionJournal::kKept + 2; ++i) {
        CActionJournal journal;
        QVERIFY(journal.begin(CFileAction::Trash));
        CActionJournal::Entry entry;
        entry.strFrom = dir.path() + QStringLiteral("/from %1\t\n%").arg(i);
        entry.strTo = dir.path() + "/to";
        // A line names the file and the folders at both ends, or it is not read.
        entry.id = {1, 2};
        entry.fromFolder = {1, 3};
        entry.fromParent = {1, 4};
        entry.toFolder = {1, 5};
        QVERIFY(journal.add(entry));
        journal.finish();
        listMade.prepend(journal.path());
    }
    QCOMPARE(CActionJournal::list(), listMade.mid(0, CActionJournal::kKept));
    // Names with tabs, line breaks and percent signs read back as they were.
    CActionJournal::Contents contents;
    QVERIFY(CActionJournal::read(listMade.first(), contents));
    QCOMPARE(contents.kind, CFileAction::Trash);
    QCOMPARE(contents.listEntries.size(), 1);
    QCOMPARE(contents.listEntries.first().strFrom, dir.path() + QStringLiteral("/from %1\t\n%").arg(11));
    // A journal of no file is not kept, and a file that is no journal does not read.
    CActionJournal empty;
    QVERIFY(empty.begin(CFileAction::Move));
    empty.finish();
    QCOMPARE(CActionJournal::list().size(), CActionJournal::kKept);
    QVERIFY(write(dir.path() + "/other.journal", "not a journal\n"));
    QVERIFY(!CActionJournal::read(dir.path() + "/other.journal", contents));
}

void TestUndo::journalAfterAKill()
{
    // A trash of many files killed in the middle: every file the journal names is at its place
    // in the trash, at most the one file in flight is not in it, and the undo brings back all it
    // names. No file is lost: each is in its folder or in the trash.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    constexpr int kFiles = 4000;
    for (int i = 0; i <= kFiles; ++i)
        QVERIFY(write(r + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')), "one content"));
    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    CActionPlan plan(CFileAction::Trash);
    search.addTicked(plan, [](int, int, CFileInfo* pFile) { return pFile->strFileName != "f00000.txt"; });
    plan.build();
    QCOMPARE(plan.steps().size(), kFiles);

    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        runJournaled(plan);
        ::_exit(0);
    }
    // Killed once the journal holds a score of files (a line is over a hundred bytes).
    QString strJournal;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QStringList listJournals = CActionJournal::list();
        if (!listJournals.isEmpty() && QFileInfo(listJournals.first()).size() > 30 * 100) {
            strJournal = listJournals.first();
            break;
        }
        ::usleep(100);
    }
    ::kill(pid, SIGKILL);
    int iStatus = 0;
    QCOMPARE(::waitpid(pid, &iStatus, 0), pid);
    QVERIFY(!strJournal.isEmpty());
    QVERIFY2(WIFSIGNALED(iStatus), "the action ended before it could be killed");

    CActionJournal::Contents contents;
    QVERIFY(CActionJournal::read(strJournal, contents));
    const int iJournaled = int(contents.listEntries.size());
    QVERIFY2(iJournaled >= 10 && iJournaled < kFiles, qPrintable(QString::number(iJournaled)));
    for (const CActionJournal::Entry& entry : contents.listEntries) {
        QVERIFY(entry.matches(CFileStat::of(entry.strTo, false)));
        QVERIFY(!QFile::exists(entry.strFrom));
    }
    const int iGone = kFiles + 1 - QDir(r).entryList(QDir::Files).size();
    QVERIFY2(iGone == iJournaled || iGone == iJournaled + 1,
             qPrintable(QString("%1 %2").arg(iGone).arg(iJournaled)));

    const CActionReport report = undo(strJournal);
    QCOMPARE(report.doneCount(), iJournaled);
    const int iInTrash = QDir(trashFiles()).entryList(QDir::Files).size();
    QCOMPARE(QDir(r).entryList(QDir::Files).size() + iInTrash, kFiles + 1);
    QVERIFY(iInTrash <= 1);
}

void TestUndo::trashUndoneAfterARestart()
{
    WorkingDir work;
    QVERIFY(write(work.filePath("twinsift.cfg"), "[Window]\nGroupOrder=4\n"));
    const QString r = work.path() + "/tree";
    QVERIFY(write(r + "/a/x.txt", "first group"));
    QVERIFY(write(r + "/b/x.txt", "first group"));
    QVERIFY(write(r + "/a/y.txt", "second group!"));
    QVERIFY(write(r + "/b/y.txt", "second group!"));
    {
        MainWindow window;
        window.show();
        widget<QListWidget>(&window, "lwPathList")->addItem(r);
        QVERIFY(search(&window));
        ResultTree pTree = tree(&window);
        QCOMPARE(pTree->topLevelItemCount(), 2);
        for (int g = 0; g < 2; ++g)
            pTree->topLevelItem(g)->child(1)->setCheckState(0, Qt::Checked);
        BoxSeen yes;
        ReportSeen trashed;
        answerBox(yes, "是");
        answerReport(trashed);
        QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
        QVERIFY(trashed.bSeen);
        QCOMPARE(QDir(trashFiles()).entryList(QDir::Files).size(), 2);
    }
    QCOMPARE(QDir(r + "/b").entryList(QDir::Files).size() + QDir(r + "/a").entryList(QDir::Files).size(), 2);

    // A new window, as after a restart: the menu entry undoes the last action.
    MainWindow window;
    window.show();
    BoxSeen ask;
    ReportSeen undone;
    answerBox(ask, "是");
    answerReport(undone);
    QVERIFY(trigger(&window, "tbDelFile", "撤销上次处理"));
    QVERIFY2(ask.strText.contains("“移到回收站”的 2 个文件将放回原来的位置"), qPrintable(ask.strText));
    QCOMPARE(undone.strSummary, QString("已恢复 2 个文件，共 24 B；跳过 0 个，失败 0 个。"));
    for (const char* pName : {"/a/x.txt", "/b/x.txt", "/a/y.txt", "/b/y.txt"})
        QVERIFY2(QFile::exists(r + pName), pName);
    QVERIFY(QDir(trashFiles()).entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(trash() + "/info").entryList(QDir::Files).isEmpty());
    QVERIFY(statusLabel(&window)->text().startsWith("已恢复 2 个文件"));

    // Nothing is left to undo.
    BoxSeen none;
    answerBox(none, "确定");
    QVERIFY(trigger(&window, "tbDelFile", "撤销上次处理"));
    QCOMPARE(none.strText, QString("没有可以撤销的处理。"));
}

void TestUndo::reportOffersUndo()
{
    // The report of a move offers its undo, which brings the file back at once.
    WorkingDir work;
    QVERIFY(write(work.filePath("twinsift.cfg"), "[Window]\nGroupOrder=4\n"));
    const QString r = work.path() + "/tree";
    const QString strTarget = work.path() + "/target";
    QDir().mkpath(strTarget);
    QVERIFY(write(r + "/a/x.txt", "first group"));
    QVERIFY(write(r + "/b/x.txt", "first group"));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    pTree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    const QString strMoved =
        pTree->topLevelItem(0)->child(1)->data(0, MainWindow::FileInfoRole).value<CFileInfo*>()->fullPath();

    DialogSeen target;
    BoxSeen yes;
    BoxSeen undoAsked;
    ReportSeen undone;
    bool bUndoOffered = false;
    QObject guard;
    answerFileDialog(target, strTarget);
    answerBox(yes, "是");
    whenModal(&guard, [&](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("ActionReportDlg"))
            return false;
        QPushButton* pUndo = pModal->findChild<QPushButton*>(QStringLiteral("btUndo"));
        bUndoOffered = pUndo != nullptr;
        if (pUndo) {
            // The report's button asks as the menu entry does.
            answerBox(undoAsked, "是");
            answerReport(undone);
            pUndo->click();
        } else {
            pModal->findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        }
        return true;
    });
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QVERIFY(bUndoOffered);
    QVERIFY2(undoAsked.strText.startsWith("你确认要撤销上次处理吗？"), qPrintable(undoAsked.strText));
    QVERIFY(undone.bSeen);
    QCOMPARE(undone.strSummary, QString("已恢复 1 个文件，共 11 B；跳过 0 个，失败 0 个。"));
    QCOMPARE(readFile(strMoved), QByteArray("first group"));
    QVERIFY(QDir(strTarget).entryList(QDir::Files).isEmpty());
    QVERIFY(CActionJournal::list().isEmpty());
}

void TestUndo::folderRowsActedOn_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("summary");
    QTest::newRow("trash") << "移到回收站"
                           << "已移到回收站 1 个目录（2 个文件，共 6 B），释放 6 B；跳过 0 个，失败 0 个。";
    QTest::newRow("delete") << "直接删除"
                            << "已删除 1 个目录（2 个文件，共 6 B），释放 6 B；跳过 0 个，失败 0 个。";
    QTest::newRow("move") << "移动到目录"
                          << "已移动 1 个目录（2 个文件，共 6 B）；跳过 0 个，失败 0 个。";
}

void TestUndo::folderRowsActedOn()
{
    // The folder search in the window: its tree in place of the file tree, a folder row ticked
    // with Space and acted on as a whole from the menu, the rows that no longer hold left out,
    // and the undo bringing the folder back as it was.
    QFETCH(QString, entry);
    QFETCH(QString, summary);
    WorkingDir work;
    const QString r = work.path() + "/tree";
    const QString strTarget = work.path() + "/target";
    QDir().mkpath(strTarget);
    for (const QString strCopy : {"a", "b"}) {
        QVERIFY(write(r + '/' + strCopy + "/x/one", "one"));
        QVERIFY(write(r + '/' + strCopy + "/x/y/two", "two"));
    }
    QVERIFY(write(r + "/c/unique", "unique"));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    click(widget<QCheckBox>(&window, "cbFindFolders"));
    QComboBox* pKind = widget<QComboBox>(&window, "cbFolderKind");
    QVERIFY(pKind->isEnabled());
    QVERIFY(!widget<QCheckBox>(&window, "cbFullContentIsSame")->isEnabled());
    pKind->setCurrentIndex(3); // copies and folders kept elsewhere
    QVERIFY(search(&window));
    QTreeView* pView = widget<QTreeView>(&window, "tvFolders");
    QVERIFY(pView->isVisible());
    QVERIFY(!widget<QTreeView>(&window, "twDupFile")->isVisible());
    QAbstractItemModel* pModel = pView->model();
    QCOMPARE(pModel->rowCount(), 3);
    // The copies first: the most to free, then by kind.
    const QModelIndex group = pModel->index(0, 0);
    QCOMPARE(group.data().toString(), QString("2 个目录，各 2 个文件，可释放 6 B"));
    const QModelIndex a = pModel->index(0, 0, group);
    QCOMPARE(a.data().toString(), QDir::toNativeSeparators(r + "/a"));
    pView->setFocus();
    pView->setCurrentIndex(a);
    QTest::keyClick(pView, Qt::Key_Space);
    QCOMPARE(a.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The status bar counts folders while the folder tree shows.
    QVERIFY(!widget<QLabel>(&window, "lbTotals")->isVisible());
    QCOMPARE(widget<QLabel>(&window, "lbFolderTotals")->text(),
             QString("已选中 1 个目录（2 个文件，6 B）；共 3 组目录"));
    const QStringList before = QDir(r + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    DialogSeen target;
    if (entry == "移动到目录")
        answerFileDialog(target, strTarget);
    // The question answered, the report closed by its button (Enter there could be its undo).
    BoxSeen asked;
    ReportSeen reported;
    answerBox(asked, "是");
    answerReport(reported);
    QVERIFY(trigger(&window, "tbDelFile", entry));
    QVERIFY2(asked.strText.contains("选中的 1 个目录"), qPrintable(asked.strText));
    QCOMPARE(reported.strSummary, summary);
    QVERIFY(!QFileInfo::exists(r + "/a"));
    QCOMPARE(readFile(r + "/b/x/y/two"), QByteArray("two"));
    // The copies' group and both kept-elsewhere ones rested on a: none is left.
    QCOMPARE(pModel->rowCount(), 0);
    if (entry == "移动到目录")
        QCOMPARE(readFile(strTarget + "/a/x/y/two"), QByteArray("two"));
    if (entry == "直接删除")
        return;

    BoxSeen undoAsked;
    ReportSeen undone;
    answerBox(undoAsked, "是");
    answerReport(undone);
    QVERIFY(trigger(&window, "tbDelFile", "撤销上次处理"));
    QCOMPARE(undone.strSummary, QString("已恢复 2 个文件，共 6 B；跳过 0 个，失败 0 个。"));
    QCOMPARE(QDir(r + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(readFile(r + "/a/x/y/two"), QByteArray("two"));
}

void TestUndo::pictureGroupsInTheWindow()
{
    // The picture search in the window: its groups in the file tree with the pictures' sizes,
    // the rule that keeps the largest, a trash whose question says the pictures differ, its
    // undo, and no hard link between pictures that are not the same.
    WorkingDir work;
    const QString r = work.path() + "/pictures";
    QDir().mkpath(r);
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 800, (x / 100 + y / 75) % 2 * 180, y * 255 / 600));
    }
    QVERIFY(image.save(r + "/photo.jpg", "JPEG", 92));
    QVERIFY(
        image.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(r + "/photo small.png"));
    QVERIFY(write(r + "/notes.txt", "not a picture"));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    click(widget<QCheckBox>(&window, "cbFindPictures"));
    QVERIFY(widget<QComboBox>(&window, "cbPictureLevel")->isEnabled());
    QVERIFY(!widget<QCheckBox>(&window, "cbFileNameIsSame")->isEnabled());
    QVERIFY(search(&window));
    QTreeView* pTree = widget<QTreeView>(&window, "twDupFile");
    QVERIFY(!pTree->isColumnHidden(ResultModel::ResolutionColumn));
    QAbstractItemModel* pModel = pTree->model();
    QCOMPARE(pModel->rowCount(), 1);
    const QModelIndex group = pModel->index(0, 0);
    QVERIFY2(group.data().toString().startsWith("2 张相似的图片"), qPrintable(group.data().toString()));
    QStringList listSizes;
    for (int i = 0; i < 2; ++i)
        listSizes.append(pModel->index(i, ResultModel::ResolutionColumn, group).data().toString());
    listSizes.sort();
    QCOMPARE(listSizes, (QStringList{"400 × 300", "800 × 600"}));

    // The details pane: a picture and, beside it, its group's reference.
    DetailsPane* pDetails = window.findChild<DetailsPane*>("wgDetails");
    if (!pDetails->isVisible())
        QTest::keyClick(&window, Qt::Key_F3);
    QVERIFY(pDetails->isVisible());
    for (int i = 0; i < 2; ++i) {
        const QModelIndex row = pModel->index(i, 0, group);
        if (pModel->index(i, ResultModel::NameColumn, group).data().toString() == "photo small.png")
            pTree->setCurrentIndex(row);
    }
    QTRY_VERIFY(!pDetails->referenceImage().isNull() && !pDetails->shownImage().isNull());
    QCOMPARE(pDetails->referencePath(), r + "/photo.jpg");
    QVERIFY2(pDetails->factsText().contains("分辨率：400 × 300"), qPrintable(pDetails->factsText()));

    QVERIFY(trigger(&window, "tbSelFile", "保留分辨率最高的图片"));
    QStringList listTicked;
    for (int i = 0; i < 2; ++i) {
        if (pModel->index(i, 0, group).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            listTicked.append(pModel->index(i, ResultModel::NameColumn, group).data().toString());
    }
    QCOMPARE(listTicked, QStringList{"photo small.png"});

    BoxSeen asked;
    ReportSeen reported;
    answerBox(asked, "是");
    answerReport(reported);
    QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
    QVERIFY2(asked.strText.contains("这些图片相似但内容并不相同，删除后无法从其他文件恢复。"),
             qPrintable(asked.strText));
    QVERIFY2(reported.strSummary.startsWith("已移到回收站 1 个文件"), qPrintable(reported.strSummary));
    QVERIFY(!QFile::exists(r + "/photo small.png"));
    QVERIFY(QFile::exists(r + "/photo.jpg"));

    BoxSeen undoAsked;
    ReportSeen undone;
    answerBox(undoAsked, "是");
    answerReport(undone);
    QVERIFY(trigger(&window, "tbDelFile", "撤销上次处理"));
    QVERIFY(undone.bSeen);
    QVERIFY(QFile::exists(r + "/photo small.png"));

    // Searched again, a hard link between the two is refused before anything is asked.
    QVERIFY(search(&window));
    QVERIFY(trigger(&window, "tbSelFile", "保留分辨率最高的图片"));
    BoxSeen refused;
    answerBox(refused, "确定");
    QVERIFY(trigger(&window, "tbDelFile", "替换为硬链接"));
    QCOMPARE(refused.strText, QString("相似的图片内容并不相同，不能替换为硬链接或共享副本。"));
    QCOMPARE(CFileStat::of(r + "/photo small.png").iLinks, qint64(1));
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
