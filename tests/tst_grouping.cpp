// Grouping by criteria, the content comparison, and its bound on open files.

#include "CRecordRows.h"
#include "TestFiles.h"
#include "base/CWorkerPool.h"
#include "content/CContentComparison.h"
#include "content/CDigestBatch.h"
#include "content/CDigestLanes.h"
#include "content/CFileHash.h"
#include "content/CFileReader.h"
#include "content/CFolderFds.h"
#include "content/CMd5Lanes.h"
#include "content/CRunningDigest.h"
#include "grouping/CFileGroup.h"
#include "record/CFileStat.h"
#include "search/CFileCache.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
// The two times lie 100 seconds apart, so grouping by modification time splits the sample files
// into exactly two sets. They are seconds since the epoch, as setTimes() and localTimeText() take
// them.
const qint64 T1 = 1600000000;
const qint64 T2 = 1600000100;

// The reference digest comes from Qt, so the expected values don't depend on the hashing code
// under test. toHex() gives lowercase digits, and the comparisons are by exact text.
QString md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Groups as "title|path,path,..." with paths relative to the tree.
QStringList describe(CFileCache& cache, const QString& strRoot)
{
    // Neither the groups nor the files in them are sorted here, so a test that compares this list
    // also checks the order the cache put them in.
    QStringList list;
    for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        QStringList listFiles;
        // The extra 1 drops the slash after the root: with root "/tmp/x", "/tmp/x/d1/a.txt" is cut
        // at 7 and gives "d1/a.txt".
        for (CFileInfo* pFileInfo : *pGroup)
            listFiles.append(pFileInfo->fullPath().mid(strRoot.size() + 1));
        // The first file stands for its group, since the title holds just the values that the
        // whole group shares. A group must therefore not be empty.
        list.append(cache.groupTitle(pGroup->first()) + QLatin1Char('|') + listFiles.join(QLatin1Char(',')));
    }
    return list;
}

// The widths of CMd5Lanes, as a table of cases; a width the processor lacks is skipped.
void laneWidths()
{
    // The column name has to stay "width", because md5Lanes() and digestLanes() both fetch it by
    // that name.
    QTest::addColumn<int>("width");
    QTest::newRow("one lane") << 1;
    QTest::newRow("eight lanes") << 8;
    QTest::newRow("sixteen lanes") << 16;
}

// The rows of criteria_data() fill this by position, so a field added or moved here shifts the
// meaning of all of them.
struct Flags
{
    bool bSize, bType, bName, bContent, bPart, bCreation, bWrite;
};
} // namespace

// QTest::addColumn needs the type known to Qt's meta-type system. The macro has to stand outside
// the namespaces and after the full definition of the struct.
Q_DECLARE_METATYPE(Flags)

class TestGrouping : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row. The names must match, or the test runs without its table.
    void criteria_data();
    void criteria();
    void orderByText();
    void content_data();
    void content();
    void groupLargerThanOpenFileLimit_data();
    void groupLargerThanOpenFileLimit();
    void filesOpenedThroughTheirFolders_data();
    void filesOpenedThroughTheirFolders();
    void filesOpenedFromAnOpenFolderAbove();
    void crowdSettledOnSeveralThreads_data();
    void crowdSettledOnSeveralThreads();
    void md5Lanes_data();
    void md5Lanes();
    void digestInPieces();
    void runningDigestFromThePages_data();
    void runningDigestFromThePages();
    void digestLanes_data();
    void digestLanes();
    void digestsComputedTogether_data();
    void digestsComputedTogether();
};

void TestGrouping::criteria_data()
{
    QTest::addColumn<Flags>("flags");
    QTest::addColumn<QStringList>("expected");

    // The four trailing spaces belong to the title: each criterion adds its label, value and
    // spaces, and the parts are joined with nothing between them.
    const QString s5 = QStringLiteral("文件大小 : 5    ");
    const QString s8 = QStringLiteral("文件大小 : 8    ");
    const QString m12345 = md5("12345");
    // The size is 5 bytes for six of the files and 8 for the other two. d4/a.txt is expected
    // before d4/big.txt though it is written after it, so the order doesn't follow creation.
    QTest::newRow("size") << Flags{true, false, false, false, false, false, false}
                          << QStringList{s5 + "|d1/a.txt,d2/a.txt,d2/b.TXT,d3/b.txt,d3/c.dat,d5/b.txt",
                                         s8 + "|d4/a.txt,d4/big.txt"};
    // d2/b.TXT and d3/c.dat drop out of the 5-byte group: "TXT" is not "txt", which leaves each of
    // them alone in its type, and a group needs two files.
    QTest::newRow("size and type") << Flags{true, true, false, false, false, false, false}
                                   << QStringList{
                                          s5 + "文件类型 : txt    |d1/a.txt,d2/a.txt,d3/b.txt,d5/b.txt",
                                          s8 + "文件类型 : txt    |d4/a.txt,d4/big.txt"};
    QTest::newRow("name, case-sensitive") << Flags{false, false, true, false, false, false, false}
                                          << QStringList{"文件名称 : a.txt    |d1/a.txt,d2/a.txt,d4/a.txt",
                                                         "文件名称 : b.txt    |d3/b.txt,d5/b.txt"};
    QTest::newRow("size and name") << Flags{true, false, true, false, false, false, false}
                                   << QStringList{s5 + "文件名称 : a.txt    |d1/a.txt,d2/a.txt",
                                                  s5 + "文件名称 : b.txt    |d3/b.txt,d5/b.txt"};
    QTest::newRow("modification time")
        << Flags{false, false, false, false, false, false, true}
        << QStringList{"修改时间 : " + localTimeText(T1) +
                           "    |d1/a.txt,d2/a.txt,d3/c.dat,d4/a.txt,d4/big.txt",
                       "修改时间 : " + localTimeText(T2) + "    |d2/b.TXT,d3/b.txt,d5/b.txt"};
    // d3/c.dat has the right content but another type. d5/b.txt has its only copy in d2/b.TXT,
    // which counts as another type too, so just one pair is left.
    QTest::newRow("size, type, content")
        << Flags{true, true, false, true, false, false, false}
        << QStringList{s5 + "文件类型 : txt    文件MD5 : " + m12345 + "    |d1/a.txt,d3/b.txt"};
    // Without size or type, d3/c.dat joins its two copies. "abcde" and both 8-byte contents occur
    // once and give no group.
    QTest::newRow("content alone") << Flags{false, false, false, true, false, false, false}
                                   << QStringList{"文件MD5 : " + m12345 + "    |d1/a.txt,d3/b.txt,d3/c.dat",
                                                  "文件MD5 : " + md5("xxxxx") + "    |d2/b.TXT,d5/b.txt"};
    // The groups are those of size alone: "abcde" stays beside "12345". Partial content changes
    // only the title, which gains the MD5 label with no value after it.
    QTest::newRow("partial content adds an empty column")
        << Flags{true, false, false, false, true, false, false}
        << QStringList{s5 + "文件MD5 :     |d1/a.txt,d2/a.txt,d2/b.TXT,d3/b.txt,d3/c.dat,d5/b.txt",
                       s8 + "文件MD5 :     |d4/a.txt,d4/big.txt"};
    QTest::newRow("type and modification time")
        << Flags{false, true, false, false, false, false, true}
        << QStringList{"文件类型 : txt    修改时间 : " + localTimeText(T1) +
                           "    |d1/a.txt,d2/a.txt,d4/a.txt,d4/big.txt",
                       "文件类型 : txt    修改时间 : " + localTimeText(T2) + "    |d3/b.txt,d5/b.txt"};
    // With nothing to compare by, the result is no group at all, not one group holding all the
    // files.
    QTest::newRow("no criterion") << Flags{false, false, false, false, false, false, false} << QStringList();
}

void TestGrouping::criteria()
{
    QFETCH(Flags, flags);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString r = dir.path();
    const QList<std::tuple<const char*, QByteArray, qint64>> files = {
        {"d1/a.txt", "12345", T1},    {"d2/a.txt", "abcde", T1}, {"d2/b.TXT", "xxxxx", T2},
        {"d3/b.txt", "12345", T2},    {"d3/c.dat", "12345", T1}, {"d4/big.txt", "12345678", T1},
        {"d4/a.txt", "abcdefgh", T1}, {"d5/b.txt", "xxxxx", T2}};
    for (const auto& [pName, data, t] : files) {
        QVERIFY(write(r + "/" + pName, data));
        // The times are set after the content, because writing a file moves its modification time.
        QVERIFY(setTimes(r + "/" + pName, t, t));
    }

    // Each criterion is set explicitly, because a fresh CCfg already has size, type and full
    // content switched on, as orderByText() shows.
    CCfg cfg;
    cfg.bFileSizeIsSame = flags.bSize;
    cfg.bFileTypeIsSame = flags.bType;
    cfg.bFileNameIsSame = flags.bName;
    cfg.bFullContentIsSame = flags.bContent;
    cfg.bPartContentIsSame = flags.bPart;
    cfg.bCreationTimeIsSame = flags.bCreation;
    cfg.bLastWriteTimeIsSame = flags.bWrite;
    cfg.listFindPath = {r};
    CFileCache cache;
    cache.open();
    QCOMPARE(cache.find(cfg), 0);
    // The count covers all eight files found, including those that end up in no group.
    QCOMPARE(cache.fileCount(), int(files.size()));
    QCOMPARE(describe(cache, r), expected);
}

void TestGrouping::orderByText()
{
    // Switching type and content off and name on leaves size, on by default, and name. The SQL
    // text and the column list must then name the same columns in the same order.
    CCfg cfg;
    cfg.bFileTypeIsSame = false;
    cfg.bFullContentIsSame = false;
    cfg.bFileNameIsSame = true;
    QCOMPARE(CRecordRows::orderBy(cfg), QString("[FileSize] ASC,  [FileName] ASC"));
    QCOMPARE(CFileCache::buildColumns(cfg), (QStringList{"FileSize", "FileName"}));
    QCOMPARE(CRecordRows::orderBy(CCfg()), QString("[FileSize] ASC,  [FileType] ASC,  [FullMD5] ASC"));
    // With the last two criteria off, the text is empty, so no ordering is asked for.
    cfg.bFileSizeIsSame = cfg.bFileNameIsSame = false;
    QCOMPARE(CRecordRows::orderBy(cfg), QString());
    // A null record gives an empty title, even on a cache that was never opened.
    QCOMPARE(CFileCache().groupTitle(nullptr), QString());
}

void TestGrouping::content_data()
{
    QTest::addColumn<QList<QByteArray>>("contents"); // a null entry stands for a missing file
    QTest::addColumn<QList<int>>("survivors");

    const QByteArray a5000 = bytes(5000, 1);
    QByteArray c5000 = a5000;
    // Flipping one bit keeps the size and guarantees a different byte, whatever bytes() put there.
    c5000[3000] = char(c5000[3000] ^ 1);
    const int b = int(CFileHash::kBlockSize);
    // Three full blocks and 17 bytes, so a complete read ends with a short block.
    const QByteArray big = bytes(3 * b + 17, 2);
    // The array is taken by value, so a flipped copy leaves the caller's data as it was.
    auto flip = [](QByteArray data, int i) {
        data[i] = char(data[i] ^ 0x80);
        return data;
    };

    // "" makes an empty array that is not null, so content() writes an empty file for it.
    // QByteArray() is null and writes none. Two empty files count as copies.
    QTest::newRow("two empty files") << QList<QByteArray>{"", ""} << QList<int>{0, 1};
    QTest::newRow("difference at byte 3000") << QList<QByteArray>{a5000, a5000, c5000} << QList<int>{0, 1};
    // The two classes are interleaved, and the survivors are expected in group order, 0, 1, 2, 3,
    // not class after class as 0, 2, 1, 3.
    QTest::newRow("two identical pairs")
        << QList<QByteArray>{a5000, c5000, a5000, c5000} << QList<int>{0, 1, 2, 3};
    // One readable file is left. Without a partner it is no duplicate, so nothing survives.
    QTest::newRow("two of three missing")
        << QList<QByteArray>{a5000, QByteArray(), QByteArray()} << QList<int>{};
    QTest::newRow("long file sharing a prefix")
        << QList<QByteArray>{a5000.left(100), a5000.left(100), a5000} << QList<int>{0, 1};
    QTest::newRow("all different") << QList<QByteArray>{"abc", "abd", "abe"} << QList<int>{};
    // Index b is the first byte past the first block, so all three files still agree after one
    // block and part only on the second.
    QTest::newRow("first byte of second block")
        << QList<QByteArray>{big, flip(big, b), big} << QList<int>{0, 2};
    QTest::newRow("last byte of first block")
        << QList<QByteArray>{flip(big, b - 1), big, big} << QList<int>{1, 2};
    QTest::newRow("last byte") << QList<QByteArray>{big, flip(big, big.size() - 1), big,
                                                    flip(big, big.size() - 1)}
                               << QList<int>{0, 1, 2, 3};
    // The short files end exactly on the block boundary, and the long one matches them up to
    // there. Only its further bytes tell it apart.
    QTest::newRow("exactly one block, prefix of a longer file")
        << QList<QByteArray>{big.left(b), big, big.left(b)} << QList<int>{0, 2};
    // Entry 3 is missing, so the pairs are 0 with 2 and 1 with 4, and the survivors skip 3.
    QTest::newRow("one byte files") << QList<QByteArray>{"x", "y", "x", QByteArray(), "y"}
                                    << QList<int>{0, 1, 2, 4};
}

void TestGrouping::content()
{
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QList<int>, survivors);

    QTemporaryDir dir;
    QList<CFileInfo*> group;
    for (int i = 0; i < contents.size(); ++i) {
        CFileInfo* pFileInfo = new CFileInfo;
        pFileInfo->strFilePath = dir.path();
        // The name carries the index, which the check below reads back: "f12.bin" loses its "f",
        // is cut at the dot and gives 12.
        pFileInfo->strFileName = QStringLiteral("f%1.bin").arg(i);
        pFileInfo->iFileSize = contents[i].size();
        if (!contents[i].isNull())
            QVERIFY(write(pFileInfo->fullPath(), contents[i]));
        group.append(pFileInfo);
    }
    // From here on a record's place in the group no longer matches its index in contents, which is
    // why the checks go by file name.
    group.insert(1, nullptr); // skipped

    CFileHash hash;
    hash.compute(group);
    QList<int> listFound;
    for (CFileInfo* pFileInfo : hash.files()) {
        const int i = pFileInfo->strFileName.mid(1).section('.', 0, 0).toInt();
        listFound.append(i);
        QCOMPARE(pFileInfo->strFullMD5, md5(contents[i])); // lowercase hex of the whole content
    }
    QCOMPARE(listFound, survivors);
    // The survivors are the group's own records; the others keep no digest.
    for (CFileInfo* pFileInfo : group) {
        // This holds both ways: a survivor must have a digest, and a record left out must have
        // none.
        if (pFileInfo)
            QCOMPARE(hash.files().contains(pFileInfo), !pFileInfo->strFullMD5.isEmpty());
    }
    // The records belong to the test, not to the hash, and are freed only after the last look at
    // hash.files(). Deleting the null entry does nothing.
    qDeleteAll(group);
}

void TestGrouping::groupLargerThanOpenFileLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one block") << 4096;
    // The size makes the content end five bytes into a third block.
    QTest::newRow("several blocks") << int(2 * CFileHash::kBlockSize + 5);
}

void TestGrouping::groupLargerThanOpenFileLimit()
{
    QFETCH(int, size);
    struct rlimit old;
    QVERIFY(getrlimit(RLIMIT_NOFILE, &old) == 0);
    struct rlimit low = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without privileges. 64 descriptors are far fewer than the 300 files.
    low.rlim_cur = 64;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);

    // 300 files of one size: 60 sets of three copies and 120 unique files, the copies spread out.
    QTemporaryDir dir;
    const QString r = dir.path();
    QSet<QString> expected;
    for (int i = 0; i < 300; ++i) {
        // Copies lie 60 apart: files 5, 65 and 125 share seed 5 and fall into folders 5, 2 and 6.
        // The unique files get 1180 to 1299, clear of the shared seeds 0 to 59.
        const int iSeed = i < 180 ? i % 60 : 1000 + i;
        QByteArray data = bytes(size, 7);
        // Four characters replace four, so the size stays the same. In the larger case they start
        // three bytes before the end of the second block, so the last digit is the first byte of
        // the third.
        data.replace(size - 8, 4, QByteArray::number(iSeed).rightJustified(4, '0')); // differ near the end
        const QString strPath = QStringLiteral("%1/d%2/f%3.bin").arg(r).arg(i % 7).arg(i);
        QVERIFY(write(strPath, data));
        if (i < 180)
            expected.insert(strPath);
    }
    CCfg cfg;
    // The criteria stay at their defaults. All the files share size and type, so only content can
    // separate them.
    cfg.listFindPath = {r};
    CFileCache cache;
    cache.open();
    cache.find(cfg);
    // The old limit returns before the checks, because a failing QCOMPARE leaves the function at
    // once and the later tests would inherit the low limit.
    setrlimit(RLIMIT_NOFILE, &old);

    QSet<QString> found;
    for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        // The size of each group, the number of groups and the set of paths are checked together.
        // The paths alone would also match if sets had been merged or split.
        QCOMPARE(pGroup->size(), 3);
        for (CFileInfo* pFileInfo : *pGroup)
            found.insert(pFileInfo->fullPath());
    }
    QCOMPARE(cache.finalGroups().groups().size(), 60);
    QCOMPARE(found, expected);
}

void TestGrouping::filesOpenedThroughTheirFolders_data()
{
    QTest::addColumn<int>("capacity");
    // The rooms are none, fewer than the seven folders and more than enough, so files are opened
    // without a kept folder, with some kept and with all kept.
    QTest::newRow("no folder kept open") << 0;
    QTest::newRow("two of seven") << 2;
    QTest::newRow("all") << 100;
}

void TestGrouping::filesOpenedThroughTheirFolders()
{
    // 70 files in 7 folders, 35 pairs of copies in different folders, read as a crowd (block by
    // block, each open again): the same pairs whatever the room for open folders, and never
    // more folders open than that room.
    QFETCH(int, capacity);
    QTemporaryDir dir;
    QList<CFileInfo*> group;
    for (int i = 0; i < 70; ++i) {
        QByteArray data = bytes(int(CFileHash::kBlockSize) + 100, 5);
        // Files 2k and 2k+1 share a seed and, being neighbours, never share a folder: 6 and 7 go
        // to d6 and d0. The seed sits in the first four bytes, and the 100 bytes past the first
        // block make a second read necessary.
        data.replace(0, 4, QByteArray::number(i / 2).rightJustified(4, '0'));
        auto* pFileInfo = new CFileInfo;
        pFileInfo->strFilePath = QStringLiteral("%1/d%2").arg(dir.path()).arg(i % 7);
        pFileInfo->strFileName = QStringLiteral("f%1.bin").arg(i);
        pFileInfo->iFileSize = data.size();
        QVERIFY(write(pFileInfo->fullPath(), data));
        // The identities can be read only once the file and its folder exist, so they come after
        // write(). The folder's identity is what the check at the end of this test alters.
        pFileInfo->id = CFileStat::of(pFileInfo->fullPath()).id;
        pFileInfo->folderId = CFileStat::of(pFileInfo->strFilePath).id;
        group.append(pFileInfo);
    }
    auto openCount = [] {
        // Each entry of this directory is one open descriptor of the process. Listing it opens one
        // more, but both counts include it, so it cancels out in the difference.
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const qsizetype iOpenBefore = openCount();
    // The folders are declared outside the hash and are still alive when the descriptors are
    // counted again, so those they keep show up in that count.
    CFolderFds folders(capacity);
    CFileHash hash(4, nullptr, nullptr, &folders);
    hash.compute(group);
    QCOMPARE(hash.files().size(), 70);
    // For rooms of 0, 2 and 100 this expects 0, 2 and 7: the room is the bound until there are no
    // more folders to keep.
    QCOMPARE(openCount() - iOpenBefore, qMin<qsizetype>(capacity, 7)); // kept until the comparison ends
    QCOMPARE(hash.unreadable().size(), 0);

    // A record whose folder is no longer the one recorded is not opened through it.
    CFileInfo other = *group.first();
    // The copy still names folder d0 but now carries the identity of the folder above it, so path
    // and identity disagree. The group's own record is untouched.
    other.folderId = CFileStat::of(dir.path()).id;
    QCOMPARE(CFolderFds(100).fdOf(other), -1);
    qDeleteAll(group);
}

void TestGrouping::filesOpenedFromAnOpenFolderAbove()
{
    // With no room left for its own folder, a file is opened by its path from an open folder
    // above it: that way still leads to it after the folder's path has changed (the whole path
    // no longer does), and a folder whose name merely begins with an open one's is not taken
    // for its child.
    QTemporaryDir dir;
    // Makes the folder and the file first and reads their identities afterwards, so the record
    // describes what is on disk at that moment.
    auto record = [&](const QString& strFolder, const QString& strName, const QByteArray& data) {
        QDir().mkpath(dir.filePath(strFolder));
        CFileInfo info;
        info.strFilePath = dir.filePath(strFolder);
        info.strFileName = strName;
        info.iFileSize = data.size();
        write(info.fullPath(), data);
        info.id = CFileStat::of(info.fullPath()).id;
        info.folderId = CFileStat::of(info.strFilePath).id;
        return info;
    };
    const CFileInfo top = record(QStringLiteral("top"), QStringLiteral("t"), "top");
    const CFileInfo deep = record(QStringLiteral("top/a/b"), QStringLiteral("d"), "deep");
    // "top-b" begins with the characters of "top" but is not inside it, so a comparison of paths
    // has to respect the slash.
    const CFileInfo sibling = record(QStringLiteral("top-b"), QStringLiteral("s"), "sibling");
    // Takes over the descriptor and closes it after reading. A negative one gives a marker text,
    // so a failed open can't be mistaken for an empty file.
    auto readAll = [](int iFd) {
        char buffer[16] = {};
        const ssize_t n = iFd >= 0 ? ::read(iFd, buffer, sizeof buffer) : -1;
        if (iFd >= 0)
            ::close(iFd);
        return n < 0 ? QByteArray("(not opened)") : QByteArray(buffer, int(n));
    };

    // There is room for one folder, and "top" takes it, so "top/a/b" can't be kept open as well.
    CFolderFds folders(1);
    QCOMPARE(readAll(folders.openFile(top, O_RDONLY)), QByteArray("top")); // "top" is kept open
    // The open descriptor follows the folder to its new name, while the paths in the records still
    // say "top" and lead nowhere.
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("top"), QStringLiteral("moved")));
    // The counter-check: with no folder open, only the recorded path is left, and it fails. The
    // success on the next line must therefore come from the open folder.
    QCOMPARE(readAll(CFolderFds(0).openFile(deep, O_RDONLY)), QByteArray("(not opened)"));
    QCOMPARE(readAll(folders.openFile(deep, O_RDONLY)), QByteArray("deep"));
    QCOMPARE(readAll(folders.openFile(sibling, O_RDONLY)), QByteArray("sibling"));
}

void TestGrouping::crowdSettledOnSeveralThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("three threads") << 3;
}

void TestGrouping::crowdSettledOnSeveralThreads()
{
    // 500 files of one size with at most 8 open: 150 pairs, 20 sets of five that share all but
    // the last byte with another set, and 100 unique files. The pairs are settled on the
    // reading threads, the sets of five on the stack.
    QFETCH(int, threads);
    QTemporaryDir dir;
    QList<CFileInfo*> group;
    QHash<QString, QByteArray> contents;
    for (int i = 0; i < 500; ++i) {
        QByteArray data = bytes(4096, 3);
        // The pairs take seeds 0 to 149. Files 300 to 399 share a seed by tens, 1000 to 1009, and
        // the unique files get 2400 to 2499, so the three ranges never meet.
        const int iSeed = i < 300 ? i / 2 : (i < 400 ? 1000 + (i - 300) / 10 : 2000 + i);
        data.replace(0, 4, QByteArray::number(iSeed).rightJustified(4, '0'));
        if (i >= 300 && i < 400)
            data[4095] = char((i - 300) / 5 % 2);
        CFileInfo* pFileInfo = new CFileInfo;
        pFileInfo->strFilePath = QStringLiteral("%1/d%2").arg(dir.path()).arg(i % 7);
        pFileInfo->strFileName = QStringLiteral("f%1.bin").arg(i);
        pFileInfo->iFileSize = data.size();
        QVERIFY(write(pFileInfo->fullPath(), data));
        contents.insert(pFileInfo->fullPath(), data);
        group.append(pFileInfo);
    }

    // The calling thread counts as one of the threads, so the one-thread case gets a pool of none.
    CWorkerPool pool(threads - 1);
    CFileHash hash(8, &pool);
    hash.compute(group);
    // These are the 300 files in pairs and the 100 in sets of five. The 100 unique ones are left
    // out.
    QCOMPARE(hash.files().size(), 400);
    int iPrevious = -1;
    for (CFileInfo* pFileInfo : hash.files()) {
        const int i = pFileInfo->strFileName.mid(1).section('.', 0, 0).toInt();
        QVERIFY(i > iPrevious && i < 400); // in group order, unique files left out
        iPrevious = i;
        QCOMPARE(pFileInfo->strFullMD5, md5(contents.value(pFileInfo->fullPath())));
    }
    qDeleteAll(group);
}

void TestGrouping::md5Lanes_data()
{
    laneWidths();
}

void TestGrouping::md5Lanes()
{
    // Messages of lengths around the padding's edges, twice over, so that lanes take new ones
    // as others end, go on alone when few are left, and end in every order.
    QFETCH(int, width);
    if (!CMd5Lanes::supports(width))
        QSKIP("the processor lacks the instructions for this width");
    // MD5 works on 64-byte blocks and needs nine bytes for its end mark and length. 55 bytes still
    // fit in one block (55 + 9 = 64), 56 need a second, and 119 and 120 repeat this one block
    // later.
    const QList<int> listSizes = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4103, 70000};
    QList<QByteArray> messages;
    std::vector<CMd5Lanes::Message> list;
    // The second round repeats the lengths with other seeds, so messages of equal length differ in
    // content, except for the two empty ones. The 32 messages outnumber even sixteen lanes.
    for (int i = 0; i < 2 * listSizes.size(); ++i)
        messages.append(bytes(listSizes[i % listSizes.size()], i));
    for (const QByteArray& message : messages)
        list.push_back({reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())});
    CMd5Lanes lanes(width);
    QCOMPARE(lanes.width(), width);
    std::vector<std::array<unsigned char, 16>> digests;
    // The result list goes in empty and comes back with one digest per message, in the order of
    // the messages and not in the order the lanes finish.
    lanes.digestAll(list, digests);
    QCOMPARE(digests.size(), list.size());
    for (int i = 0; i < messages.size(); ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(digests[size_t(i)].data()), 16).toHex(),
                 md5(messages[i]).toLatin1());
}

void TestGrouping::digestInPieces()
{
    // Pieces that end inside a block, fill one up exactly, and span several.
    const QByteArray data = bytes(5000, 9);
    // The first three pieces add up to 64, one full block. The next is a whole block, and 65
    // leaves one byte over. The empty piece must change nothing.
    const QList<int> listPieces = {1, 62, 1, 64, 65, 1000, 3, 127, 0, 2000};
    CContentDigest digest(true);
    int iAt = 0;
    for (int iPiece : listPieces) {
        // The bound keeps a piece inside the data should the list be changed. The present pieces
        // add up to 3323 and never reach it.
        digest.add(data.constData() + iAt, qMin(iPiece, int(data.size()) - iAt));
        iAt = qMin(iAt + iPiece, int(data.size()));
    }
    // The remaining 1677 bytes go in as one last piece, so the digest covers all 5000.
    digest.add(data.constData() + iAt, data.size() - iAt);
    const CWholeDigest whole = digest.result();
    QCOMPARE(whole.md5Text(), md5(data));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(whole.sha256.data()), 32),
             QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    // No bytes at all still have a digest, that of the empty message.
    QCOMPARE(CContentDigest::of(data.constData(), 0, false).md5Text(), md5(QByteArray()));
}

void TestGrouping::runningDigestFromThePages_data()
{
    // The bytes compared come from a copy, then from the first file again: a class whose first
    // member changes as it goes on. Another program cuts the first file short before the digest
    // takes its pages, or writes to it after the bytes were compared.
    QTest::addColumn<QString>("sources"); // which file each block was compared from
    QTest::addColumn<QString>("change");  // "", "cut" or "written"
    QTest::addColumn<bool>("digested");
    QTest::newRow("one file") << "aaaa"
                              << "" << true;
    QTest::newRow("from a copy midway") << "aabb"
                                        << "" << true;
    QTest::newRow("back and forth") << "abab"
                                    << "" << true;
    QTest::newRow("cut short") << "aaaa"
                               << "cut" << false;
    QTest::newRow("written meanwhile") << "aaaa"
                                       << "written" << false;
    QTest::newRow("the copy written meanwhile") << "aabb"
                                                << "written b" << false;
}

void TestGrouping::runningDigestFromThePages()
{
    QFETCH(QString, sources);
    QFETCH(QString, change);
    QFETCH(bool, digested);
    QTemporaryDir dir;
    const qint64 kBlock = CFileHash::kBlockSize;
    // The last block is 100 bytes short, so the digest also has to take a partial one.
    const QByteArray data = bytes(int(kBlock * sources.size()) - 100, 5);
    CFileInfo records[2];
    CFileReader readers[2];
    for (int f = 0; f < 2; ++f) {
        records[f].strFilePath = dir.path();
        records[f].strFileName = f == 0 ? "a" : "b";
        records[f].iFileSize = data.size();
        QVERIFY(write(records[f].fullPath(), data));
        // The times are taken after the write and stored in the record. They are what a later
        // change to the file can be measured against.
        const CFileStat stat = CFileStat::of(records[f].fullPath());
        records[f].id = stat.id;
        records[f].lastWrite = stat.lastWrite;
        records[f].statusChange = stat.statusChange;
        QVERIFY(readers[f].open(records[f]));
    }
    if (change == "cut")
        QCOMPARE(::truncate(QFile::encodeName(records[0].fullPath()).constData(), 1000), 0);

    CRunningDigest running(true);
    for (int k = 0; k < sources.size(); ++k) {
        const int f = sources[k] == 'a' ? 0 : 1;
        // With four blocks the content is 4 * kBlock - 100 bytes, so at k = 3 the count is kBlock
        // - 100 and the last call stops at the end of the data.
        const qint64 iCount = qMin(kBlock, qint64(data.size()) - k * kBlock);
        running.add(records[f], readers[f], data.constData() + k * kBlock, k * kBlock, iCount);
    }
    // The write comes after the last add() and before result(), so only a check made at the end
    // can notice it.
    if (change.startsWith("written")) {
        // In place, the size kept: the status-change time moves, whatever the modification time.
        QFile file(records[change.endsWith('b') ? 1 : 0].fullPath());
        // ReadWrite opens without emptying the file, so one byte is overwritten at the start and
        // the size stays as recorded.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.write("X") == 1);
        file.close();
        QVERIFY(setTimes(file.fileName(), records[0].lastWrite.iSecs, records[0].lastWrite.iSecs));
    }
    CWholeDigest whole;
    // After a disturbance result() must return false. The digest is then left unexamined, since it
    // carries no promise.
    QCOMPARE(running.result(whole), digested);
    if (digested) {
        QCOMPARE(whole.md5Text(), md5(data));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(whole.sha256.data()), 32),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    }
}

void TestGrouping::digestLanes_data()
{
    laneWidths();
}

void TestGrouping::digestLanes()
{
    // 24 classes of identical files, more than the lanes of two threads, of sizes around the
    // chunk; in a class of three the first member is shorter on disk than recorded (the second
    // gives the digest), in a pair the first is missing (none is left to pair with), and one
    // pair asks for the SHA-256 as well.
    QFETCH(int, width);
    if (!CMd5Lanes::supports(width))
        QSKIP("the processor lacks the instructions for this width");
    const int c = int(CDigestLanes::kChunk);
    const QList<int> listSizes = {c - 1, c, c + 1, 3 * c + 63, 64, 1000000, 70000, 2 * c};
    QTemporaryDir dir;
    std::vector<CDigestJob> jobs(24);
    QList<CFileInfo*> records;
    QList<QByteArray> contents;
    for (int j = 0; j < int(jobs.size()); ++j) {
        contents.append(bytes(listSizes[j % listSizes.size()], j));
        // Job 3 gets a third member because its first one fails, and two must remain for it still
        // to be a set of copies.
        for (int m = 0; m < (j == 3 ? 3 : 2); ++m) {
            CFileInfo* pFileInfo = new CFileInfo;
            pFileInfo->strFilePath = dir.path();
            pFileInfo->strFileName = QStringLiteral("j%1-%2.bin").arg(j).arg(m);
            pFileInfo->iFileSize = contents[j].size();
            // Job 3 has 3 * c + 63 bytes recorded, but this member holds c + 5. The first chunk
            // reads normally and the shortfall shows up only in the second, so the digest has to
            // start again from the next member.
            const bool bShort = j == 3 && m == 0;
            const bool bMissing = j == 5 && m == 0;
            if (!bMissing)
                QVERIFY(write(pFileInfo->fullPath(), bShort ? contents[j].left(c + 5) : contents[j]));
            records.append(pFileInfo);
            jobs[size_t(j)].members.append(pFileInfo);
        }
    }
    jobs[7].bSha256 = true;
    // The list holds pointers into jobs, so that vector must not grow or move from here on. The
    // results are written straight into its elements.
    std::vector<CDigestJob*> list;
    for (CDigestJob& job : jobs)
        list.push_back(&job);
    CWorkerPool pool(1);
    CFolderFds folders;
    CDigestLanes::run(list, &pool, &folders, width);

    for (int j = 0; j < int(jobs.size()); ++j) {
        const CDigestJob& job = jobs[size_t(j)];
        QVERIFY(job.bDone);
        // A member that can't be read is counted as failed, yet the job still ends as done. Job 3
        // goes on with two members and gets its digest, while job 5 has one left and gets none.
        QCOMPARE(job.iFailed, (j == 3 || j == 5) ? 1 : 0);
        QCOMPARE(job.bDigest, j != 5);
        if (!job.bDigest)
            continue;
        QCOMPARE(job.digest.md5Text(), md5(contents[j]));
        const QByteArray sha256 =
            j == 7 ? QCryptographicHash::hash(contents[j], QCryptographicHash::Sha256) : QByteArray(32, 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(job.digest.sha256.data()), 32), sha256);
    }
    qDeleteAll(records);
}

void TestGrouping::digestsComputedTogether_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
}

void TestGrouping::digestsComputedTogether()
{
    // Groups as the comparison gets them when size is no criterion: one with a pair of small
    // files and a pair of large ones (a batched digest and a digest read again, in one group),
    // one of more pairs of small files than a batch takes, and pairs of single groups besides.
    QFETCH(int, threads);
    QTemporaryDir dir;
    const int iLarge = int(CFileHash::kBlockSize) * 2 + 7;
    // The second group starts empty and is filled below, because its size follows from the batch
    // limit.
    QList<QList<QByteArray>> groups = {{bytes(100, 1), bytes(iLarge, 2), bytes(100, 1), bytes(iLarge, 2)},
                                       {}};
    // Forty pairs more than the limit, so one batch can't hold the whole group.
    const int iPairs = int(CDigestBatch::kMaxEntries) + 40;
    for (int i = 0; i < 2 * iPairs; ++i)
        groups[1].append(bytes(64, i / 2));
    for (int i = 0; i < 40; ++i)
        groups.append({bytes(70 + i, 1000 + i), bytes(70 + i, 1000 + i), bytes(70 + i, 2000 + i)});

    CFileGroup candidates;
    QHash<CFileInfo*, QByteArray> contents;
    for (int g = 0; g < groups.size(); ++g) {
        for (int i = 0; i < groups[g].size(); ++i) {
            CFileInfo* pFileInfo = new CFileInfo;
            pFileInfo->strFilePath = QStringLiteral("%1/g%2").arg(dir.path()).arg(g);
            pFileInfo->strFileName = QStringLiteral("f%1.bin").arg(i);
            pFileInfo->iFileSize = groups[g][i].size();
            QVERIFY(write(pFileInfo->fullPath(), groups[g][i]));
            contents.insert(pFileInfo, groups[g][i]);
            // The flag is false for the first file of a group and true for those that follow,
            // which is how the flat series of calls marks where a group begins.
            candidates.add(pFileInfo, i > 0);
        }
    }
    // No further group follows to end the last one, so it is closed here before the comparison.
    candidates.closeGroup();
    CWorkerPool pool(threads - 1);
    QList<CFileInfo*> listUnreadable;
    const QList<CFileInfo*> listSame = CContentComparison::compare(candidates, pool, listUnreadable);
    QVERIFY(listUnreadable.isEmpty());
    // All four files of the first group survive, as do all pairs of the second, and two of three
    // in each of the forty small groups.
    QCOMPARE(listSame.size(), 4 + 2 * iPairs + 2 * 40);
    for (CFileInfo* pFileInfo : listSame)
        QCOMPARE(pFileInfo->strFullMD5, md5(contents.value(pFileInfo)));
    qDeleteAll(listSame);
}

// No window is needed, so this main creates a QCoreApplication and the tests run without a
// display. The moc output is included after it because the class with Q_OBJECT is defined in a
// source file, not a header.
QTEST_GUILESS_MAIN(TestGrouping)
#include "tst_grouping.moc"
