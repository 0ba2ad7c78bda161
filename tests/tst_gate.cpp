// The gate every removing or replacing step passes, tried as an attacker would: files that
// differ where the search did not compare content, writes through a shared mapping that leave
// the times alone, two running copies acting at once, an edit during a cross-disk move,
// protected folders reached another way, a folder swapped for a link while emptied folders go,
// and a link under a move target.

#include "EngineSearch.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "actions/CFileOps.h"
#include "record/CFileStat.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
// A search by size only: files of one size are a group whatever their bytes.
CCfg bySize(const QString& strFolder)
{
    CCfg cfg;
    cfg.bFileTypeIsSame = cfg.bFullContentIsSame = false;
    cfg.bFileSizeIsSame = true;
    cfg.listFindPath = {strFolder};
    return cfg;
}

CFileOpResult::Reason onlyResult(const CActionReport& report)
{
    return report.entries().size() == 1 ? report.entries().first().result.reason : CFileOpResult::Error;
}

// A file mapped for writing; its first write stamps the times, later ones to the same dirty
// page do not.
class SharedMapping
{
public:
    explicit SharedMapping(const QString& strPath)
    {
        m_iFd = ::open(QFile::encodeName(strPath).constData(), O_RDWR);
        if (m_iFd >= 0)
            m_pData = static_cast<char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, m_iFd, 0));
    }
    ~SharedMapping()
    {
        if (m_pData && m_pData != MAP_FAILED)
            ::munmap(m_pData, 4096);
        if (m_iFd >= 0)
            ::close(m_iFd);
    }
    bool ok() const { return m_pData && m_pData != MAP_FAILED; }
    void poke(char c) { m_pData[0] = c; }

private:
    int m_iFd = -1;
    char* m_pData = nullptr;
};

// The times the gate compares, as one text.
QString timesOf(const QString& strPath)
{
    const CFileStat st = CFileStat::of(strPath, false);
    return QStringLiteral("%1.%2 %3.%4")
        .arg(st.lastWrite.iSecs)
        .arg(st.lastWrite.iNsecs)
        .arg(st.statusChange.iSecs)
        .arg(st.statusChange.iNsecs);
}

// Writes through the mapping into its page dirtied before, as a program with the file mapped
// would; false when the kernel wrote the page back in between and the times moved.
bool writeUnseen(SharedMapping& mapping, const QString& strPath, char c)
{
    const QString strTimes = timesOf(strPath);
    mapping.poke(c);
    return timesOf(strPath) == strTimes;
}

const char* const kSecondCopy = "--act-as-another-copy";

// One running copy of the program, in a process of its own: searches the tree, and deletes the
// files outside the folder it keeps once the start file appears (looked for without sleeping,
// so that both copies begin within microseconds and walk the pairs side by side); says how
// many it deleted.
int actAsAnotherCopy(const QString& strTree, const QString& strKeep, const QString& strStart)
{
    Search search(strTree);
    CActionPlan plan(CFileAction::Delete);
    search.addTicked(plan, [&](int, int, const CFileInfo* pFileInfo) {
        return !pFileInfo->strFilePath.endsWith(QLatin1Char('/') + strKeep);
    });
    plan.build();
    CActionRunner runner(plan);
    std::cout << "ready " << plan.steps().size() << std::endl;
    const QByteArray start = QFile::encodeName(strStart);
    while (::access(start.constData(), F_OK) != 0)
        sched_yield();
    runner.run();
    std::cout << "deleted " << runner.report().doneCount() << std::endl;
    return 0;
}
} // namespace

class TestGate : public QObject
{
    Q_OBJECT

private slots:
    void bytesComparedWhereContentWasNot_data();
    void bytesComparedWhereContentWasNot();
    void writesThroughAMappingLeaveTimesAlone_data();
    void writesThroughAMappingLeaveTimesAlone();
    void everyDeleteComparesWhenAsked_data();
    void everyDeleteComparesWhenAsked();
    void cacheRecordsOnlySettledFiles();
    void twoRunningCopiesNeverRemoveBothCopies();
    void largeDeleteOnTwoThreads();
    void crossDiskMoveWhileTheSourceIsWritten_data();
    void crossDiskMoveWhileTheSourceIsWritten();
    void protectionByIdentity_data();
    void protectionByIdentity();
    void emptiedFoldersUnderAParentSwap();
    void moveStructureNeverWritesThroughALink();
};

void TestGate::bytesComparedWhereContentWasNot_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("same");
    QTest::addColumn<int>("expected");
    for (const auto& [pName, kind] :
         {std::pair{"hard link", CFileAction::HardLink}, {"delete", CFileAction::Delete}}) {
        QTest::addRow("%s, other bytes", pName) << int(kind) << false << int(CFileOpResult::Differs);
        QTest::addRow("%s, same bytes", pName) << int(kind) << true << int(CFileOpResult::Done);
    }
}

void TestGate::bytesComparedWhereContentWasNot()
{
    // Content unticked: two files of one size are a group. Each step compares the bytes of the
    // file and of the copy it keeps before anything changes.
    QFETCH(int, kind);
    QFETCH(bool, same);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QByteArray a = bytes(20000, 1);
    const QByteArray b = same ? a : bytes(20000, 2);
    QVERIFY(write(dir.filePath("a.txt"), a) && write(dir.filePath("b.txt"), b));
    Search search(bySize(dir.path()));
    QCOMPARE(search.groupCount(), 1);
    CActionPlan plan{CFileAction::Kind(kind)};
    search.addWhere(plan, "b.txt");
    plan.build();
    QCOMPARE(int(onlyResult(runPlan(plan))), expected);
    QCOMPARE(readFile(dir.filePath("a.txt")), a);
    if (expected != int(CFileOpResult::Done)) {
        QCOMPARE(readFile(dir.filePath("b.txt")), b);
        QCOMPARE(CFileStat::of(dir.filePath("a.txt")).iLinks, qint64(1));
    }
}

void TestGate::writesThroughAMappingLeaveTimesAlone_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("delete") << int(CFileAction::Delete);
    QTest::newRow("hard link") << int(CFileAction::HardLink);
}

void TestGate::writesThroughAMappingLeaveTimesAlone()
{
    // The kept copy is written through a shared mapping after the search, into a page dirtied
    // before it: its times do not move. Its bytes were read within the writeback window of its
    // last write, so they are compared again, and its twin stays.
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QByteArray content = bytes(8192, 3);
    QVERIFY(write(dir.filePath("a.bin"), content) && write(dir.filePath("b.bin"), content));
    SharedMapping mapping(dir.filePath("a.bin"));
    QVERIFY(mapping.ok());
    mapping.poke(content.at(0)); // dirties the page: the times are stamped now
    Search search(dir.path());
    QCOMPARE(search.groupCount(), 1);
    if (!writeUnseen(mapping, dir.filePath("a.bin"), char(content.at(0) ^ 0x55)))
        QSKIP("the page was written back between the two writes; the fixture needs it dirty");

    CActionPlan plan{CFileAction::Kind(kind)};
    search.addWhere(plan, "b.bin");
    plan.build();
    QCOMPARE(int(onlyResult(runPlan(plan))), int(CFileOpResult::Differs));
    QCOMPARE(readFile(dir.filePath("b.bin")), content);
    QCOMPARE(CFileStat::of(dir.filePath("b.bin")).iLinks, qint64(1));
}

void TestGate::everyDeleteComparesWhenAsked_data()
{
    QTest::addColumn<bool>("compareAll");
    QTest::newRow("asked") << true;
    QTest::newRow("not asked") << false;
}

void TestGate::everyDeleteComparesWhenAsked()
{
    // Records that look settled (read long after their last write), and a kept copy changed
    // unseen all the same: only "compare every file" catches that.
    QFETCH(bool, compareAll);
    QTemporaryDir dir;
    const QByteArray content = bytes(8192, 6);
    QVERIFY(write(dir.filePath("a.bin"), content) && write(dir.filePath("b.bin"), content));
    SharedMapping mapping(dir.filePath("a.bin"));
    QVERIFY(mapping.ok());
    mapping.poke(content.at(0));
    Search search(dir.path());
    QCOMPARE(search.groupCount(), 1);
    for (CFileInfo* pFileInfo : search.group(0))
        pFileInfo->iReadAt = quint32(pFileInfo->statusChange.iSecs + 3600);
    if (!writeUnseen(mapping, dir.filePath("a.bin"), char(content.at(0) ^ 0x55)))
        QSKIP("the page was written back between the two writes; the fixture needs it dirty");
    CActionPlan plan(CFileAction::Delete);
    plan.setCompareBytes(compareAll);
    plan.setWritebackSecs(60);
    search.addWhere(plan, "b.bin");
    plan.build();
    QCOMPARE(int(onlyResult(runPlan(plan))), int(compareAll ? CFileOpResult::Differs : CFileOpResult::Done));
    QCOMPARE(QFile::exists(dir.filePath("b.bin")), compareAll);
}

void TestGate::cacheRecordsOnlySettledFiles()
{
    // A file written a second before the search may still change unseen: the cache must not
    // take it, or every later search with the cache would group it with its former twin.
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    const QString strCache = dir.filePath("digests.db");
    const QByteArray content = bytes(8192, 4);
    QVERIFY(write(strTree + "/a.bin", content) && write(strTree + "/b.bin", content));
    SharedMapping mapping(strTree + "/a.bin");
    QVERIFY(mapping.ok());
    mapping.poke(content.at(0));
    QTest::qSleep(1100); // older than a second, yet within the program's writeback window
    const auto searchWithCache = [&] {
        CCfg cfg;
        cfg.bFileSizeIsSame = cfg.bFullContentIsSame = true;
        cfg.listFindPath = {strTree};
        CFileCache cache;
        cache.setDigestCacheFile(strCache); // the program's own window
        cache.open();
        cache.find(cfg);
        return int(cache.finalGroups().groups().size());
    };
    QCOMPARE(searchWithCache(), 1);
    if (!writeUnseen(mapping, strTree + "/a.bin", char(content.at(0) ^ 0x55)))
        QSKIP("the page was written back between the two writes; the fixture needs it dirty");
    QCOMPARE(searchWithCache(), 0);
}

void TestGate::twoRunningCopiesNeverRemoveBothCopies()
{
    // Pairs a/fN and b/fN; one copy of the program keeps a/, the other b/, and both delete at
    // the same moment. However their steps interleave, every pair keeps a copy.
    const int kPairs = 3000;
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    QVERIFY(QDir().mkpath(strTree + "/a") && QDir().mkpath(strTree + "/b"));
    for (int i = 0; i < kPairs; ++i) {
        const QByteArray content = "pair " + QByteArray::number(i);
        QVERIFY(write(QStringLiteral("%1/a/f%2").arg(strTree).arg(i), content));
        QVERIFY(write(QStringLiteral("%1/b/f%2").arg(strTree).arg(i), content));
    }
    QProcess copies[2];
    const QStringList listKeep{"a", "b"};
    const QString strStart = dir.filePath("start");
    for (int i = 0; i < 2; ++i) {
        copies[i].start(QCoreApplication::applicationFilePath(),
                        {kSecondCopy, strTree, listKeep[i], strStart});
        QVERIFY(copies[i].waitForStarted());
    }
    for (QProcess& copy : copies) {
        QTRY_VERIFY_WITH_TIMEOUT(copy.canReadLine() || (copy.waitForReadyRead(100) && copy.canReadLine()),
                                 120000);
        QCOMPARE(copy.readLine().trimmed(), "ready " + QByteArray::number(kPairs));
    }
    QVERIFY(write(strStart, "go"));
    int iDeleted = 0;
    for (QProcess& copy : copies) {
        QVERIFY(copy.waitForFinished(120000));
        QCOMPARE(copy.exitCode(), 0);
        const QByteArray line = copy.readAllStandardOutput().trimmed();
        QVERIFY2(line.startsWith("deleted "), line.constData());
        iDeleted += line.mid(8).toInt();
    }
    int iLost = 0;
    for (int i = 0; i < kPairs; ++i) {
        if (!QFile::exists(QStringLiteral("%1/a/f%2").arg(strTree).arg(i)) &&
            !QFile::exists(QStringLiteral("%1/b/f%2").arg(strTree).arg(i)))
            ++iLost;
    }
    qInfo("%d of %d pairs deleted, %d lost both copies", iDeleted, kPairs, iLost);
    QCOMPARE(iLost, 0);
    QVERIFY(iDeleted > 0);
    QVERIFY(iDeleted <= kPairs);
}

void TestGate::largeDeleteOnTwoThreads()
{
    // Enough files for a delete to be split between two threads, whole groups to each: every
    // group keeps its unticked file, files that differ from it stay, and the report lists the
    // files in the plan's order with the space of those deleted.
    const int kGroups = 400;
    QTemporaryDir dir;
    for (int g = 0; g < kGroups; ++g) {
        const QByteArray content = "group " + QByteArray::number(100000 + g);
        for (int c = 0; c < 3; ++c) {
            QByteArray copy = content;
            if (g % 10 == 0 && c == 2)
                copy[0] = 'G'; // one size, other bytes: compared, and kept
            QVERIFY(write(QStringLiteral("%1/g%2/c%3").arg(dir.path()).arg(g).arg(c), copy));
        }
    }
    Search search(bySize(dir.path()));
    CActionPlan plan(CFileAction::Delete);
    search.addTicked(plan,
                     [](int, int, const CFileInfo* pFileInfo) { return pFileInfo->strFileName != "c0"; });
    plan.build();
    QVERIFY(plan.steps().size() >= 512);
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.entries().size(), plan.steps().size());
    qint64 iFreed = 0;
    for (int i = 0; i < plan.steps().size(); ++i) {
        const CFileInfo* pFileInfo = plan.steps()[i].pFileInfo;
        const CActionReport::Entry& entry = report.entries()[i];
        QCOMPARE(entry.strPath, pFileInfo->fullPath());
        const bool bDiffers = pFileInfo->strFilePath.endsWith("0") && pFileInfo->strFileName == "c2";
        QCOMPARE(int(entry.result.reason), int(bDiffers ? CFileOpResult::Differs : CFileOpResult::Done));
        QCOMPARE(QFile::exists(pFileInfo->fullPath()), bDiffers);
        iFreed += bDiffers ? 0 : pFileInfo->iFileSize;
    }
    QCOMPARE(report.freedBytes(), iFreed);
    for (int g = 0; g < kGroups; ++g)
        QVERIFY(QFile::exists(QStringLiteral("%1/g%2/c0").arg(dir.path()).arg(g)));
}

void TestGate::crossDiskMoveWhileTheSourceIsWritten_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("an edit saved during the copy") << true;
    QTest::newRow("left alone") << false;
}

void TestGate::crossDiskMoveWhileTheSourceIsWritten()
{
    // The source is written while it is copied to another disk: the copy goes, the source
    // with the edit stays.
    QFETCH(bool, edit);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/twinsift-gate-XXXXXX"));
    if (!other.isValid() || CFileStat::of(other.path()).id.iDevice == CFileStat::of(dir.path()).id.iDevice)
        QSKIP("no second file system at /dev/shm");
    const QString strSource = dir.filePath("film.mkv");
    const QString strTarget = other.filePath("film.mkv");
    const QByteArray content = bytes(3 << 20, 5);
    QVERIFY(write(strSource, content));
    bool bEdited = false;
    const CFileOpResult result = CFileOps::move(strSource, strTarget, [&](qint64) {
        if (!edit || bEdited)
            return;
        QFile file(strSource);
        bEdited = file.open(QIODevice::Append) && file.write("edit") == 4;
    });
    if (!edit) {
        QVERIFY(result.isDone());
        QCOMPARE(readFile(strTarget), content);
        QVERIFY(!QFile::exists(strSource));
        return;
    }
    QVERIFY(bEdited);
    QCOMPARE(int(result.reason), int(CFileOpResult::Changed));
    QCOMPARE(readFile(strSource), content + "edit");
    QVERIFY(!QFile::exists(strTarget));
    QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestGate::protectionByIdentity_data()
{
    QTest::addColumn<QString>("way"); // how the protected folder is listed
    QTest::newRow("through a link") << "link";
    QTest::newRow("through a bind mount") << "bind";
}

void TestGate::protectionByIdentity()
{
    // The search reaches master/ by its real path; the user protected it under another one.
    QFETCH(QString, way);
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    for (int i = 0; i < 3; ++i) {
        const QByteArray content = "master " + QByteArray::number(i);
        QVERIFY(write(QStringLiteral("%1/master/f%2").arg(strTree).arg(i), content));
        QVERIFY(write(QStringLiteral("%1/copy/f%2").arg(strTree).arg(i), content));
    }
    QString strProtected;
    std::unique_ptr<Mount> pMount;
    if (way == "link") {
        strProtected = dir.filePath("link-to-master");
        QVERIFY(QFile::link(strTree + "/master", strProtected));
    } else {
        strProtected = dir.filePath("bound");
        pMount = std::make_unique<Mount>(Mount::bind(strTree + "/master"), strProtected);
        if (!pMount->ok())
            QSKIP("bind mounts need root");
    }
    Search search(strTree);
    QCOMPARE(search.groupCount(), 3);
    CActionPlan plan(CFileAction::Delete);
    plan.setProtectedFolders(CProtectedFolders({strProtected}));
    plan.setRemoveEmptied({strTree});
    search.addWhere(plan, "/master/");
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.doneCount(), 0);
    for (const CActionReport::Entry& entry : report.entries())
        QCOMPARE(int(entry.result.reason), int(CFileOpResult::Protected));
    QCOMPARE(QDir(strTree + "/master").entryList(QDir::Files).size(), 3);
}

void TestGate::emptiedFoldersUnderAParentSwap()
{
    // The files go through their proven folders; then sub/ is swapped for a link to a folder
    // never searched that has folders of the same names. Only the folders the action emptied
    // may go, and the other ones stay.
    const int kFolders = 12;
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    const QString strElsewhere = dir.filePath("elsewhere");
    for (int i = 0; i < kFolders; ++i) {
        const QByteArray content = "file " + QByteArray::number(i);
        QVERIFY(write(QStringLiteral("%1/sub/d%2/f").arg(strTree).arg(i), content));
        QVERIFY(write(QStringLiteral("%1/keep/f%2").arg(strTree).arg(i), content));
        QVERIFY(QDir().mkpath(QStringLiteral("%1/d%2").arg(strElsewhere).arg(i)));
    }
    Search search(strTree);
    CActionPlan plan(CFileAction::Delete);
    plan.setRemoveEmptied({strTree});
    search.addWhere(plan, "/sub/");
    plan.build();
    CActionRunner runner(plan);
    runner.actOnFiles();
    QCOMPARE(runner.report().doneCount(), kFolders);
    QCOMPARE(::rename(QFile::encodeName(strTree + "/sub").constData(),
                      QFile::encodeName(strTree + "/sub-moved").constData()),
             0);
    QVERIFY(QFile::link(strElsewhere, strTree + "/sub"));
    runner.removeEmptiedFolders();
    QCOMPARE(QDir(strElsewhere).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), kFolders);
    // The folders the action emptied are the ones that went, wherever they are now.
    QCOMPARE(QDir(strTree + "/sub-moved").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(runner.report().removedFolders().size(), kFolders);
}

void TestGate::moveStructureNeverWritesThroughALink()
{
    // The move keeps the folders below the searched one; the target holds a link of the first
    // folder's name, leading elsewhere. That is a clash, never a way in.
    QTemporaryDir dir;
    const QString strTree = dir.filePath("photos");
    QVERIFY(write(strTree + "/2024/a.jpg", "picture") && write(strTree + "/keep/a.jpg", "picture"));
    QVERIFY(QDir().mkpath(dir.filePath("target")) && QDir().mkpath(dir.filePath("elsewhere")));
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("target/photos")));
    Search search(strTree);
    CActionPlan plan(CFileAction::Move, dir.filePath("target"));
    plan.setStructureRoots({strTree});
    search.addWhere(plan, "/2024/");
    plan.build();
    QCOMPARE(int(onlyResult(runPlan(plan))), int(CFileOpResult::TargetExists));
    QCOMPARE(QDir(dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(QFile::exists(strTree + "/2024/a.jpg"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kSecondCopy) == 0)
        return actAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4]));
    TestGate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gate.moc"
