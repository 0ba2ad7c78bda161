/*
 * Exercises CCfg's settings file from both ends: hand-written INI text is loaded and compared with
 * expected members, and filled-in CCfg objects are saved and read back through a second CCfg,
 * through QSettings or as raw bytes. Two table-driven tests take their rows from the matching data
 * slot, while the others build their own case. Tests that touch the disk work in a temporary
 * folder of their own, so no settings pass from one to the next. The last test makes the target
 * unwritable through the file system and checks the return code, the reason given and the
 * untouched old content.
 */
#include "Mounts.h"
#include "TestFiles.h"
#include "base/CCfg.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots as tests and pairs a slot with its rows by name: load_data()
// fills the table that load() fetches from, so the two must be renamed together.
class TestCCfg : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void load_data();
    void load();
    void valuesNoSettingTakes();
    void roundTrip();
    void writtenFile();
    void staleKeysAfterShorterSave();
    void assignmentReplacesList();
    void unwritableFileSaysWhy_data();
    void unwritableFileSaysWhy();
};

// Uses one fixed name, so a second call with the same folder replaces the earlier text. The file
// is closed when the function returns, so the bytes are on disk before a caller loads the path.
static QString writeIni(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString strFile = dir.filePath(QStringLiteral("twinsift.cfg"));
    QFile file(strFile);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return strFile;
}

// The order here is the contract: kDefaults and the rows of load_data() list their values by the
// same positions, so a flag added or moved must change in all three.
static QList<bool> flags(const CCfg& cfg)
{
    return {cfg.bFileTypeIsSame,     cfg.bFileNameIsSame,       cfg.bFileSizeIsSame,
            cfg.bCreationTimeIsSame, cfg.bLastAccessTimeIsSame, cfg.bLastWriteTimeIsSame,
            cfg.bPartContentIsSame,  cfg.bFullContentIsSame};
}

// By the order of flags(), type, size and full content are on, and the other five are off.
static const QList<bool> kDefaults = {true, false, true, false, false, false, false, true};

void TestCCfg::defaults()
{
    CCfg cfg;
    QCOMPARE(flags(cfg), kDefaults);
    QVERIFY(cfg.listFindPath.isEmpty());
}

void TestCCfg::load_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file at all
    QTest::addColumn<QList<bool>>("expectedFlags");
    QTest::addColumn<QStringList>("expectedPaths");

    QTest::newRow("missing file") << QByteArray() << kDefaults << QStringList();
    QTest::newRow("no Find group") << QByteArray("[FindPath]\nCount=1\nPath0=/a\n") << kDefaults
                                   << QStringList{"/a"};
    // Shows which spellings count: yes and 1 turn on flags that default to off, while 0, FALSE and
    // False turn off flags that default to on.
    QTest::newRow("flags and texts")
        << QByteArray("[Find]\nFileTypeIsSame=false\nFileNameIsSame=yes\nFileSizeIsSame=0\n"
                      "CreationTimeIsSame=FALSE\nLastAccessTimeIsSame=1\nLastWriteTimeIsSame=\n"
                      "PartContentIsSame=true\nFullContentIsSame=False\n")
        << QList<bool>{false, true, false, false, true, false, true, false} << QStringList();
    // Count alone decides how many paths are read, so without it Path0 and Path1 are ignored.
    QTest::newRow("missing Count") << QByteArray("[FindPath]\nPath0=/a\nPath1=/b\n") << kDefaults
                                   << QStringList();
    QTest::newRow("negative Count") << QByteArray("[FindPath]\nCount=-2\nPath0=/a\n") << kDefaults
                                    << QStringList();
    QTest::newRow("non-numeric Count")
        << QByteArray("[FindPath]\nCount=two\nPath0=/a\n") << kDefaults << QStringList();
    // A gap inside the list keeps its place as an empty string, so /c stays third instead of
    // moving up.
    QTest::newRow("missing PathN below Count") << QByteArray("[FindPath]\nCount=3\nPath0=/a\nPath2=/c\n")
                                               << kDefaults << QStringList{"/a", "", "/c"};
    // 2147483647 is the largest 32-bit int. The load has to end with the entries that exist,
    // neither looping that far nor padding the list with empty strings.
    QTest::newRow("Count far beyond the entries")
        << QByteArray("[FindPath]\nCount=2147483647\nPath0=/a\nPath1=/b\n") << kDefaults
        << QStringList{"/a", "/b"};
    // Duplicates are kept as written, and Path2 lies beyond Count=2, so it is not read.
    QTest::newRow("repeats and stale keys")
        << QByteArray("[FindPath]\nCount=2\nPath0=/a\nPath1=/a\nPath2=/stale\n") << kDefaults
        << QStringList{"/a", "/a"};
    QTest::newRow("Chinese path") << QByteArray("[FindPath]\nCount=1\nPath0=/数据/照片\n") << kDefaults
                                  << QStringList{QStringLiteral("/数据/照片")};
}

void TestCCfg::load()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<bool>, expectedFlags);
    QFETCH(QStringList, expectedPaths);

    QTemporaryDir dir;
    // An empty ini gives a path that was never created, which is how the missing file row gets its
    // case.
    const QString strFile = ini.isEmpty() ? dir.filePath(QStringLiteral("none.cfg")) : writeIni(dir, ini);
    CCfg cfg;
    cfg.load(strFile);
    QCOMPARE(flags(cfg), expectedFlags);
    QCOMPARE(cfg.listFindPath, expectedPaths);
}

void TestCCfg::valuesNoSettingTakes()
{
    // Read as the defaults, and named once; the good values beside them still count.
    QTemporaryDir dir;
    const QString strFile =
        writeIni(dir, "[Find]\nFileTypeIsSame=maybe\nFileNameIsSame=true\n"
                      "[SearchOptions]\nIncludeHidden=maybe\nMinFileSize=-5\nSkipEmptyFiles=on\n");
    CCfg cfg;
    cfg.load(strFile);
    QCOMPARE(cfg.bFileTypeIsSame, true);
    QCOMPARE(cfg.bFileNameIsSame, true);
    QCOMPARE(cfg.bIncludeHidden, false);
    QCOMPARE(cfg.iMinFileSize, qint64(0));
    QCOMPARE(cfg.bSkipEmptyFiles, true);
    // The comparison depends on order, and the order is not that of the text: MinFileSize is named
    // before IncludeHidden although it follows it in the file.
    QCOMPARE(cfg.listInvalid, (QStringList{"Find/FileTypeIsSame", "SearchOptions/MinFileSize",
                                           "SearchOptions/IncludeHidden"}));
    QVERIFY(cfg.loadNote().contains("SearchOptions/IncludeHidden"));
    // The same object loads a second, valid file, so what the first load noted must be cleared and
    // not carried over.
    cfg.load(writeIni(dir, "[Find]\nFileTypeIsSame=false\n"));
    QCOMPARE(cfg.loadNote(), QString());
}

// One object is saved again and again to the same file, each stage changing a few members and
// putting them back before the next. A stage that skipped its reset would leak into the later
// checks.
void TestCCfg::roundTrip()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("t.cfg"));
    CCfg saved;
    saved.bFileTypeIsSame = false;
    saved.bFileNameIsSame = true;
    saved.bLastAccessTimeIsSame = true;
    saved.bFullContentIsSame = false;
    // A repeated path must survive, and so must spaces, commas, semicolons and equals signs, which
    // have a meaning of their own in INI text.
    saved.listFindPath = {QStringLiteral("/home/用户/文档"), QStringLiteral("C:/Data"),
                          QStringLiteral("C:/Data"), QStringLiteral("/with space/and,comma;semi=eq")};
    saved.listProtectedPath = {QStringLiteral("/home/用户/文档/原件")};
    // 5368709120 bytes, too large for 32 bits, so a narrower conversion on the way out or in would
    // show.
    saved.iMinFileSize = qint64(5) << 30;
    saved.bSkipEmptyFiles = true;
    saved.bIncludeHidden = true;
    saved.listExcludeNames = {QStringLiteral("node_modules"), QStringLiteral("a,b;c=d"),
                              QStringLiteral("*.缓存")};
    QCOMPARE(saved.save(strFile), 0);

    CCfg loaded;
    loaded.load(strFile);
    QCOMPARE(flags(loaded), flags(saved));
    QCOMPARE(loaded.listFindPath, saved.listFindPath);
    QCOMPARE(loaded.listProtectedPath, saved.listProtectedPath);
    QCOMPARE(loaded.iMinFileSize, saved.iMinFileSize);
    QVERIFY(loaded.bSkipEmptyFiles && loaded.bIncludeHidden);
    QCOMPARE(loaded.listExcludeNames, saved.listExcludeNames);
    // One pattern, and none, read back as lists too.
    for (const QStringList& listNames : {QStringList{QStringLiteral(".git")}, QStringList()}) {
        // In QSettings' INI form a list of one item is written like a plain string, so short lists
        // need a check apart from the three-item one above.
        saved.listExcludeNames = listNames;
        QCOMPARE(saved.save(strFile), 0);
        CCfg reread;
        reread.load(strFile);
        QCOMPARE(reread.listExcludeNames, listNames);
    }

    // The folder search: its own group, read back as written.
    saved.bFindFolderCopies = true;
    saved.bFolderContentOnly = true;
    QCOMPARE(saved.save(strFile), 0);
    CCfg folders;
    folders.load(strFile);
    QVERIFY(folders.isFolderSearch() && folders.bFindFolderCopies && folders.bFolderContentOnly);
    QVERIFY(!folders.bFindKeptFolders);
    // Read by its literal key, since a round trip through CCfg alone would still pass if saving
    // and loading both changed the name.
    QCOMPARE(QSettings(strFile, QSettings::IniFormat).value("Folders/AnyLayout").toBool(), true);
    saved.bFindFolderCopies = saved.bFolderContentOnly = false;
    // The picture search likewise, its level kept within the four.
    saved.bFindSimilarPictures = true;
    saved.iPictureLevel = 3;
    saved.bPictureTurns = true;
    QCOMPARE(saved.save(strFile), 0);
    CCfg pictures;
    pictures.load(strFile);
    QVERIFY(pictures.bFindSimilarPictures && pictures.bPictureTurns);
    QCOMPARE(pictures.iPictureLevel, 3);
    {
        // The inner scope matters: QSettings writes its pending change when destroyed, so the 9 is
        // in the file before badLevel loads it.
        QSettings ini(strFile, QSettings::IniFormat);
        ini.setValue("Pictures/Level", 9);
    }
    CCfg badLevel;
    badLevel.load(strFile);
    // An out-of-range level falls back to 1 and is not clamped to the nearest allowed value: 9
    // does not become the highest level.
    QCOMPARE(badLevel.iPictureLevel, 1);
    QVERIFY(badLevel.listInvalid.contains("Pictures/Level"));
    saved.bFindSimilarPictures = saved.bPictureTurns = false;
    saved.iPictureLevel = 1;

    // No longer protected: the group stays, empty, so that the folder is not protected again.
    saved.listProtectedPath.clear();
    QCOMPARE(saved.save(strFile), 0);
    CCfg again;
    again.load(strFile);
    QCOMPARE(again.listProtectedPath, QStringList());
    QCOMPARE(again.listFindPath, saved.listFindPath);
}

void TestCCfg::writtenFile()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("t.cfg"));
    CCfg cfg;
    cfg.listFindPath = {QStringLiteral("/a"), QStringLiteral("/b")};
    cfg.save(strFile);

    QSettings ini(strFile, QSettings::IniFormat);
    // With the other settings at their defaults, just these two groups are written; a group that
    // appeared unasked would fail here.
    QCOMPARE(ini.childGroups(), (QStringList{"Find", "FindPath"}));
    ini.beginGroup("Find");
    QStringList keys = ini.childKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"CreationTimeIsSame", "FileNameIsSame", "FileSizeIsSame", "FileTypeIsSame",
                                "FullContentIsSame", "LastAccessTimeIsSame", "LastWriteTimeIsSame",
                                "PartContentIsSame"}));
    ini.endGroup();

    // Read as raw bytes because QSettings would hide the spelling: flags must be lowercase true or
    // false, and slashes in paths unescaped.
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* pLine :
         {"FileTypeIsSame=true", "FileNameIsSame=false", "FileSizeIsSame=true", "CreationTimeIsSame=false",
          "LastAccessTimeIsSame=false", "LastWriteTimeIsSame=false", "PartContentIsSame=false",
          "FullContentIsSame=true", "Count=2", "Path0=/a", "Path1=/b"})
        QVERIFY2(text.contains(pLine), pLine);
}

// Saving updates the keys it needs and leaves the rest of the group alone. After three paths and
// then one, the file holds Count=1, Path0=/new and the old /two and /three, and Count keeps those
// two out of the next load.
void TestCCfg::staleKeysAfterShorterSave()
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("t.cfg"));
    CCfg three;
    three.listFindPath = {"/one", "/two", "/three"};
    three.save(strFile);
    CCfg one;
    one.listFindPath = {"/new"};
    one.save(strFile);

    QSettings ini(strFile, QSettings::IniFormat);
    ini.beginGroup("FindPath");
    QCOMPARE(ini.value("Count").toInt(), 1);
    QCOMPARE(ini.value("Path0").toString(), QString("/new"));
    QCOMPARE(ini.value("Path1").toString(), QString("/two"));
    QCOMPARE(ini.value("Path2").toString(), QString("/three"));

    CCfg loaded;
    loaded.load(strFile);
    QCOMPARE(loaded.listFindPath, QStringList{"/new"});
}

// The target starts with two paths and the source has one, so appending or overwriting by position
// would leave an old path behind.
void TestCCfg::assignmentReplacesList()
{
    CCfg source;
    source.bFileSizeIsSame = false;
    source.listFindPath = {"/a"};
    CCfg target;
    target.listFindPath = {"/old1", "/old2"};
    target = source;
    QCOMPARE(target.listFindPath, QStringList{"/a"});
    QCOMPARE(flags(target), flags(source));
}

void TestCCfg::unwritableFileSaysWhy_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("immutable file") << "immutable";
    QTest::newRow("read-only folder") << "read-only";
}

void TestCCfg::unwritableFileSaysWhy()
{
    // Both hold for root too. The old settings stay as they were, and the reason is given.
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString strFolder = dir.filePath("cfg");
    const QString strFile = strFolder + "/twinsift.cfg";
    TestFiles::write(strFile, "[FindPath]\nCount=0\n");
    // Declared outside the branch so that the mount object lives through the save and the checks
    // after it.
    std::unique_ptr<TestFiles::Mount> pMount;
    QString strReason;
    if (how == "immutable") {
        if (QProcess::execute("chattr", {"+i", strFile}) != 0)
            QSKIP("chattr +i is not available here");
        strReason = "Operation not permitted";
    } else {
        // Binds the folder onto itself read-only, so the path stays the same while writes beneath
        // it are refused.
        pMount = std::make_unique<TestFiles::Mount>(QStringList{"--bind", "-o", "ro", strFolder}, strFolder);
        if (!pMount->ok())
            QSKIP("a read-only bind mount is not permitted here");
        strReason = "Read-only file system";
    }
    // Runs on every way out from here, including a failed check, and before dir is destroyed,
    // since an immutable file could not be removed with its folder. In the read-only row the
    // command's result is simply ignored.
    auto unlock = qScopeGuard([&] { QProcess::execute("chattr", {"-i", strFile}); });

    CCfg cfg;
    cfg.listFindPath = {"/somewhere"};
    QString strError;
    QCOMPARE(cfg.save(strFile, &strError), -1);
    QVERIFY2(strError.contains(strReason), qPrintable(strError));
    QCOMPARE(TestFiles::readFile(strFile), QByteArray("[FindPath]\nCount=0\n"));
    QTemporaryDir other;
    // The same object saves elsewhere without error, which ties the failure to the target and not
    // to the settings.
    QCOMPARE(cfg.save(other.filePath("twinsift.cfg"), &strError), 0);
}

QTEST_GUILESS_MAIN(TestCCfg)
#include "tst_ccfg.moc"
