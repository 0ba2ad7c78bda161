// Acting while the disk changes under the program: a parent folder swapped for a link during
// an action, one file seen at two names through a bind mount, an edit that puts the time back,
// times of any year, owners kept across disks, files reached through links, and the scratch
// files a killed run leaves behind.

#include "EngineSearch.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "actions/CFileOps.h"
#include "record/CFileColumns.h"
#include "record/CFileStat.h"
#include "record/CScratchFile.h"
#include "record/CTimeText.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
QByteArray native(const QString& strPath)
{
    return QFile::encodeName(strPath);
}

// Sets a file's access and modification time to any second, before 1900 or after 2262 too.
bool setTime(const QString& strPath, qint64 iSecs, long iNsecs = 0)
{
    return setTimes(strPath, iSecs, iNsecs, iSecs, iNsecs);
}

// The files under a folder with their content, by path relative to it.
QMap<QString, QByteArray> contents(const QString& strFolder)
{
    QMap<QString, QByteArray> map;
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        map.insert(QDir(strFolder).relativeFilePath(strPath), readFile(strPath));
    }
    return map;
}
} // namespace

class TestDiskChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parentSwappedDuringAction_data();
    void parentSwappedDuringAction();
    void oneFileBindMountedAtTwoNames();
    void editThatPutsTheTimeBack();
    void timesOfAnyYear();
    void timeTextsReadBack_data();
    void timeTextsReadBack();
    void moveAndCopyKeepTheOwner_data();
    void moveAndCopyKeepTheOwner();
    void linksShownForWhatTheyAre();
    void leftoversOfAKilledRun();
    void oneSearchPerObject();

private:
    QTemporaryDir m_data;
};

void TestDiskChanges::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
}

void TestDiskChanges::parentSwappedDuringAction_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("delete") << int(CFileAction::Delete);
    QTest::newRow("trash") << int(CFileAction::Trash);
    QTest::newRow("move") << int(CFileAction::Move);
}

void TestDiskChanges::parentSwappedDuringAction()
{
    // tree/d holds the ticked copies, tree/keep the kept ones. While the action runs, another
    // thread keeps swapping tree/d with "swap", a link to a folder outside the search whose
    // files have the same names.
    QFETCH(int, kind);
    const int kFiles = 3000;
    QTemporaryDir dir;
    const QString r = dir.path();
    QDir().mkpath(r + "/tree/d");
    QDir().mkpath(r + "/tree/keep");
    QDir().mkpath(r + "/outside");
    QDir().mkpath(r + "/target");
    for (int i = 0; i < kFiles; ++i) {
        const QString strName = QStringLiteral("/f%1.dat").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray content = "copy " + QByteArray::number(i);
        QVERIFY(write(r + "/tree/d" + strName, content));
        QVERIFY(write(r + "/tree/keep" + strName, content));
        QVERIFY(write(r + "/outside" + strName, "outside " + QByteArray::number(i)));
    }
    QVERIFY(QFile::link(r + "/outside", r + "/swap"));
    const QMap<QString, QByteArray> outsideBefore = contents(r + "/outside");

    Search search(r + "/tree");
    QCOMPARE(search.groupCount(), kFiles);
    CActionPlan plan(CFileAction::Kind(kind), r + "/target");
    search.addWhere(plan, "/tree/d/");
    plan.build();
    QCOMPARE(int(plan.steps().size()), kFiles);

    std::atomic<bool> bStop{false};
    std::atomic<int> iSwaps{0};
    const QByteArray folder = native(r + "/tree/d");
    const QByteArray link = native(r + "/swap");
    std::thread swapper([&] {
        while (!bStop) {
            if (::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
                ++iSwaps;
        }
    });
    CActionRunner runner(plan);
    runner.run();
    bStop = true;
    swapper.join();
    if (CFileStat::of(r + "/tree/d", false).bLink)
        QCOMPARE(::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE), 0);
    QVERIFY(iSwaps > 0);

    // Nothing outside the searched folders was touched.
    QCOMPARE(contents(r + "/outside"), outsideBefore);
    // Every ticked file was acted on, or skipped with a reason and left where it was.
    const QMap<QString, QByteArray> left = contents(r + "/tree/d");
    const QMap<QString, QByteArray> moved =
        contents(kind == CFileAction::Trash ? m_data.path() + "/Trash/files" : r + "/target");
    int iDone = 0;
    for (const CActionReport::Entry& entry : runner.report().entries()) {
        const QString strName = entry.pFileInfo->strFileName;
        if (entry.result.isDone()) {
            ++iDone;
            QVERIFY2(!left.contains(strName), qPrintable(strName));
            if (kind != CFileAction::Delete)
                QCOMPARE(moved.value(strName), readFile(r + "/tree/keep/" + strName));
        } else {
            QVERIFY2(!entry.result.text().isEmpty(), qPrintable(strName));
            QVERIFY2(left.contains(strName), qPrintable(strName));
        }
    }
    QCOMPARE(runner.report().entries().size(), kFiles);
    for (const QByteArray& content : moved)
        QVERIFY(!content.startsWith("outside"));
    qInfo("%d swaps: %d of %d files done, %d skipped", int(iSwaps), iDone, kFiles, kFiles - iDone);
}

void TestDiskChanges::oneFileBindMountedAtTwoNames()
{
    // a/f.dat mounted over b/f.dat: one file with one name, seen at two paths. It is no
    // duplicate of itself, and the last-copy check does not take the second path for a copy.
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/a/f.dat", "the only copy");
    write(r + "/b/f.dat", "placeholder!!");
    Mount bind(Mount::bind(r + "/a/f.dat"), r + "/b/f.dat");
    if (!bind.ok())
        QSKIP("bind mounts are not permitted here");
    QCOMPARE(CFileStat::of(r + "/b/f.dat").id, CFileStat::of(r + "/a/f.dat").id);
    write(r + "/c/copy.dat", "the only copy");

    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    QCOMPARE(search.group(0).size(), 2);
    QVERIFY(search.group(0).at(0)->id != search.group(0).at(1)->id);

    // Without the real copy there is nothing to find at all.
    QVERIFY(QFile::remove(r + "/c/copy.dat"));
    Search alone(r);
    QCOMPARE(alone.groupCount(), 0);
}

void TestDiskChanges::editThatPutsTheTimeBack()
{
    // a.txt is rewritten in place at the same size after the search, and its modification time
    // put back to the nanosecond: only the status-change time tells.
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/a.txt", "the same text");
    write(r + "/b.txt", "the same text");
    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    const CFileInfo* pA = search.file("a.txt");
    QTest::qWait(20); // past the file system's clock tick
    QFile file(r + "/a.txt");
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write("THE SAME TEXT"), qint64(13));
    file.close();
    QVERIFY(setTime(r + "/a.txt", pA->lastWrite.iSecs, pA->lastWrite.iNsecs));
    QVERIFY(CFileStat::of(r + "/a.txt").lastWrite == pA->lastWrite);

    CActionPlan plan(CFileAction::Delete);
    search.addWhere(plan, "/a.txt");
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(int(report.entries().at(0).result.reason), int(CFileOpResult::Changed));
    QCOMPARE(report.entries().at(0).result.text(), QString("查找后文件已被修改"));
    QCOMPARE(readFile(r + "/a.txt"), QByteArray("THE SAME TEXT"));
}

void TestDiskChanges::timesOfAnyYear()
{
    // Two groups on a file system that keeps any time: 1850 and 2020; 2020 and 2300. With every
    // file ticked, each group keeps its oldest.
    QTemporaryDir dir;
    const QString r = dir.path() + "/t";
    Mount tmpfs(Mount::tmpfs("1m"), r);
    if (!tmpfs.ok())
        QSKIP("mounting a tmpfs is not permitted here");
    const qint64 k1850 = -3786825600LL; // 1850-01-01 UTC
    const qint64 k2020 = 1577836800LL;
    const qint64 k2300 = 10413792000LL; // 2300-01-01 UTC, past 2262
    write(r + "/g1/old.dat", "first");
    write(r + "/g1/new.dat", "first");
    write(r + "/g2/new.dat", "second");
    write(r + "/g2/far.dat", "second");
    QVERIFY(setTime(r + "/g1/old.dat", k1850, 500));
    QVERIFY(setTime(r + "/g1/new.dat", k2020));
    QVERIFY(setTime(r + "/g2/new.dat", k2020));
    QVERIFY(setTime(r + "/g2/far.dat", k2300, 999999999));
    if (CFileStat::of(r + "/g2/far.dat").lastWrite.iSecs != k2300)
        QSKIP("this tmpfs does not keep times past 2262");

    Search search(r);
    QCOMPARE(search.groupCount(), 2);
    QCOMPARE(search.file("old.dat")->lastWrite.iSecs, k1850);
    QCOMPARE(search.file("far.dat")->lastWrite.iNsecs, 999999999);
    const QString strOld = CFileColumns::text(*search.file("old.dat"), "LastWriteTime");
    const QString strFar = CFileColumns::text(*search.file("far.dat"), "LastWriteTime");
    QVERIFY(strOld.startsWith("1849-12-3") || strOld.startsWith("1850-01-01"));
    QVERIFY(strFar.startsWith("2299-12-31") || strFar.startsWith("2300-01-01"));
    CActionPlan plan(CFileAction::Delete);
    search.addWhere(plan, "/t/");
    plan.build();
    QStringList listKept;
    for (const CFileInfo* pKept : plan.kept())
        listKept.append(pKept->fullPath());
    listKept.sort();
    QCOMPARE(listKept, (QStringList{r + "/g1/old.dat", r + "/g2/new.dat"}));
    // And the files are still those the search recorded.
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), 2);
    QVERIFY(QFile::exists(r + "/g1/old.dat"));
    QVERIFY(!QFile::exists(r + "/g2/far.dat"));
}

void TestDiskChanges::timeTextsReadBack_data()
{
    QTest::addColumn<qint64>("time");
    QTest::newRow("2020") << qint64(1577836800);
    QTest::newRow("2300") << qint64(10413792000LL);
    QTest::newRow("1850") << qint64(-3786825600LL);
    QTest::newRow("year 12000") << qint64(316532448000LL);
    QTest::newRow("before year 0") << qint64(-70000000000LL);
    QTest::newRow("1970") << qint64(0);
}

void TestDiskChanges::timeTextsReadBack()
{
    // Records keep times as numbers and the store as texts: a text read back from the store is
    // the time it was made from, or one with the same text.
    QFETCH(qint64, time);
    const QString strText = CTimeText::text(time);
    qint64 iRead = 0;
    QVERIFY2(CTimeText::parse(strText, iRead), qPrintable(strText));
    QCOMPARE(CTimeText::text(iRead), strText);
    QVERIFY(qAbs(iRead - time) <= 3600);
    QVERIFY(!CTimeText::parse("2020-13-01 00:00:00", iRead));
    QVERIFY(!CTimeText::parse("", iRead));
    QVERIFY(!CTimeText::parse("@12x", iRead));
}

void TestDiskChanges::moveAndCopyKeepTheOwner_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("move to another disk") << true;
    QTest::newRow("copy to another disk") << false;
}

void TestDiskChanges::moveAndCopyKeepTheOwner()
{
    // Another user's private file, moved by root to another disk, is still that user's.
    QFETCH(bool, move);
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another user");
    QTemporaryDir dir;
    const QString r = dir.path();
    Mount small(Mount::tmpfs("1m"), r + "/other");
    if (!small.ok())
        QSKIP("mounting a tmpfs is not permitted here");
    write(r + "/private.txt", "someone else's");
    QCOMPARE(::chown(native(r + "/private.txt").constData(), 1234, 2345), 0);
    QCOMPARE(::chmod(native(r + "/private.txt").constData(), 0600), 0);

    const CFileOpResult result = move ? CFileOps::move(r + "/private.txt", r + "/other/private.txt")
                                      : CFileOps::copy(r + "/private.txt", r + "/other/private.txt");
    QVERIFY2(result.isDone(), qPrintable(result.text()));
    const CFileStat after = CFileStat::of(r + "/other/private.txt");
    QCOMPARE(after.iOwner, 1234u);
    QCOMPARE(after.iGroup, 2345u);
    QCOMPARE(after.iMode, 0600);
    QCOMPARE(readFile(r + "/other/private.txt"), QByteArray("someone else's"));
}

void TestDiskChanges::linksShownForWhatTheyAre()
{
    // A/link.dat leads to B/real.dat, which the walk reaches too: the file is shown by its real
    // path. D/only.dat leads out of the searched folder: it is shown once, as a link, and
    // removing it frees nothing and leaves the file it leads to.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    write(r + "/B/real.dat", QByteArray(3000, 'r'));
    write(r + "/C/copy.dat", QByteArray(3000, 'r'));
    QDir().mkpath(r + "/A");
    QVERIFY(QFile::link("../B/real.dat", r + "/A/link.dat"));
    write(dir.path() + "/outside/o.dat", QByteArray(5000, 'o'));
    write(r + "/E/o2.dat", QByteArray(5000, 'o'));
    QDir().mkpath(r + "/D");
    QVERIFY(QFile::link(dir.path() + "/outside/o.dat", r + "/D/only.dat"));
    QVERIFY(QFile::link(dir.path() + "/outside/o.dat", r + "/D/second.dat")); // one file, once

    Search search(r);
    QCOMPARE(search.groupCount(), 2);
    QStringList listPaths;
    for (int g = 0; g < 2; ++g) {
        for (const CFileInfo* pFileInfo : search.group(g))
            listPaths.append(pFileInfo->fullPath() + (pFileInfo->bLink ? " (link)" : ""));
    }
    listPaths.sort();
    QCOMPARE(listPaths,
             (QStringList{r + "/B/real.dat", r + "/C/copy.dat", r + "/D/only.dat (link)", r + "/E/o2.dat"}));

    CActionPlan plan(CFileAction::Trash);
    search.addWhere(plan, "/D/only.dat");
    plan.build();
    QCOMPARE(plan.linkCount(), 1);
    QCOMPARE(plan.freedBytes(), qint64(0));
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), 1);
    QCOMPARE(report.freedBytes(), qint64(0));
    QVERIFY(report.summary().contains("其中 1 个是链接"));
    QVERIFY(!CFileStat::of(r + "/D/only.dat", false).bExists);
    QCOMPARE(readFile(dir.path() + "/outside/o.dat"), QByteArray(5000, 'o'));
    // The trash holds the link, not the file.
    QVERIFY(CFileStat::of(m_data.path() + "/Trash/files/only.dat", false).bLink);
}

void TestDiskChanges::leftoversOfAKilledRun()
{
    // What a killed run left: a store never finished, a copy never finished at a move's target.
    // A later run removes them, and nothing else: not a file another run still writes, not a
    // file of a name it does not make.
    WorkingDir work;
    write(work.filePath("tree/a.txt"), "same");
    write(work.filePath("tree/b.txt"), "same");
    write(work.filePath("twinsift.db.unfinished-killed01"), QByteArray(1000, 'k'));
    write(work.filePath("twinsift.db.unfinished-running"), QByteArray(1000, 'r'));
    write(work.filePath("twinsift.db.backup"), "mine");
    write(work.filePath("target/.twinsift-unfinished-copy-killed02"), QByteArray(1000, 'k'));
    write(work.filePath("target/.twinsift-unfinished-copy-running"), QByteArray(1000, 'r'));
    QDir().mkpath(work.filePath("target/.twinsift-unfinished-copy-folder"));
    const int iHeldStore =
        ::open(native(work.filePath("twinsift.db.unfinished-running")).constData(), O_RDONLY);
    const int iHeldCopy =
        ::open(native(work.filePath("target/.twinsift-unfinished-copy-running")).constData(), O_RDONLY);
    QVERIFY(iHeldStore >= 0 && iHeldCopy >= 0);
    QCOMPARE(::flock(iHeldStore, LOCK_EX), 0);
    QCOMPARE(::flock(iHeldCopy, LOCK_EX), 0);

    Search search(work.filePath("tree"));
    QCOMPARE(search.cache.save("./twinsift.db"), 0);
    QCOMPARE(QDir(work.path()).entryList({"twinsift.db*"}, QDir::Files),
             (QStringList{"twinsift.db", "twinsift.db.backup", "twinsift.db.unfinished-running"}));

    CActionPlan plan(CFileAction::Move, work.filePath("target"));
    search.addWhere(plan, "/a.txt");
    plan.build();
    QCOMPARE(runPlan(plan).doneCount(), 1);
    QCOMPARE(QDir(work.filePath("target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{".twinsift-unfinished-copy-folder", ".twinsift-unfinished-copy-running", "a.txt"}));
    ::close(iHeldStore);
    ::close(iHeldCopy);
}

void TestDiskChanges::oneSearchPerObject()
{
    // A second search on one object would mix its groups with the first one's: it is refused.
    QTemporaryDir dir;
    write(dir.path() + "/a.txt", "same");
    write(dir.path() + "/b.txt", "same");
    Search search(dir.path());
    QCOMPARE(search.groupCount(), 1);
    CCfg cfg;
    cfg.listFindPath = {dir.path()};
    QCOMPARE(search.cache.find(cfg), -1);
    QCOMPARE(search.groupCount(), 1);
    QCOMPARE(search.group(0).size(), 2);
}

QTEST_GUILESS_MAIN(TestDiskChanges)
#include "tst_diskchanges.moc"
