// The digest cache: a second search reads only what the cache cannot settle, any change of a
// file's key makes it read again, entries forged to claim two different files equal make no
// group, and a damaged, locked, full or unwritable cache, or two searches at once, never
// change the groups.

#include "Mounts.h"
#include "TestFiles.h"
#include "content/CDigestCache.h"
#include "content/CFileHash.h"
#include "search/CFileCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cstdio>
#include <thread>

using namespace TestFiles;

namespace {
const int kBig = int(CFileHash::kBlockSize) + 4000;

// One search by size and content of a tree, with the cache in strCacheFile (none when empty);
// files changed less than iSettleSecs before it are not recorded (by default every file the
// test wrote before it is).
struct CachedSearch
{
    CachedSearch(const QString& strTree, const QString& strCacheFile, qint64 iSettleSecs = 0)
    {
        CCfg cfg;
        cfg.bFileSizeIsSame = cfg.bFullContentIsSame = true;
        cfg.listFindPath = {strTree};
        CFileCache cache;
        cache.setDigestCacheFile(strCacheFile, iSettleSecs);
        cache.open();
        cache.find(cfg);
        for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
            QStringList names;
            for (CFileInfo* pFileInfo : *pGroup)
                names.append(pFileInfo->strFileName + '=' + pFileInfo->strFullMD5);
            groups.append(names.join(' '));
        }
        groups.sort();
        note = cache.digestCacheNote();
        iBytesRead = cache.progress().bytesRead();
    }
    QStringList groups;
    QString note;
    qint64 iBytesRead = 0;
};

qint64 inodeOf(const QString& strPath)
{
    struct stat st;
    return ::stat(QFile::encodeName(strPath).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

int rowCount(const QString& strCacheFile, const char* pWhere = "1")
{
    SQLite::Database database(strCacheFile.toStdString(), SQLite::OPEN_READONLY);
    return database.execAndGet(std::string("SELECT count(*) FROM Digest WHERE ") + pWhere).getInt();
}
} // namespace

class TestDigestCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondSearchReadsWhatIsLeft();
    void largeCopiesReadOnceThenNotAtAll();
    void changedFileReadAgain_data();
    void changedFileReadAgain();
    void staleKeyIgnored_data();
    void staleKeyIgnored();
    void forgedClaim_data();
    void forgedClaim();
    void troubleLeavesGroups_data();
    void troubleLeavesGroups();
    void twoSearchesAtOnce();

private:
    QString tree() const { return m_dir.path() + "/tree"; }
    QString cacheFile() const { return m_dir.path() + "/cache/twinsift/digests.db"; }
    // Forges c.bin's row: the columns given (SQL assignments), where its inode is.
    void forge(const QString& strSet);

    QTemporaryDir m_dir;
};

void TestDigestCache::init()
{
    // Three copies, a file of their size alone, two copies of two blocks, two files of that
    // size that differ only in their last byte, and one file of a size of its own.
    QVERIFY(m_dir.isValid());
    QDir(tree()).removeRecursively();
    QDir(m_dir.path() + "/cache").removeRecursively();
    QVERIFY(write(tree() + "/a1.bin", bytes(8192, 1)));
    QVERIFY(write(tree() + "/x/a2.bin", bytes(8192, 1)));
    QVERIFY(write(tree() + "/x/y/a3.bin", bytes(8192, 1)));
    QVERIFY(write(tree() + "/c.bin", bytes(8192, 3)));
    QVERIFY(write(tree() + "/b1.bin", bytes(kBig, 2)));
    QVERIFY(write(tree() + "/x/b2.bin", bytes(kBig, 2)));
    QByteArray near = bytes(kBig, 4);
    QVERIFY(write(tree() + "/d1.bin", near));
    near[kBig - 1] = char(near[kBig - 1] ^ 1);
    QVERIFY(write(tree() + "/d2.bin", near));
    QVERIFY(write(tree() + "/e.bin", bytes(100, 5)));
}

void TestDigestCache::forge(const QString& strSet)
{
    SQLite::Database database(cacheFile().toStdString(), SQLite::OPEN_READWRITE);
    const int iRows = database.exec(QStringLiteral("UPDATE Digest SET %1 WHERE Inode = %2")
                                        .arg(strSet)
                                        .arg(inodeOf(tree() + "/c.bin"))
                                        .toStdString());
    QCOMPARE(iRows, 1);
}

void TestDigestCache::secondSearchReadsWhatIsLeft()
{
    // Written within the window (an hour here): nothing is recorded, since an edit through a
    // mapping could still come unseen.
    const CachedSearch fresh(tree(), cacheFile(), 3600);
    QCOMPARE(fresh.groups.size(), 2);
    QCOMPARE(rowCount(cacheFile()), 0);

    const CachedSearch first(tree(), cacheFile());
    QCOMPARE(first.groups, fresh.groups);
    QVERIFY(first.note.isEmpty());
    // Every file that shares its size is known; the copies with both digests.
    QCOMPARE(rowCount(cacheFile()), 8);
    QCOMPARE(rowCount(cacheFile(), "MD5 IS NOT NULL AND SHA256 IS NOT NULL"), 5);

    // Only d1 and d2 are read again: they agree in their first blocks, and only reading them
    // tells them apart. The copies, and c by its first block, are settled unread.
    const CachedSearch second(tree(), cacheFile());
    QCOMPARE(second.groups, first.groups);
    QVERIFY(second.iBytesRead > 0);
    QVERIFY2(second.iBytesRead <= 2 * (kBig + 1), qPrintable(QString::number(second.iBytesRead)));
    QVERIFY(first.iBytesRead > 4 * kBig);
    QCOMPARE(CachedSearch(tree(), QString()).groups, first.groups);
}

void TestDigestCache::largeCopiesReadOnceThenNotAtAll()
{
    // Two pairs of large copies of one size, the pairs parting in the middle: each file's bytes
    // are read once, the digests come from them (one pair's as it is compared, the other's by a
    // later read), and a second search of the unchanged tree reads nothing. A pair of middling
    // files beside them is digested by another read while the large pair's digest runs.
    const qint64 kLarge = qint64(17) << 20;
    const qint64 kMiddling = qint64(1) << 20;
    const QByteArray m = bytes(int(kMiddling), 3);
    QByteArray a = bytes(int(kLarge), 7);
    QByteArray b = a;
    b[int(kLarge / 2)] = char(b[int(kLarge / 2)] ^ 0x5a);
    const QString r = m_dir.path() + "/large";
    QDir(r).removeRecursively();
    for (const char* pName : {"/a1.mkv", "/x/a2.mkv"})
        QVERIFY(write(r + pName, a));
    for (const char* pName : {"/b1.mkv", "/x/b2.mkv"})
        QVERIFY(write(r + pName, b));
    for (const char* pName : {"/m1.dat", "/x/m2.dat"})
        QVERIFY(write(r + pName, m));
    const QString strA = QCryptographicHash::hash(a, QCryptographicHash::Md5).toHex();
    const QString strB = QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex();
    const QString strM = QCryptographicHash::hash(m, QCryptographicHash::Md5).toHex();
    const QStringList expected = {"a1.mkv=" + strA + " a2.mkv=" + strA, "b1.mkv=" + strB + " b2.mkv=" + strB,
                                  "m1.dat=" + strM + " m2.dat=" + strM};

    const QString strCache = m_dir.path() + "/large-cache/digests.db";
    const CachedSearch first(r, strCache);
    QCOMPARE(first.groups, expected);
    // Every file whole, and the pair that split off second once more for its digest.
    QVERIFY2(first.iBytesRead <= 5 * kLarge + 3 * kMiddling + 8,
             qPrintable(QString::number(first.iBytesRead)));
    // The cache's SHA-256s are those of the contents (made beside the MD5 as the files were read).
    for (const auto& [strName, content] : {std::pair<QString, QByteArray>{"/a1.mkv", a}, {"/b1.mkv", b}}) {
        SQLite::Database database(strCache.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(database, "SELECT SHA256 FROM Digest WHERE Inode = ?");
        query.bind(1, static_cast<int64_t>(inodeOf(r + strName)));
        QVERIFY(query.executeStep());
        const QByteArray sha(static_cast<const char*>(query.getColumn(0).getBlob()),
                             query.getColumn(0).getBytes());
        QCOMPARE(sha.toHex(), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
    const CachedSearch second(r, strCache);
    QCOMPARE(second.groups, expected);
    QCOMPARE(second.iBytesRead, qint64(0));
    QCOMPARE(CachedSearch(r, QString()).groups, expected);
}

void TestDigestCache::changedFileReadAgain_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("edited in place, size and times put back") << false;
    QTest::newRow("replaced by another file") << true;
}

void TestDigestCache::changedFileReadAgain()
{
    // c.bin becomes a copy of the a files behind the cache's back: it must join them.
    QFETCH(bool, replace);
    const QString strPath = tree() + "/c.bin";
    QVERIFY(setTimes(strPath, 1600000000, 1600000000));
    const CachedSearch first(tree(), cacheFile());
    QCOMPARE(rowCount(cacheFile()), 8);
    if (replace) {
        QVERIFY(write(tree() + "/new.tmp", bytes(8192, 1)));
        QVERIFY(::rename(QFile::encodeName(tree() + "/new.tmp").constData(),
                         QFile::encodeName(strPath).constData()) == 0);
    } else {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(bytes(8192, 1)), qint64(8192));
        file.close();
    }
    QVERIFY(setTimes(strPath, 1600000000, 1600000000));

    const CachedSearch second(tree(), cacheFile());
    QCOMPARE(second.groups, CachedSearch(tree(), QString()).groups);
    QVERIFY(second.groups.join(' ').contains("c.bin"));
    QVERIFY(!first.groups.join(' ').contains("c.bin"));
}

void TestDigestCache::staleKeyIgnored_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("change");
    for (const char* pColumn : {"Size", "WriteSecs", "WriteNsecs", "ChangeSecs", "ChangeNsecs"})
        QTest::newRow(pColumn) << QString::fromLatin1(pColumn) << qint64(1);
    // Far from any other file's: a neighbour's inode would take another file's row.
    QTest::newRow("Inode") << "Inode" << (qint64(1) << 40);
    QTest::newRow("Device") << "Device" << (qint64(1) << 40);
}

void TestDigestCache::staleKeyIgnored()
{
    // c.bin's row claims it is a copy of the a files, but one field of its key is not the
    // file's: the row is passed over, c is read, and joins no one.
    QFETCH(QString, column);
    QFETCH(qint64, change);
    const CachedSearch first(tree(), cacheFile());
    const QString strA =
        QStringLiteral("(SELECT %2 FROM Digest WHERE Inode = %1)").arg(inodeOf(tree() + "/a1.bin"));
    forge(QStringLiteral("FirstBlock = %1, MD5 = %2, SHA256 = %3, %4 = %4 + %5")
              .arg(strA.arg("FirstBlock"), strA.arg("MD5"), strA.arg("SHA256"), column,
                   QString::number(change)));
    const CachedSearch second(tree(), cacheFile());
    QCOMPARE(second.groups, first.groups);
    QVERIFY(second.iBytesRead >= 8192);
}

void TestDigestCache::forgedClaim_data()
{
    QTest::addColumn<QString>("set");
    const QString strA = QStringLiteral("(SELECT %1 FROM Digest WHERE Inode = @A)");
    QTest::newRow("MD5 alone") << QStringLiteral("FirstBlock = %1, MD5 = %2, SHA256 = randomblob(32)")
                                      .arg(strA.arg("FirstBlock"), strA.arg("MD5"));
    QTest::newRow("SHA-256 alone") << QStringLiteral("FirstBlock = %1, MD5 = randomblob(16), SHA256 = %2")
                                          .arg(strA.arg("FirstBlock"), strA.arg("SHA256"));
    QTest::newRow("first block alone") << QStringLiteral("FirstBlock = %1").arg(strA.arg("FirstBlock"));
    QTest::newRow("digests of the wrong length")
        << QStringLiteral("FirstBlock = %1, MD5 = substr(%2, 1, 8), SHA256 = substr(%3, 1, 8)")
               .arg(strA.arg("FirstBlock"), strA.arg("MD5"), strA.arg("SHA256"));
}

void TestDigestCache::forgedClaim()
{
    // c.bin's row, with its key intact, claims it equal to the a files by one digest only, or
    // by its first block: nothing less than both whole digests joins files unread.
    QFETCH(QString, set);
    const CachedSearch first(tree(), cacheFile());
    forge(set.replace("@A", QString::number(inodeOf(tree() + "/a1.bin"))));
    const CachedSearch second(tree(), cacheFile());
    QCOMPARE(second.groups, first.groups);
    QVERIFY(!second.groups.join(' ').contains("c.bin"));
}

void TestDigestCache::troubleLeavesGroups_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("note");
    QTest::newRow("damaged") << "damaged" << QStringLiteral("摘要缓存已损坏，已重建。");
    QTest::newRow("locked") << "locked" << QStringLiteral("摘要缓存无法使用（database is locked）");
    QTest::newRow("full disk") << "full" << QStringLiteral("摘要缓存无法使用（");
    QTest::newRow("folder is a file") << "folder" << QStringLiteral("摘要缓存无法使用（无法建立目录");
    QTest::newRow("an older layout") << "older" << QString();
}

void TestDigestCache::troubleLeavesGroups()
{
    QFETCH(QString, trouble);
    QFETCH(QString, note);
    // Files of their own for the full disk, so that rows are there to be written.
    for (int i = 0; i < 300; ++i)
        QVERIFY(write(QStringLiteral("%1/many/f%2.bin").arg(tree()).arg(i), bytes(4000, 10 + i % 150)));
    const QStringList expected = CachedSearch(tree(), QString()).groups;
    QCOMPARE(expected.size(), 152);

    const QString strFolder = QFileInfo(cacheFile()).absolutePath();
    std::unique_ptr<Mount> pMount;
    std::unique_ptr<SQLite::Database> pLocker;
    if (trouble == "damaged") {
        QVERIFY(write(cacheFile(), QByteArray(8192, 'x')));
    } else if (trouble == "locked") {
        {
            CDigestCache made(cacheFile());
        }
        pLocker = std::make_unique<SQLite::Database>(cacheFile().toStdString(), SQLite::OPEN_READWRITE);
        pLocker->exec("BEGIN EXCLUSIVE");
        pLocker->exec("INSERT INTO Meta VALUES ('Held', 1)");
    } else if (trouble == "full") {
        // Room for the file and its first pages, not for the rows.
        pMount = std::make_unique<Mount>(Mount::tmpfs("40k"), strFolder);
        if (!pMount->ok())
            QSKIP("mounting a tmpfs is not permitted here");
    } else if (trouble == "older") {
        QDir().mkpath(strFolder);
        SQLite::Database older(cacheFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        older.exec("CREATE TABLE Digest(Path TEXT, MD5 TEXT); INSERT INTO Digest VALUES ('x', 'y');"
                   "PRAGMA user_version = 1");
    } else {
        QVERIFY(write(strFolder, "not a folder"));
    }

    const CachedSearch search(tree(), cacheFile());
    QCOMPARE(search.groups, expected);
    QVERIFY2(note.isEmpty() ? search.note.isEmpty() : search.note.startsWith(note), qPrintable(search.note));
    pLocker.reset();
    if (trouble == "older")
        QVERIFY(rowCount(cacheFile()) > 300); // the file now in the current layout
    if (trouble == "damaged") {
        // Made anew: the next search finds its rows.
        const CachedSearch again(tree(), cacheFile());
        QCOMPARE(again.groups, expected);
        QVERIFY(again.note.isEmpty());
        QVERIFY(rowCount(cacheFile()) > 300);
    }
}

void TestDigestCache::twoSearchesAtOnce()
{
    for (int i = 0; i < 2000; ++i)
        QVERIFY(write(QStringLiteral("%1/many/f%2.bin").arg(tree()).arg(i), bytes(3000 + i % 7, i % 900)));
    const QStringList expected = CachedSearch(tree(), QString()).groups;
    std::unique_ptr<CachedSearch> pOne;
    std::unique_ptr<CachedSearch> pTwo;
    std::thread other([&] { pTwo = std::make_unique<CachedSearch>(tree(), cacheFile()); });
    pOne = std::make_unique<CachedSearch>(tree(), cacheFile());
    other.join();
    QCOMPARE(pOne->groups, expected);
    QCOMPARE(pTwo->groups, expected);
    QVERIFY2(pOne->note.isEmpty(), qPrintable(pOne->note));
    QVERIFY2(pTwo->note.isEmpty(), qPrintable(pTwo->note));
    const CachedSearch third(tree(), cacheFile());
    QCOMPARE(third.groups, expected);
    QVERIFY(third.iBytesRead <= 2 * (kBig + 1));
}

QTEST_GUILESS_MAIN(TestDigestCache)
#include "tst_digestcache.moc"
