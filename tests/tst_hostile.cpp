// Hostile trees: files swapped after the walk, pseudo file systems, folders that cannot be
// walked, paths too long to name, contents made to share an MD5. Nothing hangs, nothing is read
// that is not the recorded file, every skip is reported with its reason, and no two contents
// are taken for one.

#include "EngineSearch.h"
#include "TestFiles.h"
#include "actions/CActionPlan.h"
#include "actions/CActionRunner.h"
#include "base/CPath.h"
#include "content/CFileHash.h"
#include "search/CFileCache.h"
#include "search/FindWorker.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
QStringList names(const QList<CFileInfo*>& list)
{
    QStringList listNames;
    for (const CFileInfo* p : list)
        listNames.append(p->strFileName);
    return listNames;
}

QStringList skippedPaths(const CFileCache& cache)
{
    QStringList list;
    for (const CSkippedPath& skipped : cache.skipped())
        list.append(skipped.strPath + " | " + skipped.strReason);
    return list;
}
} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void swappedAfterTheWalk_data();
    void swappedAfterTheWalk();
    void pseudoFileSystemsAreNotWalked();
    void foldersThatCannotBeWalked();
    void pathTooLongIsReported();
    void namesThatAreNotUtf8();
    void contentsOfOneMd5StayApart_data();
    void contentsOfOneMd5StayApart();
};

void TestHostile::swappedAfterTheWalk_data()
{
    QTest::addColumn<QString>("swap"); // what b.txt becomes after the walk
    // With room for two open files the three are a crowd: read one at a time first, unchecked,
    // and checked only when opened again to be compared.
    QTest::addColumn<int>("maxOpen");
    const QList<std::pair<const char*, const char*>> swaps = {{"a FIFO", "fifo"},
                                                              {"a link to /dev/zero", "zero"},
                                                              {"a longer file", "grown"},
                                                              {"another file of the same size", "replaced"}};
    for (const auto& [pTitle, pSwap] : swaps) {
        QTest::addRow("%s", pTitle) << pSwap << COpenFiles::kMaxFiles;
        QTest::addRow("%s, in a crowd", pTitle) << pSwap << 2;
    }
}

void TestHostile::swappedAfterTheWalk()
{
    QFETCH(QString, swap);
    QFETCH(int, maxOpen);
    QTemporaryDir dir;
    const QString r = dir.path();
    for (const char* pName : {"a.txt", "b.txt", "c.txt"})
        write(r + "/" + pName, "same content");
    CFileCache cache;
    CCfg cfg;
    cfg.bFullContentIsSame = false; // the walk and the candidate group only
    cfg.listFindPath = {r};
    cache.open();
    cache.find(cfg);
    QCOMPARE(cache.finalGroups().groups().size(), 1);
    const QList<CFileInfo*>& group = *cache.finalGroups().groups().first();

    const QByteArray b = QFile::encodeName(r + "/b.txt");
    // Another file put in its place as an editor saves: written beside, then renamed over it.
    if (swap != "replaced")
        QVERIFY(QFile::remove(r + "/b.txt"));
    if (swap == "fifo")
        QCOMPARE(::mkfifo(b.constData(), 0600), 0);
    else if (swap == "zero")
        QCOMPARE(::symlink("/dev/zero", b.constData()), 0);
    else if (swap == "grown")
        write(r + "/b.txt", "same content and more");
    else
        QVERIFY(write(r + "/b.txt.new", "same content") &&
                ::rename((b + ".new").constData(), b.constData()) == 0);

    // Compared as the content stage does: b is dropped and reported, a and c still match.
    CFileHash hash(maxOpen);
    hash.compute(group);
    QCOMPARE(names(hash.files()), (QStringList{"a.txt", "c.txt"}));
    QCOMPARE(names(hash.unreadable()), QStringList{"b.txt"});
}

void TestHostile::pseudoFileSystemsAreNotWalked()
{
    // /proc listed, and a link into it from an ordinary tree: neither walked nor read.
    QTemporaryDir dir;
    write(dir.filePath("tree/a.txt"), "x");
    QVERIFY(QFile::link("/proc/self/status", dir.filePath("tree/status")));
    CFileCache cache;
    CCfg cfg;
    cfg.listFindPath = {"/proc", dir.filePath("tree")};
    cache.open();
    cache.find(cfg);
    QCOMPARE(cache.fileCount(), 1);
    QCOMPARE(cache.foldersWalked(), 1);
    QCOMPARE(skippedPaths(cache), (QStringList{"/proc | 系统的伪文件系统，不查找",
                                               dir.filePath("tree/status") + " | 系统的伪文件系统，不查找"}));
}

void TestHostile::foldersThatCannotBeWalked()
{
    // Folders that do not exist or are files: each skipped with its reason; a search that could
    // walk none of its folders fails, and twinsift-search says which and why.
    WorkingDir work;
    write(work.filePath("file.txt"), "x");
    CCfg cfg;
    cfg.listFindPath = {work.filePath("missing"), work.filePath("file.txt")};
    FindWorker worker(cfg, "./twinsift.db");
    QStringList listSteps;
    connect(&worker, &FindWorker::stepInfo, [&listSteps](const QString& s) { listSteps.append(s); });
    worker.doWork();
    QCOMPARE(worker.lastError(), QString("查找失败：没有一个目录可以查找。 跳过 2 个无法读取的目录或文件。"));
    QCOMPARE(listSteps.last(), worker.lastError());
    QCOMPARE(worker.skipped().size(), 2);
    QCOMPARE(worker.skipped()[0].strPath, work.filePath("missing"));
    QCOMPARE(worker.skipped()[0].strReason, QString("文件已不存在"));
    QCOMPARE(worker.skipped()[1].strReason, QString("不是目录"));

    // No folder at all: nothing to search is no finished search either.
    FindWorker unset(CCfg(), "./twinsift.db");
    unset.doWork();
    QCOMPARE(unset.lastError(), QString("查找失败：没有要查找的目录。"));
}

void TestHostile::pathTooLongIsReported()
{
    // A folder whose path is longer than the system can name is reported, not silently missed.
    QTemporaryDir dir;
    const QString strOld = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QByteArray part(200, 'd');
    int iDepth = 0;
    for (; dir.path().size() + iDepth * (part.size() + 1) < 4200; ++iDepth) {
        QCOMPARE(::mkdir(part.constData(), 0700), 0);
        QCOMPARE(::chdir(part.constData()), 0);
    }
    write("a.txt", "deep");
    write("b.txt", "deep");
    QDir::setCurrent(strOld);

    CFileCache cache;
    CCfg cfg;
    cfg.listFindPath = {dir.path()};
    cache.open();
    cache.find(cfg);
    QCOMPARE(cache.skipped().size(), 1);
    QVERIFY(cache.skipped().first().strReason.contains("路径太长"));
    QVERIFY(cache.skipped().first().strPath.size() > 4000);
}

void TestHostile::namesThatAreNotUtf8()
{
    // Two names that differ only in invalid bytes, and a folder whose name is not UTF-8: every
    // file found, none merged with another, each acted on by its real name.
    QTemporaryDir dir;
    const QByteArray r = QFile::encodeName(dir.path());
    auto put = [](const QByteArray& path, const QByteArray& data) {
        FILE* pFile = std::fopen(path.constData(), "wb");
        QVERIFY(pFile);
        std::fwrite(data.constData(), 1, size_t(data.size()), pFile);
        std::fclose(pFile);
    };
    QCOMPARE(::mkdir((r + "/sub\xff").constData(), 0700), 0);
    put(r + "/\xff\xfe.txt", "same");
    put(r + "/\xfe\xff.txt", "same");
    put(r + "/sub\xff/a.txt", "same");
    put(r + "/sub\xff/b.txt", "other");
    put(r + "/ok.txt", "other");

    CFileCache cache;
    CCfg cfg; // size, type and content
    cfg.listFindPath = {dir.path()};
    cache.open();
    cache.find(cfg);
    QCOMPARE(cache.fileCount(), 5);
    QCOMPARE(cache.skipped().size(), 0);
    QCOMPARE(cache.finalGroups().groups().size(), 2);
    QSet<QByteArray> setPaths;
    for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        for (CFileInfo* pFileInfo : *pGroup)
            setPaths.insert(CPath::native(pFileInfo->fullPath()));
    }
    QCOMPARE(setPaths, (QSet<QByteArray>{r + "/\xff\xfe.txt", r + "/\xfe\xff.txt", r + "/sub\xff/a.txt",
                                         r + "/sub\xff/b.txt", r + "/ok.txt"}));

    // By name and size the two odd names are two names, not one.
    CFileCache byName;
    CCfg cfgName;
    cfgName.bFullContentIsSame = cfgName.bFileTypeIsSame = false;
    cfgName.bFileNameIsSame = true;
    cfgName.listFindPath = {dir.path()};
    byName.open();
    byName.find(cfgName);
    QCOMPARE(byName.finalGroups().groups().size(), 0);

    // Deleting one removes that file and no other.
    CActionPlan plan(CFileAction::Delete);
    for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        QList<CActionPlan::Member> listMembers;
        for (CFileInfo* pFileInfo : *pGroup)
            listMembers.append({pFileInfo, CPath::native(pFileInfo->strFileName) == "\xff\xfe.txt"});
        plan.addGroup(listMembers);
    }
    plan.build();
    CActionRunner runner(plan);
    runner.run();
    QCOMPARE(runner.report().doneCount(), 1);
    QVERIFY(::access((r + "/\xff\xfe.txt").constData(), F_OK) != 0);
    QVERIFY(::access((r + "/\xfe\xff.txt").constData(), F_OK) == 0);
}

namespace {
// Two 128-byte blocks that differ in six bytes and share an MD5 (a published collision; making
// such pairs takes seconds). MD5 goes on from the same state after them, so any common tail
// keeps the two colliding.
QByteArray collidingBlock(int iWhich)
{
    const char* pHex[] = {
        "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e48883"
        "2571415a085125e8f7cdc99fd91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd"
        "02396306d248cda0e99f33420f577ee8ce54b67080a80d1ec69821bcb6a8839396f9652b6ff72a70",
        "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e48883"
        "25f1415a085125e8f7cdc99fd91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd"
        "02396306d248cda0e99f33420f577ee8ce54b67080280d1ec69821bcb6a8839396f965ab6ff72a70"};
    return QByteArray::fromHex(pHex[iWhich]);
}
} // namespace

void TestHostile::contentsOfOneMd5StayApart_data()
{
    // The tail's size picks the way the bytes are read and digested: whole in one block and
    // digested a batch at a time, read again for the digest beside other groups', or digested as
    // they are compared (a large file).
    QTest::addColumn<int>("tail");
    QTest::addRow("one block") << 0;
    QTest::addRow("several blocks") << (1 << 20);
    QTest::addRow("large") << (17 << 20);
}

void TestHostile::contentsOfOneMd5StayApart()
{
    QFETCH(int, tail);
    QTemporaryDir dir;
    const QString r = dir.path();
    const QByteArray tailBytes(tail, 'x');
    QVERIFY(write(r + "/a1", collidingBlock(0) + tailBytes) &&
            write(r + "/a2", collidingBlock(0) + tailBytes));
    QVERIFY(write(r + "/b1", collidingBlock(1) + tailBytes) &&
            write(r + "/b2", collidingBlock(1) + tailBytes));
    QCOMPARE(QCryptographicHash::hash(collidingBlock(0) + tailBytes, QCryptographicHash::Md5),
             QCryptographicHash::hash(collidingBlock(1) + tailBytes, QCryptographicHash::Md5));

    // Two groups, one per content: taken for one, keeping a1 would let a2, b1 and b2 go, and
    // b's content with them.
    Search search(r);
    QCOMPARE(search.groupCount(), 2);
    QStringList listGroups = {names(search.group(0)).join(' '), names(search.group(1)).join(' ')};
    listGroups.sort();
    QCOMPARE(listGroups, (QStringList{"a1 a2", "b1 b2"}));

    // Every file but a1 ticked: a2 goes, and b's group, all ticked, keeps its last copy. The
    // files are taken as settled when read (as they are on a disk not written in the last
    // minute), so that the deletion rests on the search's comparison alone.
    CActionPlan plan(CFileAction::Delete);
    plan.setWritebackSecs(-10);
    search.addTicked(plan, [](int, int, const CFileInfo* p) { return p->strFileName != "a1"; });
    plan.build();
    runPlan(plan);
    QVERIFY(QFile::exists(r + "/a1") && !QFile::exists(r + "/a2"));
    QVERIFY(QFile::exists(r + "/b1") || QFile::exists(r + "/b2"));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
