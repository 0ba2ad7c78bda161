// The engine against the plain reference search: on generated trees, for every combination
// of criteria, both must leave the same rows in both tables and report the same groups.

#include "CReferenceSearch.h"
#include "TestFiles.h"
#include "content/CFileHash.h"
#include "record/CFileColumns.h"
#include "search/CFileCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace TestFiles;

namespace {
QStringList tableRows(SQLite::Database& database, const char* pTable)
{
    // quote() shows each value with its storage class: 'text', 42, NULL.
    QStringList list;
    SQLite::Statement query(
        database, std::string("SELECT quote(FilePath), quote(FileName), quote(FileSize), quote(FileType), "
                              "quote(CreationTime), quote(LastAccessTime), quote(LastWriteTime), "
                              "quote(PartMD5), quote(FullMD5) FROM ") +
                      pTable + " ORDER BY rowid");
    while (query.executeStep()) {
        QStringList fields;
        for (int i = 0; i < query.getColumnCount(); ++i)
            fields.append(QString::fromUtf8(query.getColumn(i).getText()));
        list.append(fields.join('|'));
    }
    return list;
}

template <typename Search> QStringList groups(Search& cache)
{
    QStringList list;
    for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        list.append("# " + cache.groupTitle(pGroup->first()));
        for (CFileInfo* p : *pGroup)
            list.append(
                QStringList{p->strFilePath, p->strFileName, QString::number(p->iFileSize),
                            CFileColumns::text(*p, "FileType"), CFileColumns::text(*p, "CreationTime"),
                            CFileColumns::text(*p, "LastAccessTime"), CFileColumns::text(*p, "LastWriteTime"),
                            CFileColumns::text(*p, "PartMD5"), p->strFullMD5}
                    .join('|'));
    }
    return list;
}

struct Outcome
{
    QStringList findRows, resultRows, groupLines;
    // The engine's progress at the end: candidate groups compared of those said, and the share.
    int iGroupsDone = 0, iGroupsTotal = 0;
    double fCompared = 0;
};

// iSortCache: the store's cache in pages, which also bounds what its sorts keep in memory
// before they go on in runs that are merged; 0 leaves SQLite's default.
// strDigestCache: the digest cache's file, none when empty.
// iBatchFiles: how many files the engine makes into records at once, its default when 0.
Outcome search(const CCfg& cfg, bool bReference, int iSortCache = 0,
               const QString& strDigestCache = QString(), int iBatchFiles = 0)
{
    if (bReference) {
        CReferenceSearch reference;
        SQLite::Database& database = reference.open();
        if (iSortCache > 0)
            database.exec("PRAGMA cache_size = " + std::to_string(iSortCache));
        reference.find(cfg);
        return {tableRows(database, "FindFile"), tableRows(database, "ResultFile"), groups(reference)};
    }
    CFileCache cache;
    cache.setDigestCacheFile(strDigestCache, 0); // the tree, written just before, recorded
    if (iBatchFiles > 0)
        cache.setBatchFiles(iBatchFiles);
    cache.open();
    cache.find(cfg);
    return {tableRows(*cache.database(), "FindFile"),
            tableRows(*cache.database(), "ResultFile"),
            groups(cache),
            cache.progress().groupsDone(),
            cache.progress().groupsTotal(),
            cache.progress().fractionCompared()};
}

// A tree that puts differences at the edges of both engines' blocks, with names, types and
// times that the other criteria can group by.
void makeTree(const QString& r)
{
    QRandomGenerator rng(4242);
    const qint64 iFuture = QDateTime::currentSecsSinceEpoch() + 86400; // reading never updates it
    const qint64 times[] = {1500000000, 1500000000, 1600000000, 1700000000};
    int iFile = 0;
    auto put = [&](const QString& strName, const QByteArray& data) {
        const QString strPath = QStringLiteral("%1/d%2/%3").arg(r).arg(iFile % 5).arg(strName);
        QVERIFY(write(strPath, data));
        QVERIFY(setTimes(strPath, iFuture + iFile % 3, times[rng.bounded(4)]));
        ++iFile;
    };
    const int b = int(CFileHash::kBlockSize);
    auto flip = [](QByteArray data, int i) {
        data[i] = char(data[i] ^ 1);
        return data;
    };
    const QStringList names = {"a.txt", "A.TXT", "b.dat", "photo.jpg", "Photo.jpg", "README", "报告.文档"};
    for (int i = 0; i < 60; ++i) {
        const QByteArray data = bytes(int(rng.bounded(6000)), i % 40); // seeds repeat: copies
        put(QStringLiteral("%1 %2").arg(i).arg(names[i % names.size()]), data);
    }
    for (int i = 0; i < 6; ++i) {
        put(QStringLiteral("empty%1.%2").arg(i).arg(i % 2 ? "log" : "txt"), QByteArray());
        put(names[i], bytes(300, 7)); // the same name and content in several folders
        // Types that UTF-16 and the store order differently: U+FF41 before U+1F600.
        put(QStringLiteral("odd%1.").arg(i) +
                (i % 2 ? QStringLiteral("\uFF41") : QStringLiteral("\U0001F600")),
            bytes(200, 8));
    }
    const QByteArray small = bytes(4096, 99);
    const QByteArray big = bytes(b + 3000, 100);
    const QList<QByteArray> edges = {small,
                                     small,
                                     flip(small, 2047),
                                     flip(small, 2048),
                                     flip(small, 2048),
                                     small.left(2048),
                                     small.left(2048),
                                     big,
                                     big,
                                     flip(big, b - 1),
                                     flip(big, b),
                                     flip(big, b),
                                     flip(big, big.size() - 1),
                                     big.left(b),
                                     big.left(b)};
    for (int i = 0; i < edges.size(); ++i)
        put(QStringLiteral("edge%1.bin").arg(i), edges[i]);
}
} // namespace

class TestEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameResult_data();
    void sameResult();
    void crowdUnderLowLimit();
    void tiesAcrossSortRuns_data();
    void tiesAcrossSortRuns();

private:
    QTemporaryDir m_dir;
};

void TestEquivalence::initTestCase()
{
    makeTree(m_dir.path() + "/tree");
}

void TestEquivalence::sameResult_data()
{
    QTest::addColumn<int>("flags");
    for (int i = 0; i < 256; ++i)
        QTest::addRow("criteria %02x", i) << i;
}

void TestEquivalence::sameResult()
{
    QFETCH(int, flags);
    CCfg cfg;
    bool* const pFlags[] = {&cfg.bFileSizeIsSame,       &cfg.bFileTypeIsSame,     &cfg.bFileNameIsSame,
                            &cfg.bFullContentIsSame,    &cfg.bCreationTimeIsSame, &cfg.bLastWriteTimeIsSame,
                            &cfg.bLastAccessTimeIsSame, &cfg.bPartContentIsSame};
    for (int i = 0; i < 8; ++i)
        *pFlags[i] = (flags >> i) & 1;
    cfg.listFindPath = {m_dir.path() + "/tree", m_dir.path() + "/tree/d1"};

    const Outcome plain = search(cfg, true);
    const Outcome fast = search(cfg, false);
    QCOMPARE(fast.findRows, plain.findRows);
    QCOMPARE(fast.resultRows, plain.resultRows);
    QCOMPARE(fast.groupLines, plain.groupLines);
    QCOMPARE(plain.findRows.size(), 93);
    if (cfg.bFullContentIsSame) {
        // Every size class compared on its own, the largest first: the same rows in the same order.
        const Outcome oneByOne = search(cfg, false, 0, QString(), 1);
        QCOMPARE(oneByOne.findRows, plain.findRows);
        QCOMPARE(oneByOne.resultRows, plain.resultRows);
        QCOMPARE(oneByOne.groupLines, plain.groupLines);
        // The totals the progress was told at first, set right as each batch's groups were made.
        QCOMPARE(oneByOne.iGroupsTotal, fast.iGroupsTotal);
        QCOMPARE(fast.iGroupsDone, fast.iGroupsTotal);
        QCOMPARE(oneByOne.iGroupsDone, oneByOne.iGroupsTotal);
        if (fast.iGroupsTotal > 0) {
            QCOMPARE(fast.fCompared, 1.0);
            QCOMPARE(oneByOne.fCompared, 1.0);
        }
        // With the digest cache, as the first search fills it and once it knows every file.
        const QString strDigests = m_dir.path() + "/cache/digests.db";
        const Outcome filling = search(cfg, false, 0, strDigests);
        const Outcome warm = search(cfg, false, 0, strDigests);
        QCOMPARE(filling.resultRows, plain.resultRows);
        QCOMPARE(filling.groupLines, plain.groupLines);
        QCOMPARE(warm.resultRows, plain.resultRows);
        QCOMPARE(warm.groupLines, plain.groupLines);
    }
    if (flags == 0x0b) // size, type and content, as a new window has them
        QCOMPARE(plain.resultRows.size(), 26);
}

void TestEquivalence::crowdUnderLowLimit()
{
    // A crowd of one size under a low open-file limit: 150 copies of one file, 60 files that
    // differ from it in their last byte (in pairs), and 90 unique files, across two blocks.
    QTemporaryDir dir;
    const int iSize = int(CFileHash::kBlockSize) + 500;
    const QByteArray base = bytes(iSize, 5);
    for (int i = 0; i < 300; ++i) {
        QByteArray data = base;
        if (i >= 150 && i < 210)
            data[iSize - 1] = char((i - 150) / 2);
        else if (i >= 210)
            data[i % iSize] = char(data[i % iSize] ^ 0x55), data[iSize - 2] = char(i);
        const QString strPath = QStringLiteral("%1/c%2/f%3.bin").arg(dir.path()).arg(i % 9).arg(i);
        QVERIFY(write(strPath, data));
        // Access times ahead of now, so that the first search's reading does not move them.
        QVERIFY(setTimes(strPath, QDateTime::currentSecsSinceEpoch() + 86400, 1600000000));
    }
    CCfg cfg;
    cfg.listFindPath = {dir.path()};
    const Outcome plain = search(cfg, true);

    struct rlimit old;
    QVERIFY(getrlimit(RLIMIT_NOFILE, &old) == 0);
    struct rlimit low = old;
    low.rlim_cur = 48;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);
    const Outcome fast = search(cfg, false);
    setrlimit(RLIMIT_NOFILE, &old);

    QCOMPARE(fast.resultRows, plain.resultRows);
    QCOMPARE(fast.groupLines, plain.groupLines);
    QCOMPARE(plain.resultRows.size(), 150 + 60);
}

void TestEquivalence::tiesAcrossSortRuns_data()
{
    QTest::addColumn<bool>("content");
    QTest::newRow("size and type") << false;
    QTest::newRow("size, type and content") << true;
}

void TestEquivalence::tiesAcrossSortRuns()
{
    // 2,000 files with few distinct keys, so that groups are large and hold many rows of equal
    // keys. With a tiny cache the store sorts them in many runs and merges those; the groups
    // must still list their files in the same order as the fast grouping.
    QFETCH(bool, content);
    QTemporaryDir dir;
    const qint64 iFuture = QDateTime::currentSecsSinceEpoch() + 86400; // reading never updates it
    for (int i = 0; i < 2000; ++i) {
        const QString strPath =
            QStringLiteral("%1/d%2/f%3.%4").arg(dir.path()).arg(i % 13).arg(i).arg(i % 3 ? "a" : "b");
        QVERIFY(write(strPath, QByteArray(i % 4, char('0' + i / 4 % 2))));
        QVERIFY(setTimes(strPath, iFuture, 1600000000));
    }
    CCfg cfg;
    cfg.bFullContentIsSame = content;
    cfg.listFindPath = {dir.path()};
    // SQLite's runs are at least 250 pages long unless told otherwise: a few pages here, so
    // that this small tree is sorted in many runs.
    QCOMPARE(sqlite3_shutdown(), SQLITE_OK);
    QCOMPARE(sqlite3_config(SQLITE_CONFIG_PMASZ, 2), SQLITE_OK);
    const Outcome spilled = search(cfg, true, 1);
    QCOMPARE(sqlite3_shutdown(), SQLITE_OK);
    QCOMPARE(sqlite3_config(SQLITE_CONFIG_PMASZ, 250), SQLITE_OK);
    const Outcome plain = search(cfg, true);
    const Outcome fast = search(cfg, false);
    QCOMPARE(spilled.groupLines, plain.groupLines);
    QCOMPARE(fast.groupLines, plain.groupLines);
    QCOMPARE(fast.resultRows, plain.resultRows);
    QCOMPARE(plain.groupLines.size(), content ? 2000 + 14 : 2000 + 8);
}

QTEST_GUILESS_MAIN(TestEquivalence)
#include "tst_equivalence.moc"
