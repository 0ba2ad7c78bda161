// Acting on the found files without the window: the plan, the checks right before each
// file is touched, the last copy, moves and copies that keep the file as it was, the trash,
// and the report.

#include "EngineSearch.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "actions/CActionPlan.h"
#include "actions/CActionRunner.h"
#include "actions/CFileOps.h"
#include "actions/CTrash.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "search/CFileCache.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
int modeOf(const QString& strPath)
{
    return CFileStat::of(strPath).iMode;
}
} // namespace

class TestFileActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void changedSinceTheSearch_data();
    void changedSinceTheSearch();
    void lastCopyOfFullyTickedGroups_data();
    void lastCopyOfFullyTickedGroups();
    void protectedFilesAreNeverActedOn_data();
    void protectedFilesAreNeverActedOn();
    void keepStructureAndEmptiedFolders();
    void hardLinksAndReportCounts();
    void moveAndCopyKeepTheFile_data();
    void moveAndCopyKeepTheFile();
    void neverOverAnything_data();
    void neverOverAnything();
    void acrossFileSystems();
    void trashWithoutDataFolder();
    void trashOnAnotherDisk();
    void cancelStopsAfterTheCurrentFile();

private:
    QTemporaryDir m_data;
};

void TestFileActions::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
}

void TestFileActions::changedSinceTheSearch_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change"); // what happens between the search and the action
    QTest::addColumn<int>("reason");     // for the ticked file "a"
    const int kinds[] = {CFileAction::Delete, CFileAction::Trash, CFileAction::Move};
    for (int kind : kinds) {
        const bool bRemoves = CFileAction::removesCopy(CFileAction::Kind(kind));
        const char* pKind = kind == CFileAction::Delete  ? "delete"
                            : kind == CFileAction::Trash ? "trash"
                                                         : "move";
        QTest::addRow("%s, nothing", pKind) << kind << "nothing" << int(CFileOpResult::Done);
        QTest::addRow("%s, ticked edited", pKind) << kind << "edit a" << int(CFileOpResult::Changed);
        QTest::addRow("%s, ticked touched", pKind) << kind << "touch a" << int(CFileOpResult::Changed);
        QTest::addRow("%s, ticked gone", pKind) << kind << "remove a" << int(CFileOpResult::Missing);
        QTest::addRow("%s, ticked replaced", pKind) << kind << "replace a" << int(CFileOpResult::Replaced);
        QTest::addRow("%s, ticked now a fifo", pKind) << kind << "fifo a" << int(CFileOpResult::Replaced);
        // The kept copy matters only when the ticked one goes for good.
        const int iKept = bRemoves ? int(CFileOpResult::LastCopy) : int(CFileOpResult::Done);
        QTest::addRow("%s, kept gone", pKind) << kind << "remove b" << iKept;
        QTest::addRow("%s, kept edited", pKind) << kind << "edit b" << iKept;
        QTest::addRow("%s, kept replaced", pKind) << kind << "replace b" << iKept;
    }
}

void TestFileActions::changedSinceTheSearch()
{
    QFETCH(int, kind);
    QFETCH(QString, change);
    QFETCH(int, reason);

    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    const QString strTarget = dir.path() + "/target";
    QDir().mkpath(strTarget);
    write(r + "/a.txt", "same content");
    write(r + "/b.txt", "same content");
    setTimes(r + "/a.txt", 1600000000, 1600000000);
    setTimes(r + "/b.txt", 1600000000, 1600000000);
    Search search(r);
    QCOMPARE(search.groupCount(), 1);

    const QString strWhich = r + "/" + change.section(' ', 1) + ".txt";
    const QString strWhat = change.section(' ', 0, 0);
    if (strWhat == "edit") {
        write(strWhich, "same c0ntent"); // same size, other bytes
        setTimes(strWhich, 1600000000, 1600000000 + 5);
    } else if (strWhat == "touch") {
        setTimes(strWhich, 1600000000, 1600000000 + 1);
    } else if (strWhat == "remove") {
        QVERIFY(QFile::remove(strWhich));
    } else if (strWhat == "replace") {
        // Another file of the same size and time put at the path, as an editor saves: only the
        // inode tells.
        write(strWhich + ".new", "same content");
        setTimes(strWhich + ".new", 1600000000, 1600000000);
        QCOMPARE(::rename(QFile::encodeName(strWhich + ".new").constData(),
                          QFile::encodeName(strWhich).constData()),
                 0);
    } else if (strWhat == "fifo") {
        QVERIFY(QFile::remove(strWhich));
        QCOMPARE(::mkfifo(QFile::encodeName(strWhich).constData(), 0600), 0);
    }

    CActionPlan plan(CFileAction::Kind(kind), strTarget);
    const bool bAFirst = search.group(0).first()->strFileName == "a.txt";
    search.addTo(plan, {bAFirst ? "10" : "01"});
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.entries().size(), 1);
    const CFileOpResult result = report.entries().first().result;
    QCOMPARE(int(result.reason), reason);
    QVERIFY(!result.text().isEmpty());

    // A file that was not acted on is where it was, as it was.
    const CFileStat a = CFileStat::of(r + "/a.txt");
    if (result.isDone()) {
        QVERIFY(!a.bExists);
    } else if (strWhat != "remove" || !change.endsWith('a')) {
        QVERIFY(a.bExists);
        QVERIFY(!QFile::exists(strTarget + "/a.txt"));
    }
}

void TestFileActions::lastCopyOfFullyTickedGroups_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("removeAll");
    QTest::addColumn<QStringList>("pattern");
    QTest::addColumn<int>("fullyTicked");
    QTest::addColumn<int>("left"); // files left of the three groups
    for (int kind : {int(CFileAction::Delete), int(CFileAction::Trash)}) {
        QTest::addRow("%d, default keeps one", kind)
            << kind << false << QStringList{"111", "11", "01"} << 2 << 3;
        QTest::addRow("%d, all removed when chosen", kind)
            << kind << true << QStringList{"111", "11", "01"} << 2 << 1;
        QTest::addRow("%d, nothing fully ticked", kind)
            << kind << true << QStringList{"110", "01", "10"} << 0 << 3;
    }
}

void TestFileActions::lastCopyOfFullyTickedGroups()
{
    QFETCH(int, kind);
    QFETCH(bool, removeAll);
    QFETCH(QStringList, pattern);
    QFETCH(int, fullyTicked);
    QFETCH(int, left);

    // Groups of 3, 2 and 2 files; in each, the file named "old" has the oldest modification time.
    QTemporaryDir dir;
    const QString r = dir.path();
    const QStringList listFiles = {"g0/x", "g0/old", "g0/y", "g1/old", "g1/z", "g2/p", "g2/old"};
    for (int i = 0; i < listFiles.size(); ++i) {
        const QString strPath = r + "/" + listFiles[i];
        write(strPath, QByteArray(10 + listFiles[i].mid(1, 1).toInt(), 'x'));
        setTimes(strPath, 1600000000, listFiles[i].endsWith("old") ? 1500000000 : 1600000000 + i);
    }
    Search search(r);
    QCOMPARE(search.groupCount(), 3);
    CActionPlan plan{CFileAction::Kind(kind)};
    search.addTo(plan, pattern);
    QCOMPARE(plan.fullyTickedGroups(), fullyTicked);
    plan.build(removeAll ? CActionPlan::RemoveAll : CActionPlan::KeepOne);
    const CActionReport report = runPlan(plan);

    int iLeft = 0;
    for (const QString& strFile : listFiles)
        iLeft += QFile::exists(r + "/" + strFile) ? 1 : 0;
    QCOMPARE(iLeft, left);
    if (fullyTicked > 0 && !removeAll) {
        // The oldest of each fully ticked group is the one kept, and the report says so.
        QVERIFY(QFile::exists(r + "/g0/old") && QFile::exists(r + "/g1/old"));
        QCOMPARE(plan.kept().size(), fullyTicked);
        int iKept = 0;
        for (const CActionReport::Entry& entry : report.entries())
            iKept += entry.result.reason == CFileOpResult::KeptByChoice ? 1 : 0;
        QCOMPARE(iKept, fullyTicked);
    }
}

void TestFileActions::protectedFilesAreNeverActedOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("done");
    QTest::newRow("delete") << int(CFileAction::Delete) << 4;
    QTest::newRow("trash") << int(CFileAction::Trash) << 4;
    QTest::newRow("move") << int(CFileAction::Move) << 4;
    QTest::newRow("copy") << int(CFileAction::Copy) << 4;
    // A fully ticked group keeps one copy to link to, whatever was chosen for removals.
    QTest::newRow("hard link") << int(CFileAction::HardLink) << 3;
}

void TestFileActions::protectedFilesAreNeverActedOn()
{
    // Every file ticked, and every copy of a fully ticked group to go: the files under the
    // protected folder stay, counted as their group's kept copy; the others are acted on.
    QFETCH(int, kind);
    QFETCH(int, done);
    QTemporaryDir dir;
    const QString r = dir.path() + "/r";
    write(r + "/keep/a.dat", "first");
    write(r + "/other/a.dat", "first");
    write(r + "/other/a2.dat", "first");
    write(r + "/keep/sub/b.dat", "second"); // a group of protected files alone
    write(r + "/keep/b2.dat", "second");
    write(r + "/keeper/c.dat", "third"); // a sibling whose name only starts like the folder's
    write(r + "/other/c2.dat", "third");
    QDir().mkpath(dir.path() + "/target");
    Search search(r);
    QCOMPARE(search.groupCount(), 3);

    CActionPlan plan(CFileAction::Kind(kind), dir.path() + "/target");
    plan.setProtectedFolders(CProtectedFolders({r + "/./keep/"}));
    search.addTicked(plan, [](int, int, const CFileInfo*) { return true; });
    QCOMPARE(plan.fullyTickedGroups(), 1); // keeper/c.dat and other/c2.dat
    plan.build(CActionPlan::RemoveAll);
    QCOMPARE(plan.refused().size(), 3);
    const CFileStat protectedA = CFileStat::of(r + "/keep/a.dat");
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), done);
    int iProtected = 0;
    for (const CActionReport::Entry& entry : report.entries()) {
        if (entry.result.reason == CFileOpResult::Protected) {
            ++iProtected;
            QVERIFY(entry.pFileInfo->strFilePath.startsWith(r + "/keep"));
            QVERIFY(!entry.pFileInfo->strFilePath.startsWith(r + "/keeper"));
        }
    }
    QCOMPARE(iProtected, 3);
    for (const char* pFile : {"/keep/a.dat", "/keep/sub/b.dat", "/keep/b2.dat"})
        QCOMPARE(readFile(r + pFile), QByteArray(QByteArray(pFile).contains("a.dat") ? "first" : "second"));
    const bool bRemoves = kind != CFileAction::Copy && kind != CFileAction::HardLink;
    QCOMPARE(QFile::exists(r + "/other/a.dat"), !bRemoves);
    QCOMPARE(QFile::exists(r + "/keeper/c.dat"), !bRemoves);
    // A protected file may be what others link to; it is left as it was, but for its names.
    if (kind == CFileAction::HardLink) {
        QVERIFY(CFileStat::of(r + "/other/a.dat").id == protectedA.id);
        QCOMPARE(CFileStat::of(r + "/keep/a.dat").lastWrite, protectedA.lastWrite);
        QCOMPARE(readFile(r + "/other/a2.dat"), QByteArray("first"));
    }
}

void TestFileActions::keepStructureAndEmptiedFolders()
{
    // Two searched folders of one name, each with 2020/a.jpg and x/b.txt; x of the first also
    // holds a file of its own, which stays.
    QTemporaryDir dir;
    const QString r = dir.path() + "/r";
    for (const char* pRoot : {"/one/photos", "/two/photos"}) {
        write(r + pRoot + "/2020/a.jpg", "picture");
        write(r + pRoot + "/x/b.txt", "notes");
    }
    write(r + "/one/photos/x/keep.txt", "mine alone");
    // A searched folder that held a moved file itself stays, emptied or not.
    write(r + "/two/photos/top.dat", "top");
    write(r + "/one/photos/x/top2.dat", "top");
    const QString t = dir.path() + "/t";
    QDir().mkpath(t);
    Search search(r);
    QCOMPARE(search.groupCount(), 3);

    CActionPlan plan(CFileAction::Move, t);
    const QStringList listRoots = {r + "/one/photos", r + "/two/photos/"};
    plan.setStructureRoots(listRoots);
    plan.setRemoveEmptied(listRoots);
    search.addTicked(plan, [](int, int, const CFileInfo*) { return true; });
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), 6);
    for (const char* pMoved : {"/photos/2020/a.jpg", "/photos (2)/2020/a.jpg", "/photos/x/b.txt",
                               "/photos (2)/x/b.txt", "/photos (2)/top.dat", "/photos/x/top2.dat"})
        QVERIFY2(QFile::exists(t + pMoved), pMoved);
    // Emptied: both 2020 folders and the second x; not the first x, not the searched folders.
    QStringList listRemoved = report.removedFolders();
    listRemoved.sort();
    QCOMPARE(listRemoved, (QStringList{r + "/one/photos/2020", r + "/two/photos/2020", r + "/two/photos/x"}));
    QVERIFY(QFile::exists(r + "/one/photos/x/keep.txt"));
    QVERIFY(QFileInfo(r + "/two/photos").isDir());
    QVERIFY(report.details().contains("已删除空目录\t" + r + "/two/photos/x"));

    // A clash under the target is the usual clash: the file stays where it was.
    write(r + "/one/photos/2020/c.jpg", "again");
    write(r + "/two/photos/2020/c.jpg", "again");
    write(t + "/photos/2020/c.jpg", "someone else's");
    Search again(r);
    CActionPlan clash(CFileAction::Move, t);
    clash.setStructureRoots(listRoots);
    again.addWhere(clash, "/one/photos/2020/c.jpg");
    clash.build();
    const CActionReport clashed = runPlan(clash);
    QCOMPARE(clashed.entries().size(), 1);
    QCOMPARE(clashed.entries().first().result.reason, CFileOpResult::TargetExists);
    QCOMPARE(readFile(t + "/photos/2020/c.jpg"), QByteArray("someone else's"));
    QVERIFY(QFile::exists(r + "/one/photos/2020/c.jpg"));
}

void TestFileActions::hardLinksAndReportCounts()
{
    // g: a, b (a hard link of a), c; h: d, e. Deleting a keeps its data (b); deleting c frees it.
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/g/a", QByteArray(1000, 'g'));
    QCOMPARE(::link(QFile::encodeName(r + "/g/a").constData(), QFile::encodeName(r + "/g/b").constData()), 0);
    write(r + "/g/c", QByteArray(1000, 'g'));
    write(r + "/h/d", QByteArray(3000, 'h'));
    write(r + "/h/e", QByteArray(3000, 'h'));
    Search search(r);
    QCOMPARE(search.groupCount(), 2);
    QCOMPARE(search.group(0).size(), 3);

    CActionPlan plan(CFileAction::Delete);
    search.addTo(plan, {"101", "11"}); // a and c; both of h, of which d (first) is kept
    plan.build();
    QCOMPARE(plan.steps().size(), 3);
    QCOMPARE(plan.freedBytes(), qint64(1000 + 3000)); // a shares its data with b, which stays
    QVERIFY(QFile::remove(r + "/h/d"));               // gone before the action

    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), 2);    // a, c
    QCOMPARE(report.skippedCount(), 2); // d gone; e is the last copy of h now
    QCOMPARE(report.failedCount(), 0);
    QCOMPARE(report.freedBytes(), qint64(1000));
    QVERIFY(QFile::exists(r + "/g/b") && QFile::exists(r + "/h/e"));
    QCOMPARE(report.summary(), QString("已删除 2 个文件，共 2.0 KB，释放 1000 B；跳过 2 个，失败 0 个。"));
    const QStringList listLines = report.details().split('\n', Qt::SkipEmptyParts);
    // h was all ticked, so d was to be kept; with d gone, e is the last copy and stays too.
    QCOMPARE(listLines, (QStringList{"每组保留一份，未删除\t" + r + "/h/d",
                                     "组内没有其他完好的副本，保留最后一份\t" + r + "/h/e"}));
}

void TestFileActions::moveAndCopyKeepTheFile_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("move") << true;
    QTest::newRow("copy") << false;
}

void TestFileActions::moveAndCopyKeepTheFile()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QString strSource = dir.path() + "/secret.txt";
    const QString strTarget = dir.path() + "/to/secret.txt";
    QDir().mkpath(dir.path() + "/to");
    write(strSource, "private");
    QVERIFY(QFile::setPermissions(strSource, QFile::ReadOwner | QFile::WriteOwner));
    setTimes(strSource, 1500000000, 1500000000);
    const CFileStat before = CFileStat::of(strSource);

    const CFileOpResult result =
        move ? CFileOps::move(strSource, strTarget) : CFileOps::copy(strSource, strTarget);
    QVERIFY2(result.isDone(), qPrintable(result.text()));
    const CFileStat after = CFileStat::of(strTarget);
    QCOMPARE(after.iMode, 0600);
    QVERIFY(after.lastWrite == before.lastWrite);
    QCOMPARE(readFile(strTarget), QByteArray("private"));
    QCOMPARE(QFile::exists(strSource), !move);
}

void TestFileActions::neverOverAnything_data()
{
    QTest::addColumn<QString>("existing"); // what stands at the target's name
    QTest::addColumn<bool>("move");
    for (bool bMove : {true, false}) {
        const char* pOp = bMove ? "move" : "copy";
        QTest::addRow("%s onto a file", pOp) << "file" << bMove;
        QTest::addRow("%s onto a folder", pOp) << "folder" << bMove;
        QTest::addRow("%s onto a link", pOp) << "link" << bMove;
        QTest::addRow("%s onto a dangling link", pOp) << "dangling" << bMove;
        QTest::addRow("%s onto itself", pOp) << "itself" << bMove;
    }
}

void TestFileActions::neverOverAnything()
{
    QFETCH(QString, existing);
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/src/f.txt", "the file");
    QDir().mkpath(r + "/to");
    QString strTarget = r + "/to/f.txt";
    write(r + "/elsewhere.txt", "other");
    if (existing == "file")
        write(strTarget, "other");
    else if (existing == "folder")
        QDir().mkpath(strTarget);
    else if (existing == "link")
        QVERIFY(QFile::link(r + "/elsewhere.txt", strTarget));
    else if (existing == "dangling")
        QVERIFY(QFile::link(r + "/nowhere/x.txt", strTarget));
    else
        strTarget = r + "/src/f.txt";

    const CFileOpResult result =
        move ? CFileOps::move(r + "/src/f.txt", strTarget) : CFileOps::copy(r + "/src/f.txt", strTarget);
    QCOMPARE(int(result.reason), int(CFileOpResult::TargetExists));
    QCOMPARE(readFile(r + "/src/f.txt"), QByteArray("the file"));
    QVERIFY(!QFile::exists(r + "/nowhere/x.txt"));
    QCOMPARE(readFile(r + "/elsewhere.txt"), QByteArray("other"));
    QCOMPARE(QDir(r + "/to")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             existing == "itself" ? 0 : 1); // no temporary file left behind
}

void TestFileActions::acrossFileSystems()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    Mount small(Mount::tmpfs("64k"), r + "/small");
    if (!small.ok())
        QSKIP("mounting a tmpfs is not permitted here");
    write(r + "/fits.txt", QByteArray(4000, 'f'));
    QVERIFY(QFile::setPermissions(r + "/fits.txt", QFile::ReadOwner | QFile::WriteOwner));
    setTimes(r + "/fits.txt", 1500000000, 1500000000);
    const CFileStat before = CFileStat::of(r + "/fits.txt");
    write(r + "/big.bin", bytes(200000, 1));

    // A move to another file system copies, keeps mode and time, then removes the source.
    CFileOpResult result = CFileOps::move(r + "/fits.txt", r + "/small/fits.txt");
    QVERIFY2(result.isDone(), qPrintable(result.text()));
    QVERIFY(!QFile::exists(r + "/fits.txt"));
    QCOMPARE(modeOf(r + "/small/fits.txt"), 0600);
    QVERIFY(CFileStat::of(r + "/small/fits.txt").lastWrite == before.lastWrite);

    // One that does not fit fails, leaves no partial file, and the source where it was.
    result = CFileOps::move(r + "/big.bin", r + "/small/big.bin");
    QCOMPARE(int(result.reason), int(CFileOpResult::NoSpace));
    QCOMPARE(readFile(r + "/big.bin"), bytes(200000, 1));
    QCOMPARE(QDir(r + "/small").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"fits.txt"});
}

void TestFileActions::trashWithoutDataFolder()
{
    // An account whose home has no data folder yet: the trash is made there, never in the
    // working folder. One with no home at all gets a refusal, and its file stays.
    WorkingDir work;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    });
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    write(work.filePath("a b%.txt"), "trash me");

    CFileOpResult result = CTrash::moveToTrash(work.filePath("a b%.txt"));
    QVERIFY2(result.isDone(), qPrintable(result.text()));
    const QString strTrash = home.path() + "/.local/share/Trash";
    QCOMPARE(readFile(strTrash + "/files/a b%.txt"), QByteArray("trash me"));
    const QByteArray info = readFile(strTrash + "/info/a b%.txt.trashinfo");
    QVERIFY(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(work.path()).toPercentEncoding("/") +
                            "/a%20b%25.txt\nDeletionDate="));
    QCOMPARE(modeOf(strTrash), 0700);

    // A second file of the same name gets a name of its own.
    write(work.filePath("a b%.txt"), "again");
    QVERIFY(CTrash::moveToTrash(work.filePath("a b%.txt")).isDone());
    QCOMPARE(QDir(strTrash + "/files").entryList(QDir::Files).size(), 2);

    for (const char* pHome : {"", "relative/home"}) {
        qputenv("HOME", pHome);
        write(work.filePath("kept.txt"), "stay");
        result = CTrash::moveToTrash(work.filePath("kept.txt"));
        QCOMPARE(int(result.reason), int(CFileOpResult::NoTrash));
        QCOMPARE(readFile(work.filePath("kept.txt")), QByteArray("stay"));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"kept.txt"});
    }
}

void TestFileActions::trashOnAnotherDisk()
{
    QTemporaryDir dir;
    Mount disk(Mount::tmpfs("1m"), dir.path() + "/disk");
    if (!disk.ok())
        QSKIP("mounting a tmpfs is not permitted here");
    write(dir.path() + "/disk/sub/f.txt", "on the other disk");
    const CFileOpResult result = CTrash::moveToTrash(dir.path() + "/disk/sub/f.txt");
    QVERIFY2(result.isDone(), qPrintable(result.text()));
    const QString strTrash = dir.path() + "/disk/.Trash-" + QString::number(::getuid());
    QCOMPARE(readFile(strTrash + "/files/f.txt"), QByteArray("on the other disk"));
    QVERIFY(readFile(strTrash + "/info/f.txt.trashinfo").contains("\nPath=sub/f.txt\n"));
}

void TestFileActions::cancelStopsAfterTheCurrentFile()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    for (int i = 0; i < 4; ++i)
        write(QStringLiteral("%1/d%2/f.txt").arg(r).arg(i), "same");
    Search search(r);
    CActionPlan plan(CFileAction::Delete);
    search.addTo(plan, {"0111"});
    plan.build();
    CActionRunner runner(plan);
    runner.cancel();
    runner.run();
    QCOMPARE(runner.report().skippedCount(), 3);
    QCOMPARE(int(runner.report().entries().first().result.reason), int(CFileOpResult::Cancelled));
    QCOMPARE(QDir(r).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY(QFile::exists(QStringLiteral("%1/d%2/f.txt").arg(r).arg(i)));
}

QTEST_GUILESS_MAIN(TestFileActions)
#include "tst_fileactions.moc"
