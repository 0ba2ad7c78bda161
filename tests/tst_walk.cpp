// The folder walk and the scan store: what is recorded, in which order, and the database file.

#include "CRecordRows.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "record/CFileColumns.h"
#include "record/CFileIdMap.h"
#include "record/CPackedRecords.h"
#include "record/CTimeText.h"
#include "search/CFileCache.h"
#include "store/CRecordStatements.h"
#include "store/CRowWriter.h"
#include "walk/CDirPrefetcher.h"
#include "walk/CWalkOptions.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>

#include <QtTest>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
// A record as the tables show it, with the times and the suffix as text. Rows read back from the
// store and rows built from QFileInfo both take this form, so one operator== can compare a whole
// walk, order included.
struct Row
{
    QString strFilePath, strFileName;
    qint64 iFileSize;
    QString strFileType, strCreationTime, strLastAccessTime, strLastWriteTime, strPartMD5, strFullMD5;
    bool operator==(const Row& o) const
    {
        return strFilePath == o.strFilePath && strFileName == o.strFileName && iFileSize == o.iFileSize &&
               strFileType == o.strFileType && strCreationTime == o.strCreationTime &&
               strLastAccessTime == o.strLastAccessTime && strLastWriteTime == o.strLastWriteTime &&
               strPartMD5 == o.strPartMD5 && strFullMD5 == o.strFullMD5;
    }
};

// QCOMPARE finds this overload through the argument's namespace and calls it to print rows that
// differ. The copy comes from qstrdup because the test library releases the text with delete[],
// which a pointer into the temporary QByteArray would not survive.
char* toString(const Row& r)
{
    return qstrdup(QStringLiteral("%1/%2 %3 [%4] %5 %6 %7")
                       .arg(r.strFilePath, r.strFileName)
                       .arg(r.iFileSize)
                       .arg(r.strFileType, r.strCreationTime, r.strLastAccessTime, r.strLastWriteTime)
                       .toUtf8()
                       .constData());
}

// Reads through the cache's own connection, so the cache must be open. Ordering by rowid gives the
// rows in the order they were inserted, and that is what lets the tests check the order of the
// walk. A table name cannot be bound as a parameter, so it is joined into the statement and has to
// be a plain name from the test itself.
QList<Row> rows(CFileCache& cache, const char* pTable = "FindFile")
{
    QList<Row> list;
    SQLite::Statement query(*cache.database(), std::string("SELECT * FROM ") + pTable + " ORDER BY rowid");
    while (query.executeStep()) {
        CFileInfo info;
        CRecordRows::read(query, info);
        // The time and part columns as stored, not as a record reads them back.
        auto stored = [&query](const char* pColumn) {
            return QString::fromUtf8(query.getColumn(pColumn).getText());
        };
        list.append({info.strFilePath, info.strFileName, info.iFileSize, stored("FileType"),
                     stored("CreationTime"), stored("LastAccessTime"), stored("LastWriteTime"),
                     stored("PartMD5"), info.strFullMD5});
    }
    return list;
}

// Keeps the order of insertion. A test that compares this list directly therefore checks the
// walk's order as well, while the tests that do not care about order sort it first.
QStringList names(CFileCache& cache)
{
    QStringList list;
    for (const Row& row : rows(cache))
        list.append(row.strFilePath + QLatin1Char('/') + row.strFileName);
    return list;
}

// The walk as QDir and QFileInfo describe it, for comparison.
void referenceWalk(const QString& strPath, QList<Row>& list)
{
    // Neither QDir::Hidden nor QDir::System is given, so dot entries, FIFOs and broken links are
    // missing here too. With no sort given, QDir orders by name ignoring case, and folders stand
    // among the files. Recursing at the place where a folder turns up puts its content between its
    // neighbours.
    const QFileInfoList infos = QDir(strPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    const QString strFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    for (const QFileInfo& info : infos) {
        if (info.isDir()) {
            referenceWalk(info.absoluteFilePath(), list);
            continue;
        }
        // Not every file system keeps a birth time. The status change time then stands in for it,
        // and the walk has to make the same choice for the rows to be equal.
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();
        // Both digests are expected empty: a row of FindFile describes what the walk saw, before
        // contents are compared.
        list.append({info.absolutePath(), info.fileName(), info.size(), info.suffix(),
                     created.toString(strFormat), info.lastRead().toString(strFormat),
                     info.lastModified().toString(strFormat), QString(), QString()});
    }
}

// Runs a search with the default settings apart from the folders. The result is the number of
// recorded files, not what find() returns, and the cache stays open so that rows() and names() can
// look at its tables afterwards.
int scan(CFileCache& cache, const QStringList& listPaths)
{
    CCfg cfg;
    cfg.listFindPath = listPaths;
    cache.open();
    cache.find(cfg);
    return cache.fileCount();
}
} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills a
// table first, and the slot of the same name then runs once for each row of it. The class has no
// fields: the tests make their own folders and caches, so one can be changed or run alone without
// regard to the others.
class TestWalk : public QObject
{
    Q_OBJECT

private slots:
    void fileIdMapKeepsWhatWasPut();
    void packedRecordsComeBackWhole_data();
    void packedRecordsComeBackWhole();
    void matchesQDirWalk();
    void suffix_data();
    void suffix();
    void skipsHiddenAndSpecialEntries();
    void patternsAreWildcardsOnly_data();
    void patternsAreWildcardsOnly();
    void searchOptionsLeaveOut_data();
    void searchOptionsLeaveOut();
    void recordsEachFileOnce_data();
    void recordsEachFileOnce();
    void linkLoopEnds();
    void hardLinksStayTwoRecords();
    void namesOfOneFileAreNoGroup_data();
    void namesOfOneFileAreNoGroup();
    void oneFolderAtTwoPlaces_data();
    void oneFolderAtTwoPlaces();
    void emptyAndMissingFolders();
    void pathsAreAbsoluteAndClean();
    void databaseFile();
    void storeErrorMidWalk();
    void treeBeyondWhatIsListedAhead();
    void freeingWriterWaitsForTheStore();
    void storedTextIsUtf8_data();
    void storedTextIsUtf8();
    void timeText_data();
    void timeText();
};

void TestWalk::fileIdMapKeepsWhatWasPut()
{
    // Through many growths, with identities that differ only in the device or in high bits of
    // the inode: each found with its first value, none that was not put.
    CFileIdMap<int> map;
    const int kCount = 5000;
    // For i = 4 this gives device 1 and an inode with 4 above bit 40 and 5 in the low bits. As i
    // stays below 5000 the two parts do not overlap, so no two values of i give the same identity.
    // A hash or comparison that drops the high bits or the device is put to the test here.
    auto idOf = [](int i) { return CFileId{quint64(i % 3), (quint64(i) << 40) | quint64(i + 1)}; };
    for (int i = 0; i < kCount; ++i)
        map.insert(idOf(i), i);
    for (int i = 0; i < kCount; i += 7)
        map.insert(idOf(i), -1); // already there: kept as it was
    // The second round of inserts must not have added entries: 5000 identities went in, however
    // often some of them were offered.
    QCOMPARE(map.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const int* pValue = map.find(idOf(i));
        QVERIFY2(pValue && *pValue == i, qPrintable(QString::number(i)));
    }
    // Inode 1 is in the map, but under device 0, so a lookup that ignored the device would find
    // it. The next line asks for a known device with an inode that was not put.
    QVERIFY(!map.find(CFileId{7, 1}));
    QVERIFY(!map.find(CFileId{0, quint64(kCount) + 1}));
    // The values 0 to 4999 add up to 12497500. A value visited twice, or replaced by the -1 of the
    // second round, would change the sum, so this checks forEach independently of find().
    qint64 iSum = 0;
    map.forEach([&iSum](const CFileId&, int iValue) { iSum += iValue; });
    QCOMPARE(iSum, qint64(kCount) * (kCount - 1) / 2);
}

namespace {
// Every field of a record, for a comparison that names the one that differs.
QStringList fields(const CFileInfo& r)
{
    // The cast to a signed number shows an identity with all bits set as -1. Nothing is lost by
    // it, since different 64-bit values still give different texts.
    auto n = [](qint64 i) { return QString::number(i); };
    return {r.strFilePath,
            r.strFileName,
            n(r.iFileSize),
            n(r.iCreationTime),
            n(r.iLastAccessTime),
            n(r.iLastWriteTime),
            r.strFullMD5,
            n(qint64(r.id.iDevice)) + ":" + n(qint64(r.id.iInode)),
            n(qint64(r.folderId.iDevice)) + ":" + n(qint64(r.folderId.iInode)),
            n(r.lastWrite.iSecs) + "." + n(r.lastWrite.iNsecs),
            n(r.statusChange.iSecs) + "." + n(r.statusChange.iNsecs),
            n(r.bLink),
            n(r.iDigestClass),
            n(r.iNames),
            n(r.iReadAt)};
}
} // namespace

void TestWalk::packedRecordsComeBackWhole_data()
{
    QTest::addColumn<CFileInfo>("record");
    // The base of most rows below: they copy it and change a few fields, so a failing row points
    // at the fields it changed.
    CFileInfo plain;
    plain.strFilePath = "/home/me/photos";
    plain.folderId = {2049, 77};
    plain.strFileName = "IMG_0001.jpg";
    plain.iFileSize = 3456789;
    plain.id = {2049, 123456};
    plain.lastWrite = {1700000000, 123456789};
    plain.iLastWriteTime = 1700000000;
    plain.statusChange = {1700000100, 5};
    plain.iCreationTime = 1690000000;
    plain.iLastAccessTime = 1700000200;
    QTest::newRow("plain") << plain;
    CFileInfo wide = plain;
    wide.strFileName = QStringLiteral("报告 😀.文档");
    QTest::newRow("not ASCII") << wide;
    CFileInfo lone = plain;
    lone.strFileName = QString(QChar(0xd800)) + "x" + QChar(0xdfff); // no UTF-8 text keeps these
    QTest::newRow("lone surrogates") << lone;
    CFileInfo empty;
    QTest::newRow("nothing known") << empty;
    // The ends of the 64-bit range are where a packing by differences or by shorter numbers would
    // overflow. A negative nanosecond part and an identity with all bits set are included because
    // the packed form has to return whatever it was given, plausible or not.
    const qint64 iMin = std::numeric_limits<qint64>::min();
    const qint64 iMax = std::numeric_limits<qint64>::max();
    CFileInfo extreme = plain;
    extreme.iFileSize = iMax;
    extreme.lastWrite = {iMin, -1};
    extreme.statusChange = {iMax, 999999999};
    extreme.iLastWriteTime = iMax;
    extreme.iCreationTime = iMin + 1;
    extreme.iLastAccessTime = 0;
    extreme.id = {~quint64(0), ~quint64(0)};
    QTest::newRow("extreme numbers") << extreme;
    // Here the file's device differs from its folder's, so the one cannot be derived from the
    // other. 255, 65535 and 0xffffffff are the largest values that 8, 16 and 32 bits hold, and a
    // packed form with less room for these fields would cut them off.
    CFileInfo marked = plain;
    marked.id.iDevice = 9; // a file mounted into its folder
    marked.bLink = true;
    marked.strFullMD5 = "d41d8cd98f00b204e9800998ecf8427e";
    marked.iDigestClass = 255;
    marked.iNames = 65535;
    marked.iReadAt = 0xffffffffu;
    QTest::newRow("every mark") << marked;
    CFileInfo huge = plain;
    huge.strFileName = QString(1500000, 'n'); // more than a chunk
    QTest::newRow("name longer than a chunk") << huge;
}

void TestWalk::packedRecordsComeBackWhole()
{
    QFETCH(CFileInfo, record);
    // Among others of another folder whose names fill chunks, so that entries meet their ends.
    CPackedRecords packed;
    CFileInfo other;
    other.strFilePath = "/elsewhere";
    other.folderId = {5, 6};
    other.id = {5, 0};
    other.iFileSize = 7;
    std::vector<size_t> entries;
    // The record goes in at i = 500, 1500 and so on up to 5500, six times among 6000 others, so it
    // is stored at six different distances from a chunk's end. The first copy follows the entries
    // 0 to 500 and gets index 501; add() returns that index, and make(), id() and size() take it.
    for (int i = 0; i < 6000; ++i) {
        other.strFileName = QString(300, QChar('a' + i % 26));
        other.id.iInode = quint64(i);
        packed.add(other);
        if (i % 1000 == 500)
            entries.push_back(packed.add(record));
    }
    for (const size_t iEntry : entries) {
        // make() builds a new record that the caller owns, hence the unique_ptr. Comparing the
        // lists from fields() makes a failure report the index of the field that differs.
        const std::unique_ptr<CFileInfo> pMade(packed.make(iEntry));
        QCOMPARE(fields(*pMade), fields(record));
        QCOMPARE(packed.id(iEntry), record.id);
        QCOMPARE(packed.size(iEntry), record.iFileSize);
    }
    // Entry 0 and the last entry are both from "/elsewhere", with the tested record packed between
    // them six times. 5999 % 26 is 19, so the last name consists of the letter t.
    const std::unique_ptr<CFileInfo> pFirst(packed.make(0));
    const std::unique_ptr<CFileInfo> pLast(packed.make(packed.count() - 1));
    QCOMPARE(pLast->strFileName, QString(300, QChar('a' + 5999 % 26)));
    // The records of one folder share its text, as the walk's do.
    QVERIFY(pFirst->strFilePath.constData() == pLast->strFilePath.constData());
    // By size, largest first, then in the order packed.
    const std::vector<quint32> order = packed.bySize();
    QCOMPARE(order.size(), packed.count());
    // Most entries have size 7, so the rule for equal sizes decides nearly the whole order. With
    // the plain record, its six entries of 3456789 bytes come first and the 6000 others follow by
    // rising index.
    for (size_t i = 1; i < order.size(); ++i) {
        const qint64 a = packed.size(order[i - 1]), b = packed.size(order[i]);
        QVERIFY(a > b || (a == b && order[i - 1] < order[i]));
    }
}

void TestWalk::matchesQDirWalk()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/b.txt", "bb");
    write(r + "/A.txt", "a");
    write(r + "/a_dir/x.bin", bytes(3000, 1));
    write(r + "/a_dir/Y.bin", "");
    write(r + "/C", "c");
    write(r + "/Zed/deep/er/f.dat", "f");
    write(r + "/中文.txt", "zh");
    write(r + "/ärger.txt", "ae");
    write(r + "/zz.txt", "z");
    // Names around the letters in code order, where folding the case moves them past others.
    for (const char* pName : {"_under.txt", "[bracket].txt", "Ab2.txt", "ab10.txt", "a.b.txt", "Æther.txt",
                              "ß.txt", "ss.txt", "😀.txt", "~tilde.txt", "0zero.txt", "ZZ_top.txt"})
        write(r + "/" + QString::fromUtf8(pName), pName);
    // A file just written has nearly the same access and write time, which would hide two columns
    // that were exchanged. Unequal times make that visible, and those of C lie close to the epoch.
    setTimes(r + "/b.txt", 1000000000, 1600000000);
    setTimes(r + "/C", 1, 86399);

    // The reference is taken before the scan. A default search also reads contents, which may move
    // a file's last access time past the value that the walk recorded.
    QList<Row> expected;
    referenceWalk(r, expected);
    CFileCache cache;
    QCOMPARE(scan(cache, {r}), expected.size());
    QCOMPARE(rows(cache), expected);
    // Files and folders interleave by name: A.txt, then the files of a_dir, then b.txt.
    QStringList listNames;
    for (const Row& row : std::as_const(expected))
        listNames.append(row.strFileName);
    QVERIFY(listNames.indexOf("A.txt") < listNames.indexOf("x.bin"));
    QVERIFY(listNames.indexOf("x.bin") < listNames.indexOf("b.txt"));
}

void TestWalk::suffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("two dots") << "archive.tar.gz"
                              << "gz";
    QTest::newRow("no dot") << "README"
                            << "";
    // The suffix keeps its case in the store. Whether two types count as the same is a question
    // for the grouping, not for the walk.
    QTest::newRow("upper case") << "Photo.JPG"
                                << "JPG";
    QTest::newRow("trailing dot") << "name."
                                  << "";
    QTest::newRow("Chinese") << QStringLiteral("报告.文档") << QStringLiteral("文档");
}

// The type is checked twice, against the table's value and against QFileInfo::suffix(), so the
// walk's own way of cutting the name has to agree with Qt's in every row.
void TestWalk::suffix()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QTemporaryDir dir;
    write(dir.filePath(name), "x");
    CFileCache cache;
    QCOMPARE(scan(cache, {dir.path()}), 1);
    const QList<Row> list = rows(cache);
    QCOMPARE(list.first().strFileName, name);
    QCOMPARE(list.first().strFileType, type);
    QCOMPARE(list.first().strFileType, QFileInfo(dir.filePath(name)).suffix());
}

void TestWalk::skipsHiddenAndSpecialEntries()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/.hidden", "h");
    // A file with an ordinary name inside a hidden folder: it must be missing because the folder
    // is not entered, not because of its own name.
    write(r + "/.hiddendir/inside.txt", "h");
    write(r + "/visible.txt", "v");
    write(r + "/empty.txt", "");
    // Opening a FIFO for reading blocks until something writes to it, so a search that recorded
    // this entry and read its content could hang.
    QVERIFY(mkfifo(QFile::encodeName(r + "/fifo").constData(), 0600) == 0);
    // QFile::link takes the target first and the link's name second. The target does not exist, so
    // the link leads to no file that could be recorded.
    QVERIFY(QFile::link(r + "/nowhere", r + "/broken"));

    CFileCache cache;
    QCOMPARE(scan(cache, {r}), 2);
    QCOMPARE(names(cache), (QStringList{r + "/empty.txt", r + "/visible.txt"}));
    QCOMPARE(rows(cache).first().iFileSize, qint64(0));
}

void TestWalk::patternsAreWildcardsOnly_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("leftOut");
    QTest::newRow("brackets are letters") << "[x]"
                                          << "[x]" << true;
    QTest::newRow("brackets are no set") << "[x]"
                                         << "x" << false;
    QTest::newRow("any case") << "*.JPG"
                              << "photo.jpg" << true;
    QTest::newRow("pieces in order") << "a*b*c"
                                     << "aXbYc" << true;
    QTest::newRow("pieces out of order") << "a*b*c"
                                         << "acb" << false;
    // The part before the star and the part after it need characters of their own, so this pattern
    // fits names of four characters and more. Checking just that "ab" starts with ab and ends with
    // ab would match wrongly.
    QTest::newRow("head and tail do not overlap") << "ab*ab"
                                                  << "ab" << false;
    // The first a is followed by another a, so a search that stopped at its first attempt would
    // fail. The piece after the last star has to be compared with the end of the name.
    QTest::newRow("tail after a false start") << "*ab"
                                              << "aab" << true;
    QTest::newRow("one character, none there") << "?"
                                               << "" << false;
    QTest::newRow("star then one") << "*?"
                                   << "x" << true;
    // In the source the backslash is doubled; the pattern is a, backslash, star. The backslash
    // stands for itself and does not take away the star's meaning, so the star covers the b.
    QTest::newRow("backslash is a letter") << "a\\*"
                                           << "a\\b" << true;
    // What made a regular expression backtrack for ever: thousands of stars, and many pieces
    // that each match everywhere but the last does not.
    QTest::newRow("thousands of stars") << QString(5000, '*') + "a" << QString(255, 'b') << false;
    QTest::newRow("pieces everywhere") << QString("*a").repeated(60) + "*b*" << QString(250, 'a') << false;
    // Sixty of the 250 letters satisfy the first pieces, the b near the end satisfies the last
    // one, and the final star takes the closing a. The work spent on the row before must not be
    // saved by giving up on names that do fit.
    QTest::newRow("pieces everywhere, then the last")
        << QString("*a").repeated(60) + "*b*" << QString(250, 'a') + "ba" << true;
}

void TestWalk::patternsAreWildcardsOnly()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, leftOut);
    CWalkOptions options;
    // With hidden names let in, the result depends on the pattern alone.
    options.bIncludeHidden = true;
    options.setPatterns({pattern});
    QCOMPARE(options.leavesOutName(name), leftOut);
}

void TestWalk::searchOptionsLeaveOut_data()
{
    QTest::addColumn<qint64>("minSize");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("recorded"); // relative to the tree
    // Counts entries left out, whatever the reason, but not what lies inside a folder left out. In
    // the row "patterns" the six files are .top, a/b/.z, Thumbs.db, a/sub/THUMBS.DB, a/photo.JPG
    // and a/nine.txt; the three folders are a/.deep, a/b/.hid and a/node_modules, whose m.js is
    // not counted. The pattern of a single blank leaves nothing out.
    QTest::addColumn<int>("leftFiles");
    QTest::addColumn<int>("leftFolders");

    const QStringList visible = {"Thumbs.db",   "a/empty.dat",     "a/nine.txt", "a/node_modules/m.js",
                                 "a/photo.JPG", "a/sub/THUMBS.DB", "a/ten.txt",  "node_modules.txt"};
    // The defaults: hidden entries at any depth, nothing else; a hidden folder counts once.
    QTest::newRow("defaults") << qint64(0) << false << false << QStringList() << visible << 2 << 2;
    QStringList all = visible + QStringList{".top", "a/.deep/x.txt", "a/b/.hid/y.txt", "a/b/.z"};
    all.sort(Qt::CaseInsensitive);
    QTest::newRow("hidden included") << qint64(0) << false << true << QStringList() << all << 0 << 0;
    // Ten bytes and more are kept, nine left out; so is the empty file.
    QTest::newRow("at least ten bytes")
        << qint64(10) << false << false << QStringList()
        << QStringList{"Thumbs.db",       "a/node_modules/m.js", "a/photo.JPG",
                       "a/sub/THUMBS.DB", "a/ten.txt",           "node_modules.txt"}
        << 4 << 2;
    QStringList noEmpty = visible;
    noEmpty.removeAll("a/empty.dat");
    QTest::newRow("empty files") << qint64(0) << true << false << QStringList() << noEmpty << 3 << 2;
    // Whole names, any case: a folder's content goes with it, a name only like it stays.
    QTest::newRow("patterns") << qint64(0) << false << false
                              << QStringList{"node_modules", "thumbs.db", "*.jpg", "?ine.txt", " "}
                              << QStringList{"a/empty.dat", "a/ten.txt", "node_modules.txt"} << 6 << 3;
}

void TestWalk::searchOptionsLeaveOut()
{
    QFETCH(qint64, minSize);
    QFETCH(bool, skipEmpty);
    QFETCH(bool, hidden);
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, recorded);
    QFETCH(int, leftFiles);
    QFETCH(int, leftFolders);
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/Thumbs.db", QByteArray(20, 't'));
    write(r + "/node_modules.txt", QByteArray(20, 'n'));
    write(r + "/.top", "h");
    write(r + "/a/ten.txt", QByteArray(10, 'x'));
    write(r + "/a/nine.txt", QByteArray(9, 'x'));
    write(r + "/a/empty.dat", "");
    write(r + "/a/photo.JPG", QByteArray(30, 'p'));
    write(r + "/a/node_modules/m.js", QByteArray(20, 'm'));
    write(r + "/a/sub/THUMBS.DB", QByteArray(20, 't'));
    write(r + "/a/.deep/x.txt", "x");
    write(r + "/a/b/.hid/y.txt", "y");
    write(r + "/a/b/.z", "z");

    CCfg cfg;
    cfg.listFindPath = {r};
    cfg.iMinFileSize = minSize;
    cfg.bSkipEmptyFiles = skipEmpty;
    cfg.bIncludeHidden = hidden;
    cfg.listExcludeNames = patterns;
    CFileCache cache;
    cache.open();
    cache.find(cfg);
    QStringList listFound;
    // Cuts off the temporary folder and the slash after it, which leaves paths in the form that
    // the table uses.
    for (const QString& strName : names(cache))
        listFound.append(strName.mid(r.size() + 1));
    // Both lists are sorted in the same way, because this test is about which files are recorded
    // and not about their order.
    listFound.sort(Qt::CaseInsensitive);
    recorded.sort(Qt::CaseInsensitive);
    QCOMPARE(listFound, recorded);
    QCOMPARE(cache.leftOutFiles(), leftFiles);
    QCOMPARE(cache.leftOutFolders(), leftFolders);
}

void TestWalk::recordsEachFileOnce_data()
{
    QTest::addColumn<QStringList>("folders"); // relative to the tree; "" is the tree itself
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("listed twice") << QStringList{"", ""} << QStringList{"/sub/s.txt", "/t.txt"};
    QTest::newRow("folder then its sub-folder")
        << QStringList{"", "/sub"} << QStringList{"/sub/s.txt", "/t.txt"};
    QTest::newRow("sub-folder then folder") << QStringList{"/sub", ""} << QStringList{"/sub/s.txt", "/t.txt"};
    // Both entries name the same folder once the ".." is resolved, so comparing the paths as they
    // were typed would not be enough.
    QTest::newRow("other spelling") << QStringList{"", "/sub/../"} << QStringList{"/sub/s.txt", "/t.txt"};
}

void TestWalk::recordsEachFileOnce()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/sub/s.txt", "same");
    write(r + "/t.txt", "same");
    QStringList listPaths;
    for (const QString& strFolder : folders)
        listPaths.append(r + strFolder);
    QStringList listExpected;
    for (const QString& strFile : expected)
        listExpected.append(r + strFile);

    CFileCache cache;
    QCOMPARE(scan(cache, listPaths), expected.size());
    QStringList listNames = names(cache);
    // The order of the listed folders changes the order of the walk: with the sub-folder first,
    // its file is recorded first. Sorting lets all rows share one expectation.
    listNames.sort();
    QCOMPARE(listNames, listExpected);
}

void TestWalk::linkLoopEnds()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/a/file.txt", "x");
    write(r + "/a/b/other.txt", "y");
    QVERIFY(QFile::link(r + "/a", r + "/a/b/up"));            // loop back to an ancestor
    QVERIFY(QFile::link(r + "/a/file.txt", r + "/a/b/ln"));   // a second way to a recorded file
    // The link is made before its target exists and points nowhere until the write below. The
    // target lies outside the folder that is scanned, so the walk of r/a does not meet it under
    // its own name.
    QVERIFY(QFile::link(r + "/outside.txt", r + "/a/b/ext")); // a link is the only way to this file
    write(r + "/outside.txt", "z");

    CFileCache cache;
    QCOMPARE(scan(cache, {r + "/a"}), 3);
    // file.txt is recorded by its own name, though the link "ln" comes first in the walk; the link
    // "ext" stands for a file reached no other way, recorded after the walk and marked as a link.
    QCOMPARE(names(cache), (QStringList{r + "/a/b/other.txt", r + "/a/file.txt", r + "/a/b/ext"}));

    // The same when the search packs the walk's records: each file once, in the groups too.
    write(r + "/a/copy.txt", "x");
    write(r + "/a/b/z.txt", "z");
    CFileCache search;
    search.open();
    CCfg cfg;
    cfg.bFileSizeIsSame = cfg.bFullContentIsSame = true;
    // "ext" has no suffix and z.txt has one, so with the type compared these two would not form a
    // group.
    cfg.bFileTypeIsSame = false;
    cfg.listFindPath = {r + "/a"};
    QCOMPARE(search.find(cfg), 0);
    // The three files from before plus copy.txt and z.txt. All hold one byte, so the content
    // decides: x twice, z twice, and other.txt alone with its y, which is why it is in no group
    // below.
    QCOMPARE(search.fileCount(), 5);
    QStringList listGroups;
    for (const QList<CFileInfo*>* pGroup : search.finalGroups().groups()) {
        QStringList listNames;
        for (const CFileInfo* pFileInfo : *pGroup)
            listNames << pFileInfo->fullPath().mid(r.size()) + (pFileInfo->bLink ? " (link)" : "");
        listGroups << listNames.join(' ');
    }
    QCOMPARE(listGroups, (QStringList{"/a/copy.txt /a/file.txt", "/a/b/z.txt /a/b/ext (link)"}));
}

// Two hard links share one device and inode, yet both are recorded. The identity of a file alone
// must therefore not be the reason to drop a record; what is dropped elsewhere in these tests is a
// second path to the same name.
void TestWalk::hardLinksStayTwoRecords()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/one.txt", "data");
    // The system call is used because QFile::link makes a symbolic link, which the walk treats
    // differently.
    QVERIFY(::link(QFile::encodeName(r + "/one.txt").constData(),
                   QFile::encodeName(r + "/two.txt").constData()) == 0);
    CFileCache cache;
    QCOMPARE(scan(cache, {r}), 2);
}

void TestWalk::namesOfOneFileAreNoGroup_data()
{
    QTest::addColumn<bool>("content");
    QTest::addColumn<bool>("shown"); // [Names] ShowNamesOfOneFile
    QTest::newRow("content, left out") << true << false;
    QTest::newRow("content, shown") << true << true;
    QTest::newRow("size only, left out") << false << false;
    QTest::newRow("size only, shown") << false << true;
}

void TestWalk::namesOfOneFileAreNoGroup()
{
    // Two names of one file are no copies: their group goes unless asked for. A group of real
    // copies keeps every name of each.
    QFETCH(bool, content);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString r = dir.path();
    auto hardLink = [](const QString& strFrom, const QString& strTo) {
        return ::link(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTo).constData()) == 0;
    };
    // The two contents are 8 and 11 bytes long, so the groups separate by size alone and the rows
    // without a content comparison can expect the same result.
    write(r + "/a/one.txt", "one file");
    QVERIFY(hardLink(r + "/a/one.txt", r + "/a/two.txt"));
    write(r + "/b/x.dat", "two copies!");
    write(r + "/b/y.dat", "two copies!");
    QVERIFY(hardLink(r + "/b/y.dat", r + "/b/y-name.dat"));
    CCfg cfg;
    cfg.bFileTypeIsSame = false;
    cfg.bFileSizeIsSame = true;
    cfg.bFullContentIsSame = content;
    cfg.bShowNamesOfOneFile = shown;
    cfg.listFindPath = {r};
    CFileCache cache;
    cache.open();
    cache.find(cfg);
    QStringList listGroups;
    for (const QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
        QStringList listNames;
        for (const CFileInfo* pFileInfo : *pGroup)
            listNames.append(pFileInfo->strFileName);
        listNames.sort();
        listGroups.append(listNames.join(' '));
    }
    listGroups.sort();
    // Three names but two files, x.dat and y.dat. Because there are two different files this group
    // stays in every row, with the second name of y.dat in it. The names are in sorted order,
    // where the hyphen comes before the dot.
    QStringList expected{"x.dat y-name.dat y.dat"};
    if (shown)
        expected.prepend("one.txt two.txt");
    QCOMPARE(listGroups, expected);
}

void TestWalk::oneFolderAtTwoPlaces_data()
{
    QTest::addColumn<bool>("bindMount"); // else a link to the folder
    QTest::newRow("bind mount") << true;
    QTest::newRow("folder link") << false;
}

void TestWalk::oneFolderAtTwoPlaces()
{
    QFETCH(bool, bindMount);
    QTemporaryDir dir;
    const QString r = dir.path();
    write(r + "/photos/a.jpg", "only copy");
    write(r + "/photos/sub/b.jpg", "only copy");
    // Declared after dir and so destroyed before it: the mount object ends while the temporary
    // folder still exists, and the folder is removed last.
    std::unique_ptr<Mount> pMount;
    if (bindMount) {
        pMount = std::make_unique<Mount>(Mount::bind(r + "/photos"), r + "/again");
        if (!pMount->ok())
            QSKIP("mount --bind is not permitted here");
    } else {
        QVERIFY(QFile::link(r + "/photos", r + "/again"));
    }
    // Each way of listing reaches every file once; through a link, by its real path, though
    // the link ("again") comes first in the walk.
    for (const QStringList& listPaths : {QStringList{r + "/photos", r + "/again"}, QStringList{r}}) {
        CFileCache cache;
        QCOMPARE(scan(cache, listPaths), 2);
        QStringList listNames = names(cache);
        // Asks that a name occurs once without saying at which of the two places. With a bind
        // mount both paths are equally real; for a link the check below settles that the real path
        // is used.
        QCOMPARE(listNames.filter("/a.jpg").size(), 1);
        QCOMPARE(listNames.filter("/b.jpg").size(), 1);
        if (!bindMount)
            QCOMPARE(listNames.filter(r + "/photos/").size(), 2);
    }
    // A folder reached through a link alone is walked at the link's path.
    if (!bindMount) {
        CFileCache cache;
        QCOMPARE(scan(cache, {r + "/again"}), 2);
        QCOMPARE(names(cache).filter(r + "/again/").size(), 2);
    }
}

void TestWalk::emptyAndMissingFolders()
{
    WorkingDir dir;
    write(dir.filePath("here.txt"), "in the working directory");
    CFileCache cache;
    // An empty path must not be taken for the working directory, or here.txt would be found. A
    // missing folder and a path that names a file contribute nothing either, and none of the three
    // stops the search.
    QCOMPARE(scan(cache, {QString(), dir.filePath("missing"), dir.filePath("here.txt")}), 0);
}

void TestWalk::pathsAreAbsoluteAndClean()
{
    WorkingDir dir;
    write(dir.filePath("sub/f.txt"), "f");
    CFileCache cache;
    scan(cache, {QStringLiteral("./sub/")});
    QCOMPARE(names(cache), QStringList{dir.filePath("sub") + "/f.txt"});
}

void TestWalk::databaseFile()
{
    QTemporaryDir dir;
    write(dir.filePath("tree/a.txt"), "same");
    write(dir.filePath("tree/b.txt"), "same");
    write(dir.filePath("tree/c.txt"), "diff");
    const QString strDb = dir.filePath("twinsift.db");

    {
        CFileCache cache;
        CCfg cfg;
        // Without a content comparison no digest is computed, so FullMD5 is expected as empty text
        // in the rows, and ResultFile is expected without rows.
        cfg.bFullContentIsSame = false;
        cfg.listFindPath = {dir.filePath("tree")};
        cache.open();
        cache.find(cfg);
        QCOMPARE(cache.save(strDb), 0);
    }
    {
        SQLite::Database db(strDb.toStdString());
        // sqlite_master lists indexes and other objects besides tables, so comparing the complete
        // list of names also proves that the file holds nothing but these two tables.
        SQLite::Statement schema(db, "SELECT name, sql FROM sqlite_master ORDER BY name");
        QStringList listTables;
        while (schema.executeStep()) {
            listTables.append(QString::fromStdString(schema.getColumn(0).getString()));
            QVERIFY(
                QString::fromStdString(schema.getColumn(1).getString())
                    .contains("[FilePath] NVARCHAR(10240), [FileName] NVARCHAR(10240), [FileSize] INT64(16), "
                              "[FileType] NVARCHAR(1024), [CreationTime] NVARCHAR(32), [LastAccessTime] "
                              "NVARCHAR(32), [LastWriteTime] NVARCHAR(32), [PartMD5] NVARCHAR(64), [FullMD5] "
                              "NVARCHAR(64)"));
        }
        QCOMPARE(listTables, (QStringList{"FindFile", "ResultFile"}));
        QCOMPARE(db.execAndGet("SELECT count(*) FROM FindFile").getInt(), 3);
        QCOMPARE(db.execAndGet("SELECT count(*) FROM ResultFile").getInt(), 0);
        // An empty text and NULL look alike when read as a string. typeof tells them apart, and
        // the count of 3 requires it of all the rows.
        QCOMPARE(
            db.execAndGet("SELECT count(*) FROM FindFile WHERE typeof(PartMD5) = 'text' AND PartMD5 = '' "
                          "AND typeof(FullMD5) = 'text' AND FullMD5 = '' AND typeof(FileSize) = 'integer'")
                .getInt(),
            3);
    }
    {
        // The next search replaces the file's content completely.
        CFileCache cache;
        CCfg cfg;
        cfg.listFindPath = {dir.filePath("tree")};
        // The file already holds three rows from the first search. Had save() added to them
        // instead of replacing them, more than the two rows of a.txt and b.txt would be counted
        // below.
        QFile::remove(dir.filePath("tree/c.txt"));
        cache.open();
        cache.find(cfg);
        cache.save(strDb);
    }
    SQLite::Database db(strDb.toStdString());
    QCOMPARE(db.execAndGet("SELECT count(*) FROM FindFile").getInt(), 2);
    // toHex() gives lower-case digits and the comparison in SQL respects case, so this also fixes
    // the form in which digests are stored.
    QCOMPARE(db.execAndGet("SELECT count(*) FROM ResultFile WHERE FullMD5 = '" +
                           QCryptographicHash::hash("same", QCryptographicHash::Md5).toHex().toStdString() +
                           "'")
                 .getInt(),
             2);
}

void TestWalk::treeBeyondWhatIsListedAhead()
{
    // More entries than are listed ahead, in folders of folders: the listings wait for the walk,
    // and it records every file once, in its order.
    QTemporaryDir dir;
    const QString r = dir.path();
    // Tied to the prefetcher's own limit, so the tree stays larger than it if the limit is
    // changed. As 7 and 13 have no common factor, the files spread over 91 folders at the second
    // level.
    const int iFiles = int(CDirPrefetcher::kMostAhead) + 3000;
    for (int i = 0; i < iFiles; ++i)
        QVERIFY(write(QStringLiteral("%1/d%2/e%3/f%4").arg(r).arg(i % 7).arg(i % 13).arg(i),
                      QByteArray::number(i % 5)));
    QList<Row> expected;
    referenceWalk(r, expected);
    QCOMPARE(expected.size(), iFiles);
    CFileCache cache;
    QCOMPARE(scan(cache, {r}), iFiles);
    QCOMPARE(rows(cache), expected);
}

void TestWalk::freeingWriterWaitsForTheStore()
{
    // Records added far faster than the store takes them: the writer holds the adder back, and
    // writes and frees every one (the sanitizers' build finds any it left or freed twice), each
    // row in its place and whole, though the writer keeps them packed meanwhile.
    SQLite::Database database(":memory:", SQLite::OPEN_READWRITE);
    database.exec(CRecordStatements::createTable("FindFile").toStdString());
    const int iCount = int(CRowWriter::kMostWaiting) + 20000;
    // One name in a thousand has characters outside ASCII, so a change between narrow and wide
    // text happens in the midst of the packed records. The folder changes every 5000 rows, which
    // would reveal a row written with its neighbour's folder.
    auto nameOf = [](int i) {
        return (i % 1000 == 0 ? QStringLiteral("照片 ") : QString()) + QString::number(i);
    };
    auto folderOf = [](int i) { return QStringLiteral("/f/%1").arg(i / 5000); };
    {
        CRowWriter writer(database, "FindFile", false, true);
        for (int i = 0; i < iCount; ++i) {
            // add() takes the record over and the writer frees it, so nothing is deleted here and
            // the pointer must not be used after the call.
            auto* pRecord = new CFileInfo();
            pRecord->strFilePath = folderOf(i);
            pRecord->strFileName = nameOf(i);
            pRecord->iFileSize = i;
            pRecord->iLastWriteTime = 1700000000 + i;
            writer.add(pRecord);
        }
        // Waits until the remaining rows are written. The table is read below over the same
        // connection, and rows still waiting would be missing there.
        writer.finish();
    }
    SQLite::Statement rows(database,
                           "SELECT FilePath, FileName, FileSize, LastWriteTime FROM FindFile ORDER BY rowid");
    // Declared outside the loop because its final value is the number of rows. The checks in the
    // loop cover the rows that exist; a shortfall at the end shows only in the comparison with
    // iCount.
    int iRow = 0;
    for (; rows.executeStep(); ++iRow) {
        const QString strWhere = QString::number(iRow);
        QCOMPARE(QString::fromStdString(rows.getColumn(0).getString()), folderOf(iRow));
        QVERIFY2(QString::fromStdString(rows.getColumn(1).getString()) == nameOf(iRow), qPrintable(strWhere));
        QVERIFY2(rows.getColumn(2).getInt64() == iRow, qPrintable(strWhere));
        QVERIFY2(QString::fromStdString(rows.getColumn(3).getString()) == CTimeText::text(1700000000 + iRow),
                 qPrintable(strWhere));
    }
    QCOMPARE(iRow, iCount);
}

void TestWalk::storeErrorMidWalk()
{
    // The store refuses one row in the middle of a walk of several hundred files: the search
    // stops with the store's message, and none of the walk's rows stay.
    QTemporaryDir dir;
    // Six folders of a hundred files, with names padded to two digits. i = 350 gives d3/f50.txt,
    // the row that the trigger refuses.
    for (int i = 0; i < 600; ++i)
        write(dir.filePath(QStringLiteral("tree/d%1/f%2.txt").arg(i / 100).arg(i % 100, 2, 10, QChar('0'))),
              "x");
    CFileCache cache;
    cache.open();
    // The table must exist first, so the trigger is made after open(). It also has to survive the
    // start of find(): dropping a table takes its triggers with it. Both conditions are needed, as
    // each of the six folders has an f50.txt.
    cache.database()->exec("CREATE TRIGGER refuse BEFORE INSERT ON FindFile WHEN NEW.FileName = 'f50.txt' "
                           "AND NEW.FilePath LIKE '%/d3' BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    CCfg cfg;
    cfg.listFindPath = {dir.filePath("tree")};
    // Stays empty if find() does not throw, and the comparison below then fails.
    QString strError;
    try {
        cache.find(cfg);
    } catch (const std::exception& e) {
        strError = QString::fromUtf8(e.what());
    }
    QCOMPARE(strError, QString("row refused"));
    QVERIFY(cache.finalGroups().groups().isEmpty());
    QCOMPARE(rows(cache).size(), 0); // the walk's transaction was rolled back
}

void TestWalk::storedTextIsUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString("");
    QTest::newRow("ASCII") << QString("report 2024.txt");
    QTest::newRow("two-byte letters") << QString("Übersicht ß");
    QTest::newRow("Chinese") << QString("报告 文档");
    QTest::newRow("beyond the BMP") << QString::fromUtf16(u"\U0001F600 x");
    // Both characters lie directly above the surrogates or further up, so they are single units
    // that take three bytes. A test for surrogates that lacks an upper bound would treat them
    // wrongly.
    QTest::newRow("last BMP letters") << QString::fromUtf16(u"\uFFFD\uE000");
    // The literal is split because a hexadecimal escape takes as many digits as follow: the b
    // would otherwise become part of the number.
    QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xD800"
                                                               u"b");
    QTest::newRow("lone low surrogate at the end") << QString::fromUtf16(u"a\xDC00");
    QTest::newRow("pair reversed") << QString::fromUtf16(u"\xDC00\xD800");
}

void TestWalk::storedTextIsUtf8()
{
    // Every text column holds the bytes QString::toUtf8() gives, stored as text; the times
    // (kept as numbers) as their texts, the type as the name gives it, PartMD5 (which nothing
    // fills) as the empty text.
    QFETCH(QString, text);
    CFileCache cache;
    cache.open();
    CFileInfo info;
    info.strFilePath = text;
    // The added letter keeps the name from being empty and reaches into the suffix: "report
    // 2024.txt" becomes "report 2024.txtn", with the type "txtn".
    info.strFileName = text + "n";
    info.iCreationTime = 0;
    info.iLastAccessTime = 10413792000LL;
    // Lies before year 1, where the usual form of a date does not apply. Such a time is stored as
    // an at sign followed by the number, as the expected values below show.
    info.iLastWriteTime = -70000000000LL;
    info.strFullMD5 = text;
    CRecordRows::insertFindFile(cache.database(), info);
    SQLite::Statement query(*cache.database(),
                            "SELECT typeof(FilePath), hex(FilePath), hex(FileName), hex(FileType), "
                            "hex(CreationTime), hex(LastAccessTime), hex(LastWriteTime), hex(PartMD5), "
                            "hex(FullMD5), typeof(PartMD5) FROM FindFile");
    QVERIFY(query.executeStep());
    QCOMPARE(QString::fromStdString(query.getColumn(0).getString()), QString("text"));
    // SQLite's hex() writes capital digits, so the expected text is turned to capitals as well.
    auto hex = [](const QString& strText) { return strText.toUtf8().toHex().toUpper(); };
    const QByteArray expected[] = {hex(text),
                                   hex(text + "n"),
                                   hex(info.fileType().toString()), // made from the name
                                   hex(CTimeText::text(0)),
                                   hex(CTimeText::text(10413792000LL)),
                                   hex("@-70000000000"),
                                   QByteArray(),
                                   hex(text)};
    // Column 0 holds a typeof, so column i belongs to expected[i - 1]. hex() gives an empty text
    // for NULL too; for PartMD5 it is the typeof in column 9 that proves an empty text was stored.
    for (int i = 1; i < 9; ++i)
        QCOMPARE(QByteArray::fromStdString(query.getColumn(i).getString()), expected[i - 1]);
    QCOMPARE(QString::fromStdString(query.getColumn(9).getString()), QString("text"));
    // What the store is given and what is shown are one text: every column's UTF-8 is its text's.
    info.iFileSize = 9876543210123LL;
    for (int i = 0; i < CFileColumns::kCount; ++i) {
        const CFileColumn& column = CFileColumns::at(i);
        // utf8Room() is an upper bound for the bytes that utf8() writes into the buffer. utf8()
        // returns the end of what it wrote, and the buffer is cut to that length before the
        // comparison.
        QByteArray bytes(qsizetype(CFileColumns::utf8Room(info, column)), '\0');
        bytes.truncate(CFileColumns::utf8(info, column, bytes.data()) - bytes.data());
        QCOMPARE(bytes, CFileColumns::text(info, column).toUtf8());
    }
}

void TestWalk::timeText_data()
{
    QTest::addColumn<QByteArray>("zone");
    // Some of these zones are not whole hours from UTC, such as Kathmandu with 5:45, and Lord Howe
    // shifts by half an hour in summer. Code that assumes offsets or shifts of full hours fails in
    // them.
    for (const char* pZone : {"UTC", "Asia/Shanghai", "Europe/Berlin", "America/St_Johns",
                              "Australia/Lord_Howe", "Asia/Kathmandu"})
        QTest::newRow(pZone) << QByteArray(pZone);
}

void TestWalk::timeText()
{
    QFETCH(QByteArray, zone);
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", zone);
    // The C library keeps the zone it has read; tzset() makes it look at TZ again. Each change of
    // the variable here is followed by this call.
    tzset();
    // Around daylight-saving changes (both ways), far past and future, and the example of the form.
    QList<qint64> listTimes = {1,          86399,      -31536000,  4102444800LL, 1616893199, 1616893200,
                               1635641999, 1635642000, 1617465600, 1633190400,   1615089909};
    for (qint64 t = 1609459200; t < 1640995200; t += 1800 + 7) // every half hour or so through 2021
        listTimes.append(t);
    // One object serves all the times, so what it remembers from one time is still there when the
    // next one is formatted.
    CTimeText timeText;
    for (qint64 t : listTimes) {
        for (int i = 0; i < 2; ++i) { // made, then with the hour's offset known
            if (timeText.format(t) != localTimeText(t)) {
                qputenv("TZ", oldZone);
                tzset();
                QCOMPARE(timeText.format(t), localTimeText(t));
            }
        }
        // Read back from the store: the same text, in an hour that repeats too.
        qint64 iBack = 0;
        if (!CTimeText::parse(timeText.format(t), iBack) || timeText.format(iBack) != timeText.format(t)) {
            // The text is made before the zone is put back, since it depends on the zone. QFAIL
            // leaves the function at once, so TZ has to be restored before it.
            const QString strText = timeText.format(t);
            qputenv("TZ", oldZone);
            tzset();
            QFAIL(qPrintable(strText + " read back as " + QString::number(iBack)));
        }
    }
    qputenv("TZ", oldZone);
    tzset();
    // 1615104309 is 08:05:09 in UTC. Subtracting the local offset at that moment cancels the one
    // that format() adds, so the expected text holds wherever the test runs.
    QCOMPARE(CTimeText().format(1615104309 - QDateTime::fromSecsSinceEpoch(1615104309).offsetFromUtc()),
             QString("2021-03-07 08:05:09"));

    // Times a hostile disk may hold: each its own text, never an empty or a shared one.
    const QList<qint64> listOdd = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1,
                                   -62135596801LL /* before year 1 */, -62167219200LL,
                                   253402300800LL /* year 10000 */,    std::numeric_limits<qint64>::max() - 1,
                                   std::numeric_limits<qint64>::max()};
    // A set drops duplicates, so its size equals that of the list only if no two of these times
    // share a text.
    QSet<QString> setTexts;
    for (qint64 t : listOdd) {
        const QString strText = timeText.format(t);
        QVERIFY(!strText.isEmpty());
        setTexts.insert(strText);
    }
    QCOMPARE(setTexts.size(), listOdd.size());
    QCOMPARE(timeText.format(std::numeric_limits<qint64>::max()), QString("@9223372036854775807"));
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The class is
// declared in this source file and uses Q_OBJECT, which is why the generated moc code is included
// after it.
QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
