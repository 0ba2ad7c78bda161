// Space freed without removing a name, on file systems made for the test: hard links on ext4,
// and blocks shared through the kernel (FIDEDUPERANGE) on xfs with reflink and on btrfs.
// Needs root (mount -o loop) and mkfs.ext4, mkfs.xfs and mkfs.btrfs; skips, saying which is
// missing, elsewhere.

#include "EngineSearch.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "actions/CActionPlan.h"
#include "actions/CActionRunner.h"
#include "actions/CDataSharing.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "record/CFolderHandle.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
constexpr int kSize = 1 << 20;

qint64 unshared(const QString& strPath)
{
    const int iFd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    const qint64 iBytes = iFd < 0 ? -2 : CDataSharing::unsharedBytes(iFd);
    if (iFd >= 0)
        ::close(iFd);
    return iBytes;
}

// The reason of the report's entry for a file name.
int reasonOf(const CActionReport& report, const QString& strName)
{
    for (const CActionReport::Entry& entry : report.entries()) {
        if (entry.strPath.endsWith(QLatin1Char('/') + strName))
            return int(entry.result.reason);
    }
    return -1;
}

// Ticks every file of the search whose name starts with "t".
void tickT(Search& search, CActionPlan& plan)
{
    search.addTicked(plan, [](int, int, CFileInfo* pFile) { return pFile->strFileName.startsWith('t'); });
}
} // namespace

class TestSharing : public QObject
{
    Q_OBJECT

private slots:
    void hardLinks();
    void sharedCopies_data();
    void sharedCopies();
    void sharedCopyNeedsTheFileSystem();

private:
    QTemporaryDir m_dir;
};

void TestSharing::hardLinks()
{
    const QString strRoot = m_dir.path() + "/ext4";
    LoopMount disk("ext4", strRoot);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString r = strRoot + "/tree";
    const QByteArray data = bytes(kSize, 1);
    // keep.bin is left as it is; t1 and t2 become its names. t3 is changed after the search;
    // t4 lies on another file system mounted inside the tree.
    for (const char* pName : {"keep.bin", "t1.bin", "t2.bin", "t3.bin"})
        QVERIFY(write(r + "/" + pName, data));
    QVERIFY(::chmod(QFile::encodeName(r + "/keep.bin").constData(), 0640) == 0);
    QVERIFY(::chmod(QFile::encodeName(r + "/t1.bin").constData(), 0600) == 0);
    QVERIFY(setTimes(r + "/keep.bin", 1500000000, 1500000000));
    Mount other(Mount::tmpfs("8m"), r + "/other");
    QVERIFY(other.ok());
    QVERIFY(write(r + "/other/t4.bin", data));
    ::sync();

    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    QCOMPARE(search.group(0).size(), 5);
    QVERIFY(setTimes(r + "/t3.bin", 1600000000, 1600000000));
    const CFileStat keep = CFileStat::of(r + "/keep.bin");

    CActionPlan plan(CFileAction::HardLink);
    tickT(search, plan);
    plan.build();
    QCOMPARE(plan.steps().size(), 4);
    const CActionReport report = runPlan(plan);
    QCOMPARE(reasonOf(report, "t1.bin"), int(CFileOpResult::Done));
    QCOMPARE(reasonOf(report, "t2.bin"), int(CFileOpResult::Done));
    QCOMPARE(reasonOf(report, "t3.bin"), int(CFileOpResult::Changed));
    QCOMPARE(reasonOf(report, "t4.bin"), int(CFileOpResult::OtherDevice));
    QCOMPARE(report.freedBytes(), qint64(2 * kSize));
    QVERIFY2(report.summary().contains("释放 2.0 MB"), qPrintable(report.summary()));
    QVERIFY(report.summary().contains("不需要撤销"));

    // Every name is still there with its content; the linked ones are the kept copy's file,
    // with its owner, mode and times; the others are files of their own, as they were.
    for (const char* pName : {"keep.bin", "t1.bin", "t2.bin", "t3.bin", "other/t4.bin"})
        QCOMPARE(readFile(r + "/" + pName), data);
    for (const char* pName : {"t1.bin", "t2.bin"}) {
        const CFileStat now = CFileStat::of(r + "/" + pName);
        QVERIFY(now.id == keep.id);
        QCOMPARE(now.iMode, 0640);
        QVERIFY(now.lastWrite == keep.lastWrite);
    }
    QCOMPARE(CFileStat::of(r + "/keep.bin").iLinks, qint64(3));
    QVERIFY(CFileStat::of(r + "/t3.bin").id != keep.id);
    // Nothing of our own is left beside them.
    QCOMPARE(QDir(r).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TestSharing::sharedCopies_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("xfs with reflink") << "xfs";
    QTest::newRow("btrfs") << "btrfs";
}

void TestSharing::sharedCopies()
{
    QFETCH(QString, type);
    const QString strRoot = m_dir.path() + "/" + type;
    LoopMount disk(type, strRoot);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString r = strRoot + "/tree";
    const QByteArray data = bytes(kSize, 2);
    for (const char* pName : {"keep.bin", "t1.bin", "t2.bin"})
        QVERIFY(write(r + "/" + pName, data));
    QVERIFY(::chmod(QFile::encodeName(r + "/t1.bin").constData(), 0600) == 0);
    QVERIFY(setTimes(r + "/t1.bin", 1500000000, 1500000000));
    ::sync();
    Search search(r);
    QCOMPARE(search.groupCount(), 1);
    const CFileStat t1Before = CFileStat::of(r + "/t1.bin");
    QCOMPARE(unshared(r + "/t1.bin"), qint64(kSize));

    // t2 is changed after the search in its last byte, its size and time put back: the checks
    // see its status-change time; and the kernel, asked directly with the search's view of it,
    // compares the bytes itself and refuses.
    QByteArray other = data;
    other[kSize - 1] = char(other[kSize - 1] ^ 1);
    const CFileStat t2Searched = CFileStat::of(r + "/t2.bin", false);
    const CFileStat t2Time = CFileStat::of(r + "/t2.bin");
    QVERIFY(write(r + "/t2.bin", other));
    QVERIFY(setTimes(r + "/t2.bin", t2Time.lastAccess.iSecs, t2Time.lastAccess.iNsecs, t2Time.lastWrite.iSecs,
                     t2Time.lastWrite.iNsecs));
    {
        CFolderHandle folder;
        QCOMPARE(folder.open(r), 0);
        qint64 iFreed = -1;
        const CFileOpResult refused = CDataSharing::shareAt(
            folder, "keep.bin", CFileStat::of(r + "/keep.bin", false), folder, "t2.bin", t2Searched, iFreed);
        QCOMPARE(int(refused.reason), int(CFileOpResult::NotShared));
        QVERIFY(refused.isSkipped());
        QCOMPARE(iFreed, qint64(0));
    }

    CActionPlan plan(CFileAction::SharedCopy);
    tickT(search, plan);
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(reasonOf(report, "t1.bin"), int(CFileOpResult::Done));
    QCOMPARE(reasonOf(report, "t2.bin"), int(CFileOpResult::Changed));
    // The freed space is what t1 no longer holds alone.
    QCOMPARE(report.freedBytes(), qint64(kSize));
    QCOMPARE(unshared(r + "/t1.bin"), qint64(0));

    // Both names, their content, owners, modes and times stay; t1 is still a file of its own.
    const CFileStat t1After = CFileStat::of(r + "/t1.bin");
    QVERIFY(t1After.id == t1Before.id);
    QCOMPARE(t1After.iMode, 0600);
    QVERIFY(t1After.lastWrite == t1Before.lastWrite);
    QCOMPARE(t1After.iLinks, qint64(1));
    QCOMPARE(readFile(r + "/t1.bin"), data);
    QCOMPARE(readFile(r + "/keep.bin"), data);
    QCOMPARE(readFile(r + "/t2.bin"), other);
    QVERIFY(unshared(r + "/t2.bin") > 0);

    // The copy to share with changed after it was checked, its size and time put back: the
    // kernel compares the bytes and refuses, and the duplicate keeps its blocks.
    const QString s = strRoot + "/source";
    QVERIFY(write(s + "/a.bin", data));
    QVERIFY(write(s + "/b.bin", data));
    ::sync();
    const CFileStat aChecked = CFileStat::of(s + "/a.bin", false);
    const CFileStat bChecked = CFileStat::of(s + "/b.bin", false);
    QVERIFY(write(s + "/a.bin", other));
    QVERIFY(setTimes(s + "/a.bin", aChecked.lastAccess.iSecs, aChecked.lastAccess.iNsecs,
                     aChecked.lastWrite.iSecs, aChecked.lastWrite.iNsecs));
    CFolderHandle source;
    QCOMPARE(source.open(s), 0);
    qint64 iFreed = -1;
    const CFileOpResult refused =
        CDataSharing::shareAt(source, "a.bin", aChecked, source, "b.bin", bChecked, iFreed);
    QCOMPARE(int(refused.reason), int(CFileOpResult::NotShared));
    QCOMPARE(refused.text(), QString("内核比较后发现内容与保留的文件不同，未共享"));
    QCOMPARE(unshared(s + "/b.bin"), qint64(kSize));
    QCOMPARE(readFile(s + "/b.bin"), data);
}

void TestSharing::sharedCopyNeedsTheFileSystem()
{
    // ext4 shares no blocks: the files are skipped with the kernel's reason, untouched.
    const QString strRoot = m_dir.path() + "/ext4-share";
    LoopMount disk("ext4", strRoot);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString r = strRoot + "/tree";
    const QByteArray data = bytes(kSize, 3);
    QVERIFY(write(r + "/keep.bin", data));
    QVERIFY(write(r + "/t1.bin", data));
    Search search(r);
    const CFileStat before = CFileStat::of(r + "/t1.bin");
    CActionPlan plan(CFileAction::SharedCopy);
    tickT(search, plan);
    plan.build();
    const CActionReport report = runPlan(plan);
    QCOMPARE(report.entries().size(), 1);
    const CFileOpResult result = report.entries().first().result;
    QVERIFY(result.isFailed());
    QVERIFY2(result.text().contains("不支持共享数据块"), qPrintable(result.text()));
    QCOMPARE(report.freedBytes(), qint64(0));
    QVERIFY(CFileStat::of(r + "/t1.bin").id == before.id);
    QCOMPARE(readFile(r + "/t1.bin"), data);
}

QTEST_GUILESS_MAIN(TestSharing)
#include "tst_sharing.moc"
