// The worker's run: its signal sequence, the summary, the database file, and a failing store.

#include "TestFiles.h"
#include "base/CSearchProgress.h"
#include "record/CFileInfo.h"
#include "search/FindWorker.h"
#include "store/CLastResult.h"

#include <sqlite3.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace TestFiles;

namespace {
// Runs a worker on its own thread, as the window does, and records what reaches this thread.
struct Run
{
    QStringList listEvents; // "init", "step:<text>", "group:<title>", "item:<name>", "fini"
    // The pointers as the signal delivered them, in the order of the "item:" events. The tests
    // read them while the worker still exists.
    QList<CFileInfo*> listItems;
};

Run runWorker(FindWorker& worker)
{
    Run run;
    QThread thread;
    QObject receiver;
    worker.moveToThread(&thread);
    QObject::connect(&worker, &FindWorker::resultInit, &receiver, [&] { run.listEvents << "init"; });
    QObject::connect(&worker, &FindWorker::stepInfo, &receiver,
                     [&](const QString& s) { run.listEvents << "step:" + s; });
    QObject::connect(&worker, &FindWorker::resultGroup, &receiver,
                     [&](const QString& s, const QList<CFileInfo*>& listFiles) {
                         run.listEvents << "group:" + s;
                         for (CFileInfo* p : listFiles) {
                             run.listEvents << "item:" + p->strFileName;
                             run.listItems << p;
                         }
                     });
    bool bDone = false;
    QObject::connect(&worker, &FindWorker::resultFini, &receiver, [&] {
        run.listEvents << "fini";
        bDone = true;
    });
    thread.start();
    QMetaObject::invokeMethod(&worker, &FindWorker::doWork, Qt::QueuedConnection);
    QDeadlineTimer deadline(20000);
    while (!bDone && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Hand the worker back from its own thread, so that it can be destroyed here.
    QThread* pMain = QThread::currentThread();
    QMetaObject::invokeMethod(
        &worker, [&] { worker.moveToThread(pMain); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return run;
}

CCfg searchCfg(const QStringList& listPaths, bool bContent)
{
    CCfg cfg;
    cfg.bFullContentIsSame = bContent;
    cfg.listFindPath = listPaths;
    return cfg;
}

// Takes the files searched, the groups found and the files in those groups, in the order in which
// the sentence names them.
QString summary(int iFiles, int iGroups, int iItems)
{
    return QStringLiteral("完成查找。在 %1 个文件中找到了 %2 个重复的文件组, 总共有 %3 个文件。")
        .arg(iFiles)
        .arg(iGroups)
        .arg(iItems);
}
} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sequenceAndSummary();
    void setsFoundBeforeTheGroups();
    void noDuplicates_data();
    void noDuplicates();
    void failingStoreStillEnds();
    void stopInEachStage_data();
    void stopInEachStage();
    void progressTexts_data();
    void progressTexts();

private:
    // A new folder for each test and each data row, so that no configuration or database file is
    // carried over.
    std::unique_ptr<WorkingDir> m_pDir;
};

void TestWorker::init()
{
    m_pDir = std::make_unique<WorkingDir>();
}

// QtTest calls this after a failed test too, so the folder does not outlive it.
void TestWorker::cleanup()
{
    m_pDir.reset();
}

void TestWorker::sequenceAndSummary()
{
    // 40 files: groups of 2, 3 and 2 copies, and 33 files of distinct sizes.
    const QString r = m_pDir->path() + "/tree";
    for (int i = 0; i < 33; ++i)
        write(QStringLiteral("%1/u/%2.txt").arg(r).arg(i, 2, 10, QChar('0')), bytes(100 + i, i));
    write(r + "/a1.txt", "aa");
    write(r + "/x/a2.txt", "aa");
    write(r + "/b1.txt", "bbb");
    write(r + "/b2.txt", "bbb");
    write(r + "/y/b3.txt", "bbb");
    write(r + "/c1.txt", "cccc");
    write(r + "/c2.txt", "cccc");
    FindWorker worker(searchCfg({r}, true), "./twinsift.db");
    worker.setRecordResults(true);
    const Run run = runWorker(worker);
    const QString strMd5a = QCryptographicHash::hash("aa", QCryptographicHash::Md5).toHex();
    const QString strMd5b = QCryptographicHash::hash("bbb", QCryptographicHash::Md5).toHex();
    const QString strMd5c = QCryptographicHash::hash("cccc", QCryptographicHash::Md5).toHex();
    const QStringList expected = {
        "init",
        "step:开始查找文件...",
        "step:开始比较文件元信息...",
        "step:开始比较文件内容...",
        "group:文件大小 : 2    文件类型 : txt    文件MD5 : " + strMd5a + "    ",
        "item:a1.txt",
        "item:a2.txt",
        "group:文件大小 : 3    文件类型 : txt    文件MD5 : " + strMd5b + "    ",
        "item:b1.txt",
        "item:b2.txt",
        "item:b3.txt",
        "group:文件大小 : 4    文件类型 : txt    文件MD5 : " + strMd5c + "    ",
        "item:c1.txt",
        "item:c2.txt",
        "step:" + summary(40, 3, 7),
        "fini",
    };
    QCOMPARE(run.listEvents, expected);
    QVERIFY(worker.lastError().isEmpty());
    QCOMPARE(run.listItems.first()->strFullMD5, strMd5a);
    QVERIFY(QFile::exists("twinsift.db")); // written in the working directory

    // The store keeps the groups as they were sent, each record with what the actions check.
    CLastResult last;
    QVERIFY(last.read("twinsift.db"));
    QCOMPARE(last.groupCount(), 3);
    QCOMPARE(last.fileCount(), 7);
    QVERIFY(last.contentCompared());
    QVERIFY(qAbs(last.finished().secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(last.groups().size(), 3);
    QCOMPARE(last.groups()[1].strTitle, expected[7].mid(6));
    int i = 0;
    for (const CLastResult::Group& group : last.groups()) {
        for (const CFileInfo* pRead : group.listFiles) {
            const CFileInfo* pSent = run.listItems.at(i++);
            QCOMPARE(pRead->fullPath(), pSent->fullPath());
            QCOMPARE(pRead->iFileSize, pSent->iFileSize);
            QCOMPARE(pRead->strFullMD5, pSent->strFullMD5);
            QVERIFY(pRead->id == pSent->id && pRead->id.isKnown());
            QVERIFY(pRead->folderId == pSent->folderId);
            QVERIFY(pRead->lastWrite == pSent->lastWrite && pRead->statusChange == pSent->statusChange);
            QCOMPARE(pRead->iLastWriteTime, pSent->iLastWriteTime);
            QCOMPARE(pRead->iCreationTime, pSent->iCreationTime);
        }
    }
    QCOMPARE(i, 7);
}

void TestWorker::noDuplicates_data()
{
    QTest::addColumn<bool>("content");
    QTest::newRow("with content") << true;
    QTest::newRow("without content") << false;
}

void TestWorker::noDuplicates()
{
    QFETCH(bool, content);
    const QString r = m_pDir->path() + "/tree";
    write(r + "/a.txt", "a");
    write(r + "/b.txt", "bb");
    FindWorker worker(searchCfg({r}, content), "./twinsift.db");
    QStringList expected = {"init", "step:开始查找文件...", "step:开始比较文件元信息..."};
    if (content)
        expected << "step:开始比较文件内容...";
    expected << "step:" + summary(2, 0, 0) << "fini";
    QCOMPARE(runWorker(worker).listEvents, expected);
}

void TestWorker::failingStoreStillEnds()
{
    const QString r = m_pDir->path() + "/tree";
    write(r + "/a.txt", "a");
    write(r + "/b.txt", "a");
    // Starve SQLite of memory so that the store's first statement fails.
    const sqlite3_int64 iOldLimit = sqlite3_hard_heap_limit64(-1);
    sqlite3_hard_heap_limit64(1);
    FindWorker worker(searchCfg({r}, true), "./twinsift.db");
    const Run run = runWorker(worker);
    sqlite3_hard_heap_limit64(iOldLimit);

    QCOMPARE(run.listEvents.first(), QString("init"));
    QCOMPARE(run.listEvents.last(), QString("fini"));
    QVERIFY(!worker.lastError().isEmpty());
    QVERIFY2(run.listEvents.at(run.listEvents.size() - 2).startsWith("step:查找失败"),
             qPrintable(run.listEvents.join('\n')));
    QVERIFY(run.listItems.isEmpty());
}

void TestWorker::setsFoundBeforeTheGroups()
{
    // A pair of small files (digested a batch at a time), of middling ones (digested by another
    // read) and of large ones (digested beside the comparison, for longer than it takes), and
    // two names of one file: each set is told as soon as it is compared, the middling and large
    // ones before their digests, and all of them before the first group; the names of one file
    // not at all. The groups are the same sets.
    const QString r = m_pDir->path() + "/found";
    const QByteArray middling = bytes(1 << 20, 3);
    const QByteArray large = bytes(17 << 20, 4);
    QVERIFY(write(r + "/s1.txt", "small") && write(r + "/x/s2.txt", "small"));
    QVERIFY(write(r + "/m1.bin", middling) && write(r + "/x/m2.bin", middling));
    QVERIFY(write(r + "/l1.bin", large) && write(r + "/x/l2.bin", large));
    QVERIFY(write(r + "/h1.dat", "one file, two names"));
    QCOMPARE(
        ::link(QFile::encodeName(r + "/h1.dat").constData(), QFile::encodeName(r + "/h2.dat").constData()),
        0);

    FindWorker worker(searchCfg({r}, true), QString());
    worker.setTellFound(true);
    QStringList listFound; // "names|digested|title"
    QString strOrder;      // 'f' a set found, 'g' a group, as they came
    QObject receiver;
    QObject::connect(&worker, &FindWorker::resultFound, &receiver,
                     [&](const QString& strTitle, const QList<CFileInfo>& listFiles, bool bDigested) {
                         QStringList listNames;
                         for (const CFileInfo& record : listFiles)
                             listNames << record.strFileName;
                         listFound << listNames.join(' ') + (bDigested ? "|digested|" : "|pending|") +
                                          strTitle;
                         strOrder += 'f';
                     });
    QObject::connect(&worker, &FindWorker::resultGroup, &receiver, [&] { strOrder += 'g'; });
    const Run run = runWorker(worker);
    listFound.sort();
    const QString strSmall = QCryptographicHash::hash("small", QCryptographicHash::Md5).toHex();
    QCOMPARE(listFound,
             (QStringList{
                 "l1.bin l2.bin|pending|文件大小 : 17825792    文件类型 : bin    文件MD5 : 正在计算……    ",
                 "m1.bin m2.bin|pending|文件大小 : 1048576    文件类型 : bin    文件MD5 : 正在计算……    ",
                 "s1.txt s2.txt|digested|文件大小 : 5    文件类型 : txt    文件MD5 : " + strSmall + "    "}));
    // Told on the search's threads, queued to this one: all of them came before the groups.
    QCOMPARE(strOrder, QString("fffggg"));
    QStringList listGroups;
    for (const QString& strEvent : run.listEvents) {
        if (strEvent.startsWith("item:"))
            listGroups << strEvent.mid(5);
    }
    QCOMPARE(listGroups, (QStringList{"s1.txt", "s2.txt", "m1.bin", "m2.bin", "l1.bin", "l2.bin"}));
}

void TestWorker::stopInEachStage_data()
{
    QTest::addColumn<QString>("stage"); // the stop is asked for as this stage's text goes out
    QTest::addColumn<QStringList>("events");
    const QString strWalk = "开始查找文件...", strMeta = "开始比较文件元信息...",
                  strContent = "开始比较文件内容...";
    // As a click right after the start does: before the walk lists its first folder.
    QTest::newRow("before the start") << QString() << QStringList{"init", "step:" + strWalk};
    QTest::newRow("walk") << strWalk << QStringList{"init", "step:" + strWalk};
    QTest::newRow("sort and cut") << strMeta << QStringList{"init", "step:" + strWalk, "step:" + strMeta};
    QTest::newRow("content") << strContent
                             << QStringList{"init", "step:" + strWalk, "step:" + strMeta,
                                            "step:" + strContent};
}

void TestWorker::stopInEachStage()
{
    QFETCH(QString, stage);
    QFETCH(QStringList, events);
    // The run ends at once, says so, sends no group and writes no store; the next worker
    // finds the groups.
    const QString r = m_pDir->path() + "/tree";
    write(r + "/a1.txt", "aa");
    write(r + "/a2.txt", "aa");
    const CCfg cfg = searchCfg({r}, true);
    FindWorker stopped(cfg, "./twinsift.db");
    if (stage.isEmpty())
        stopped.requestStop();
    connect(&stopped, &FindWorker::stepInfo, &stopped, [&stopped, stage](const QString& strInfo) {
        if (strInfo == stage)
            stopped.requestStop();
    });
    const Run run = runWorker(stopped);
    QCOMPARE(run.listEvents, events + QStringList({"step:查找已停止", "fini"}));
    QVERIFY(stopped.wasStopped());
    QCOMPARE(stopped.lastError(), QString("查找已停止"));
    QVERIFY(!QFile::exists("twinsift.db"));

    FindWorker next(cfg, "./twinsift.db");
    const Run again = runWorker(next);
    QVERIFY(!next.wasStopped());
    QCOMPARE(again.listEvents.last(), QString("fini"));
    QCOMPARE(again.listEvents[again.listEvents.size() - 2], "step:" + summary(2, 1, 2));
    QVERIFY(QFile::exists("twinsift.db"));
}

// The stage is passed as an int because QFETCH needs a type known to Qt's meta-type system.
void TestWorker::progressTexts_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << int(CSearchProgress::Idle) << QString();
    QTest::newRow("walk") << int(CSearchProgress::Walking)
                          << QString("正在查找文件：已找到 3 个目录，120 个文件");
    QTest::newRow("sort and cut") << int(CSearchProgress::Grouping)
                                  << QString("正在比较文件元信息：120 个文件");
    // A quarter of the work (bytes read, and the digest pass of large files) is a quarter of
    // the bytes shown.
    QTest::newRow("content") << int(CSearchProgress::Comparing)
                             << QString("正在比较文件内容：1 / 2 组，2 / 5 个文件，512 B / 2.0 KB（25%）");
    QTest::newRow("done") << int(CSearchProgress::Done) << QString();
}

// All figures are set before the stage is chosen, so each text must pick what belongs to its
// stage, and the idle and done stages must show nothing although figures are there.
void TestWorker::progressTexts()
{
    QFETCH(int, stage);
    QFETCH(QString, text);
    CSearchProgress progress;
    progress.walked(3, 120);
    // Two groups with five files, 2048 bytes to show and 4096 units of work. After 1024 units the
    // share is 1024 / 4096 = 25%, and 25% of 2048 gives the 512 B in the text.
    progress.startComparing(2, 5, 2048, 4096);
    progress.addWork(1024);
    // One group of two files is finished, which gives "1 / 2" groups and "2 / 5" files.
    progress.groupDone(2);
    progress.setStage(CSearchProgress::Stage(stage));
    QCOMPARE(progress.text(), text);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
