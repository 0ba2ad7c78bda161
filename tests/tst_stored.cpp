// What the program reads back from disk, tried as an attacker would: undo journals edited or
// put where others can write them, the way back through a link or into an unmounted disk, a
// private folder made again, another user's folder in a shared disk's trash, the digest cache
// file swapped for another, and last results edited or out of date.

#include "EngineSearch.h"
#include "Mounts.h"
#include "TestFiles.h"
#include "actions/CActionJournal.h"
#include "actions/CTrash.h"
#include "actions/CUndoRunner.h"
#include "record/CFileStat.h"
#include "store/CLastResult.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {
// The undo of a journal: its report, or the reason it would not load.
struct Undone
{
    bool bLoaded = false;
    QString strWhy;
    CActionReport report{CFileAction::Restore};
};

Undone undo(const QString& strJournal)
{
    Undone undone;
    CUndoRunner runner(strJournal);
    undone.bLoaded = runner.load(&undone.strWhy);
    if (undone.bLoaded) {
        runner.run();
        undone.report = runner.report();
    }
    return undone;
}

QList<QByteArray> lines(const QString& strPath)
{
    return readFile(strPath).split('\n');
}

bool writeLines(const QString& strPath, const QList<QByteArray>& listLines)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(listLines.join('\n')) >= 0;
}

// A search by size and content with the digest cache in strCache; its groups as names.
struct CachedSearch
{
    CachedSearch(const QString& strTree, const QString& strCache)
    {
        CCfg cfg;
        cfg.bFileSizeIsSame = cfg.bFullContentIsSame = true;
        cfg.listFindPath = {strTree};
        cache.setDigestCacheFile(strCache, 0); // files written before the search are settled here
        cache.open();
        cache.find(cfg);
        for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
            QStringList listNames;
            for (const CFileInfo* pFileInfo : *pGroup)
                listNames.append(pFileInfo->strFileName);
            listNames.sort();
            listGroups.append(listNames.join(' '));
        }
        strNote = cache.digestCacheNote();
    }
    CFileCache cache;
    QStringList listGroups;
    QString strNote;
};

CFileOpResult::Reason onlyResultOf(const CActionReport& report)
{
    return report.entries().size() == 1 ? report.entries().first().result.reason : CFileOpResult::Error;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// One group of two in tree/: tree/keep.txt and tree/sub/f.txt, f ticked.
struct Pair
{
    explicit Pair(const QString& strTree, const QByteArray& content = "a pair")
    {
        write(strTree + "/keep.txt", content);
        write(strTree + "/sub/f.txt", content);
    }
};
} // namespace

class TestStored : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void journalFolderMustBeTheUsersOwn_data();
    void journalFolderMustBeTheUsersOwn();
    void noJournalInAnotherUsersDataFolder();
    void editedLinesAreProven_data();
    void editedLinesAreProven();
    void wayBackFollowsNoLink();
    void unmountedDiskIsSaid();
    void removedFolderComesBackAsItWas();
    void sharedTrashOfAnotherUserIsNotUsed();
    void cacheFileMustBeTheUsersOwn_data();
    void cacheFileMustBeTheUsersOwn();
    void forgedCacheRowNeverDeletes();
    void lastResultsAreVetted();
};

void TestStored::init()
{
    for (const QString& strPath : CActionJournal::list())
        QFile::remove(strPath);
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
}

void TestStored::journalFolderMustBeTheUsersOwn_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::newRow("the folder a link into a shared folder") << "link";
    QTest::newRow("the folder writable by others") << "folder";
    QTest::newRow("the journal writable by others") << "journal";
    QTest::newRow("the journal another user's") << "owner";
}

void TestStored::journalFolderMustBeTheUsersOwn()
{
    QFETCH(QString, trouble);
    if (trouble == "owner" && !isRoot())
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    Pair pair(dir.filePath("tree"));
    Search search(dir.filePath("tree"));
    CActionPlan plan(CFileAction::Trash);
    search.addWhere(plan, "/sub/");
    plan.build();
    const QString strJournal = runJournaled(plan);
    QVERIFY(!strJournal.isEmpty());
    const QString strFolder = CActionJournal::folder();
    const QByteArray folder = QFile::encodeName(strFolder);
    if (trouble == "link") {
        // The journals moved into a world-writable folder, a link left in their place.
        const QString strShared = dir.filePath("shared");
        QVERIFY(QDir().mkpath(strShared) && ::chmod(QFile::encodeName(strShared).constData(), 01777) == 0);
        QVERIFY(QFile::rename(strFolder, strShared + "/undo"));
        QVERIFY(QFile::link(strShared + "/undo", strFolder));
    } else if (trouble == "folder") {
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
    } else if (trouble == "journal") {
        QCOMPARE(::chmod(QFile::encodeName(strJournal).constData(), 0666), 0);
    } else {
        QCOMPARE(::chown(QFile::encodeName(strJournal).constData(), 12345, 12345), 0);
    }
    const Undone undone = undo(strJournal);
    QVERIFY(!undone.bLoaded);
    QVERIFY2(!undone.strWhy.isEmpty(), "the reason is said");
    QVERIFY(!QFile::exists(dir.filePath("tree/sub/f.txt")));
    // Put right again, it is the user's and undoes.
    if (trouble == "link") {
        QVERIFY(QFile::remove(strFolder));
        QVERIFY(QFile::rename(dir.filePath("shared/undo"), strFolder));
    } else {
        QCOMPARE(::chmod(folder.constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(strJournal).constData(), 0600), 0);
        QCOMPARE(::chown(QFile::encodeName(strJournal).constData(), ::geteuid(), ::getegid()), 0);
    }
    QCOMPARE(undo(strJournal).report.doneCount(), 1);
}

void TestStored::noJournalInAnotherUsersDataFolder()
{
    // Run as root with a user's environment (sudo -E): the action goes ahead, but no journal
    // of root's is written into the user's data folder.
    if (!isRoot())
        QSKIP("acting on another user's folder needs root");
    QTemporaryDir dir;
    const QByteArray data = QFile::encodeName(dir.filePath("home/.local/share"));
    QVERIFY(QDir().mkpath(dir.filePath("home")));
    QCOMPARE(::chown(QFile::encodeName(dir.filePath("home")).constData(), 12345, 12345), 0);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data);
    CActionJournal journal;
    const bool bBegun = journal.begin(CFileAction::Trash);
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(!bBegun);
    QVERIFY(journal.errorString().contains("另一个用户"));
    QVERIFY(!QFile::exists(dir.filePath("home/.local")));
}

void TestStored::editedLinesAreProven_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("its trash record names another file") << "trashinfo";
    QTest::newRow("an added line for another user's file") << "added";
    QTest::newRow("a line of the older form") << "version";
}

void TestStored::editedLinesAreProven()
{
    // The journal is edited after a trash: whatever it now says, only what the action did can
    // be undone, and no other file is touched.
    QFETCH(QString, edit);
    QTemporaryDir dir;
    Pair pair(dir.filePath("tree"));
    QVERIFY(write(dir.filePath("private/secret.txt"), "someone's secret"));
    Search search(dir.filePath("tree"));
    CActionPlan plan(CFileAction::Trash);
    search.addWhere(plan, "/sub/");
    plan.build();
    const QString strJournal = runJournaled(plan);
    QList<QByteArray> listLines = lines(strJournal);
    QCOMPARE(listLines.size(), 3); // the header, one file, the empty end
    QList<QByteArray> fields = listLines[1].split('\t');
    const QByteArray secret = QFile::encodeName(dir.filePath("private/secret.txt"));
    if (edit == "trashinfo") {
        fields[2] = secret;
        listLines[1] = fields.join('\t');
    } else if (edit == "added") {
        // The secret, by its true identity and folder, "moved back" to where its author can read it.
        const CFileStat st = CFileStat::of(dir.filePath("private/secret.txt"));
        const CFileStat folder = CFileStat::of(dir.filePath("private"));
        fields[0] = QFile::encodeName(dir.filePath("tree/stolen.txt"));
        fields[1] = secret;
        fields[3] = QByteArray::number(st.id.iDevice);
        fields[4] = QByteArray::number(st.id.iInode);
        fields[5] = QByteArray::number(st.iSize);
        fields[6] = QByteArray::number(st.lastWrite.iSecs) + '.' + QByteArray::number(st.lastWrite.iNsecs);
        fields[7] =
            QByteArray::number(st.statusChange.iSecs) + '.' + QByteArray::number(st.statusChange.iNsecs);
        fields[15] = QByteArray::number(folder.id.iDevice);
        fields[16] = QByteArray::number(folder.id.iInode);
        listLines.insert(2, fields.join('\t'));
    } else {
        listLines[0].replace("\t2\t", "\t1\t");
    }
    QVERIFY(writeLines(strJournal, listLines));
    const Undone undone = undo(strJournal);
    QCOMPARE(readFile(dir.filePath("private/secret.txt")), QByteArray("someone's secret"));
    QVERIFY(!QFile::exists(dir.filePath("tree/stolen.txt")));
    if (edit == "version") {
        QVERIFY(!undone.bLoaded);
        QVERIFY(undone.strWhy.contains("旧版本"));
        return;
    }
    QVERIFY(undone.bLoaded);
    for (const CActionReport::Entry& entry : undone.report.entries()) {
        if (entry.strPath.contains("secret"))
            QCOMPARE(int(entry.result.reason), int(CFileOpResult::Replaced));
    }
    // The file the action did trash comes back only from a line that is what the action wrote.
    QCOMPARE(QFile::exists(dir.filePath("tree/sub/f.txt")), edit == "added");
}

void TestStored::wayBackFollowsNoLink()
{
    // After the move the file's folder is replaced by a link to another folder: the undo does
    // not put the file there, and says why.
    QTemporaryDir dir;
    Pair pair(dir.filePath("tree"));
    QVERIFY(QDir().mkpath(dir.filePath("target")) && QDir().mkpath(dir.filePath("elsewhere")));
    Search search(dir.filePath("tree"));
    CActionPlan plan(CFileAction::Move, dir.filePath("target"));
    search.addWhere(plan, "/sub/");
    plan.build();
    const QString strJournal = runJournaled(plan);
    QVERIFY(QFile::exists(dir.filePath("target/f.txt")));
    QVERIFY(QDir(dir.filePath("tree/sub")).removeRecursively());
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("tree/sub")));
    const Undone undone = undo(strJournal);
    QCOMPARE(undone.report.doneCount(), 0);
    QCOMPARE(int(undone.report.entries().first().result.reason), int(CFileOpResult::FolderMoved));
    QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty());
    QVERIFY(QFile::exists(dir.filePath("target/f.txt")));
}

void TestStored::unmountedDiskIsSaid()
{
    // Files moved off a disk that is then unmounted: the undo says so and makes nothing in the
    // empty mount point, where the files would hide once the disk is back.
    QTemporaryDir dir;
    const QString strDisk = dir.filePath("disk");
    auto pMount = std::make_unique<Mount>(Mount::tmpfs("4m"), strDisk);
    if (!pMount->ok())
        QSKIP("mounting needs root");
    Pair pair(strDisk + "/tree");
    QVERIFY(QDir().mkpath(dir.filePath("target")));
    Search search(strDisk + "/tree");
    CActionPlan plan(CFileAction::Move, dir.filePath("target"));
    search.addWhere(plan, "/sub/");
    plan.build();
    const QString strJournal = runJournaled(plan);
    QVERIFY(QFile::exists(dir.filePath("target/f.txt")));
    pMount.reset();
    const Undone undone = undo(strJournal);
    QCOMPARE(undone.report.doneCount(), 0);
    QCOMPARE(int(undone.report.entries().first().result.reason), int(CFileOpResult::NotMounted));
    QVERIFY(QDir(strDisk).isEmpty());
    QVERIFY(QFile::exists(dir.filePath("target/f.txt")));
}

void TestStored::removedFolderComesBackAsItWas()
{
    // A private folder emptied by the action and removed with it comes back with its mode, and
    // (as root) its owner: not world-readable, not the undoer's.
    QTemporaryDir dir;
    Pair pair(dir.filePath("tree"));
    const QByteArray sub = QFile::encodeName(dir.filePath("tree/sub"));
    QCOMPARE(::chmod(sub.constData(), 0700), 0);
    if (isRoot())
        QCOMPARE(::chown(sub.constData(), 12345, 12346), 0);
    Search search(dir.filePath("tree"));
    CActionPlan plan(CFileAction::Trash);
    plan.setRemoveEmptied({dir.filePath("tree")});
    search.addWhere(plan, "/sub/");
    plan.build();
    const QString strJournal = runJournaled(plan);
    QVERIFY(!QFile::exists(dir.filePath("tree/sub")));
    QCOMPARE(undo(strJournal).report.doneCount(), 1);
    const CFileStat folder = CFileStat::of(dir.filePath("tree/sub"));
    QCOMPARE(folder.iMode, 0700);
    if (isRoot())
        QCOMPARE(std::pair(folder.iOwner, folder.iGroup), std::pair(quint32(12345), quint32(12346)));
    QCOMPARE(readFile(dir.filePath("tree/sub/f.txt")), QByteArray("a pair"));
}

void TestStored::sharedTrashOfAnotherUserIsNotUsed()
{
    // On a shared disk another user made .Trash/<our uid>: the file goes to .Trash-<uid> instead.
    QTemporaryDir dir;
    const QString strDisk = dir.filePath("disk");
    Mount mount(Mount::tmpfs("4m"), strDisk);
    if (!mount.ok())
        QSKIP("mounting needs root");
    const QString strUid = QString::number(::getuid());
    QVERIFY(QDir().mkpath(strDisk + "/.Trash/" + strUid));
    QCOMPARE(::chmod(QFile::encodeName(strDisk + "/.Trash").constData(), 01777), 0);
    QCOMPARE(::chmod(QFile::encodeName(strDisk + "/.Trash/" + strUid).constData(), 0700), 0);
    QCOMPARE(::chown(QFile::encodeName(strDisk + "/.Trash/" + strUid).constData(), 12345, 12345), 0);
    QVERIFY(write(strDisk + "/f.txt", "on the shared disk"));
    QVERIFY(CTrash::moveToTrash(strDisk + "/f.txt").isDone());
    QCOMPARE(readFile(strDisk + "/.Trash-" + strUid + "/files/f.txt"), QByteArray("on the shared disk"));
    QVERIFY(QDir(strDisk + "/.Trash/" + strUid).isEmpty());
    QCOMPARE(CFileStat::of(strDisk + "/.Trash-" + strUid).iMode, 0700);
}

void TestStored::cacheFileMustBeTheUsersOwn_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::newRow("a link to another program's database") << "link";
    QTest::newRow("writable by others") << "mode";
    QTest::newRow("another user's") << "owner";
    QTest::newRow("in a folder others can write") << "folder";
}

void TestStored::cacheFileMustBeTheUsersOwn()
{
    // Not used, said once, and never changed: the search finds its groups as without a cache.
    QFETCH(QString, trouble);
    if (trouble == "owner" && !isRoot())
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    Pair pair(dir.filePath("tree"));
    const QString strCache = dir.filePath("cache/twinsift/digests.db");
    QVERIFY(QDir().mkpath(dir.filePath("cache/twinsift")));
    const QString strOther = dir.filePath("other.db");
    {
        SQLite::Database other(strOther.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec(
            "CREATE TABLE Meta(Key TEXT PRIMARY KEY, Value INTEGER); INSERT INTO Meta VALUES('mine', 1)");
    }
    if (trouble == "link") {
        QVERIFY(QFile::link(strOther, strCache));
    } else {
        QVERIFY(QFile::copy(strOther, strCache));
        const QByteArray cache = QFile::encodeName(strCache);
        if (trouble == "mode")
            QCOMPARE(::chmod(cache.constData(), 0666), 0);
        else if (trouble == "owner")
            QCOMPARE(::chown(cache.constData(), 12345, 12345), 0);
        else
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("cache/twinsift")).constData(), 0777), 0);
    }
    const QByteArray before = readFile(trouble == "link" ? strOther : strCache);
    const CachedSearch search(dir.filePath("tree"), strCache);
    QCOMPARE(search.listGroups, QStringList{"f.txt keep.txt"});
    QVERIFY2(search.strNote.startsWith("摘要缓存无法使用"), qPrintable(search.strNote));
    QCOMPARE(readFile(trouble == "link" ? strOther : strCache), before);
    QVERIFY(!QFile::exists(strCache + "-wal"));
}

void TestStored::forgedCacheRowNeverDeletes()
{
    // A well-formed row gives a unique file the digests of a group: the cache is believed for
    // grouping, but a delete resting on it compares the bytes first.
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    const QByteArray content = bytes(9000, 7);
    QByteArray other = content;
    other[8000] = char(other[8000] ^ 1); // the same first block, another whole
    QVERIFY(write(strTree + "/a.bin", content) && write(strTree + "/b.bin", content) &&
            write(strTree + "/u.bin", other));
    const QString strCache = dir.filePath("digests.db");
    QCOMPARE(CachedSearch(strTree, strCache).listGroups, QStringList{"a.bin b.bin"});
    {
        const CFileStat a = CFileStat::of(strTree + "/a.bin");
        const CFileStat u = CFileStat::of(strTree + "/u.bin");
        SQLite::Database cache(strCache.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement forge(
            cache, "UPDATE Digest SET (FirstBlock, MD5, SHA256) = (SELECT FirstBlock, MD5, SHA256 "
                   "FROM Digest WHERE Device = ? AND Inode = ?) WHERE Device = ? AND Inode = ?");
        forge.bind(1, static_cast<int64_t>(a.id.iDevice));
        forge.bind(2, static_cast<int64_t>(a.id.iInode));
        forge.bind(3, static_cast<int64_t>(u.id.iDevice));
        forge.bind(4, static_cast<int64_t>(u.id.iInode));
        QCOMPARE(forge.exec(), 1);
    }
    CachedSearch search(strTree, strCache);
    QCOMPARE(search.listGroups, QStringList{"a.bin b.bin u.bin"}); // the cache believed
    CActionPlan plan(CFileAction::Delete);
    QList<CActionPlan::Member> listMembers;
    for (CFileInfo* pFileInfo : *search.cache.finalGroups().groups().first())
        listMembers.append({pFileInfo, pFileInfo->strFileName != "a.bin"});
    plan.addGroup(listMembers);
    plan.build();
    const CActionReport report = runPlan(plan);
    for (const CActionReport::Entry& entry : report.entries())
        QCOMPARE(int(entry.result.reason),
                 int(entry.strPath.endsWith("u.bin") ? CFileOpResult::Differs : CFileOpResult::Done));
    QCOMPARE(readFile(strTree + "/u.bin"), other);
    QVERIFY(!QFile::exists(strTree + "/b.bin"));
}

void TestStored::lastResultsAreVetted()
{
    // The store of a search, then edited as a stranger might and overtaken by the disk: only
    // what can be checked is shown, the counts are what is shown, and a forged member is never
    // deleted.
    QTemporaryDir dir;
    const QString strTree = dir.filePath("tree");
    const QByteArray a = bytes(5000, 11);
    QByteArray u = a;
    u[10] = char(u[10] ^ 1);
    QVERIFY(write(strTree + "/a1", a) && write(strTree + "/a2", a) && write(strTree + "/u", u));
    QVERIFY(write(strTree + "/b1", "bee") && write(strTree + "/b2", "bee"));
    QVERIFY(write(strTree + "/t1", "tee") && write(strTree + "/sub/t2", "tee"));
    QVERIFY(write(dir.filePath("outside/o1"), "oh") && write(dir.filePath("outside/o2"), "oh"));
    Search search(strTree);
    Search outside(dir.filePath("outside"));
    QCOMPARE(search.groupCount(), 3);
    const QString strStore = dir.filePath("twinsift.db");
    {
        SQLite::Database store(strStore.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        QList<QList<CFileInfo*>*> groups = search.cache.finalGroups().groups();
        groups += outside.cache.finalGroups().groups(); // a folder never listed now
        CLastResult::write(
            store, groups, [](CFileInfo*) { return QString("title"); }, true);
        // a2's row made u's, by its real identity, with a's digest; and rows nobody can check.
        const CFileInfo* pA = search.file("a1");
        const CFileStat st = CFileStat::of(strTree + "/u");
        SQLite::Statement forge(store,
                                "UPDATE ResultGroup SET FileName = 'u', WriteSecs = ?, WriteNsecs = ?, "
                                "ChangeSecs = ?, ChangeNsecs = ?, Device = ?, Inode = ? "
                                "WHERE FileName = 'a2'");
        forge.bind(1, static_cast<int64_t>(st.lastWrite.iSecs));
        forge.bind(2, st.lastWrite.iNsecs);
        forge.bind(3, static_cast<int64_t>(st.statusChange.iSecs));
        forge.bind(4, st.statusChange.iNsecs);
        forge.bind(5, static_cast<int64_t>(st.id.iDevice));
        forge.bind(6, static_cast<int64_t>(st.id.iInode));
        QCOMPARE(forge.exec(), 1);
        store.exec("INSERT INTO ResultGroup SELECT 90, 'zero', FilePath, FileName, FileSize, CreationTime, "
                   "LastAccessTime, WriteSecs, WriteNsecs, ChangeSecs, ChangeNsecs, FullMD5, 0, 0, 0, 0, 0 "
                   "FROM ResultGroup WHERE FileName IN ('b1', 'b2')");
        QVERIFY(pA);
    }
    QVERIFY(QFile::remove(strTree + "/t1")); // gone since: its group leaves, uncounted

    CLastResult last;
    QVERIFY(last.read(strStore));
    last.vet({strTree});
    QStringList listShown;
    for (const CLastResult::Group& group : last.groups()) {
        QStringList listNames;
        for (const CFileInfo* pFileInfo : group.listFiles)
            listNames.append(pFileInfo->strFileName);
        listNames.sort();
        listShown.append(listNames.join(' '));
    }
    listShown.sort();
    QCOMPARE(listShown, (QStringList{"a1 u", "b1 b2"}));
    QCOMPARE(last.groupCount(), 2);
    QCOMPARE(last.fileCount(), 4);
    QCOMPARE(last.uncheckable(), 4); // two without identity, two outside the listed folders

    // Deleting u from its forged group compares its bytes first.
    CActionPlan plan(CFileAction::Delete);
    for (const CLastResult::Group& group : last.groups()) {
        QList<CActionPlan::Member> listMembers;
        for (CFileInfo* pFileInfo : group.listFiles)
            listMembers.append({pFileInfo, pFileInfo->strFileName == "u"});
        plan.addGroup(listMembers);
    }
    plan.build();
    QCOMPARE(int(onlyResultOf(runPlan(plan))), int(CFileOpResult::Differs));
    QCOMPARE(readFile(strTree + "/u"), u);
}

QTEST_GUILESS_MAIN(TestStored)
#include "tst_stored.moc"
