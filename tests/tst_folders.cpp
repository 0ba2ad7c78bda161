// The folder search on real trees with a known answer: copies of folders by layout and by
// content, folders kept elsewhere, and what makes a folder no one's copy.

#include "EngineSearch.h"
#include "TestFiles.h"
#include "actions/CFolderPlan.h"
#include "actions/CUndoRunner.h"
#include "grouping/CFolderGroup.h"
#include "search/CFileCache.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TestFiles;

class TestFolders : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void sizesAndTitles();
    void actOnFolders_data();
    void actOnFolders();
    void changedFolderIsSkipped_data();
    void changedFolderIsSkipped();
    void copiesSwappedMeanwhile();
};

namespace {
// Builds a tree from entries: "path=content" a file ("path=" an empty one), "path/" a
// folder, "path->target" a symbolic link, "path=>other" a second name (hard link) of other.
bool build(const QString& strRoot, const QStringList& listEntries)
{
    for (const QString& strEntry : listEntries) {
        if (strEntry.endsWith('/')) {
            if (!QDir().mkpath(strRoot + '/' + strEntry))
                return false;
        } else if (strEntry.contains("=>")) {
            const QStringList parts = strEntry.split("=>");
            QDir().mkpath(QFileInfo(strRoot + '/' + parts[0]).path());
            if (::link(QFile::encodeName(strRoot + '/' + parts[1]).constData(),
                       QFile::encodeName(strRoot + '/' + parts[0]).constData()) != 0)
                return false;
        } else if (strEntry.contains("->")) {
            const QStringList parts = strEntry.split("->");
            if (!QFile::link(strRoot + '/' + parts[1], strRoot + '/' + parts[0]))
                return false;
        } else {
            const qsizetype i = strEntry.indexOf('=');
            if (!write(strRoot + '/' + strEntry.left(i), strEntry.mid(i + 1).toUtf8()))
                return false;
        }
    }
    return true;
}

QString relative(const QString& strRoot, const QString& strPath)
{
    return strPath == strRoot ? QStringLiteral(".") : strPath.mid(strRoot.size() + 1);
}

// "layout a b", "content a b", "kept a <- b:2 c:1": the groups, each in a line, sorted.
QStringList describe(const QString& strRoot, const QList<CFolderGroup>& listGroups)
{
    QStringList listLines;
    for (const CFolderGroup& group : listGroups) {
        QString strLine = group.kind == CFolderGroup::SameFiles     ? "layout"
                          : group.kind == CFolderGroup::SameContent ? "content"
                                                                    : "kept";
        for (const CFolderGroup::Member& member : group.listMembers)
            strLine += ' ' + relative(strRoot, member.folder.strPath);
        if (group.kind == CFolderGroup::KeptElsewhere) {
            strLine += " <-";
            for (const CFolderGroup::Copies& copies : group.listCopies)
                strLine += ' ' + relative(strRoot, copies.strPath) + ':' + QString::number(copies.iFiles);
        }
        listLines.append(strLine);
    }
    listLines.sort();
    return listLines;
}

CCfg folderCfg(const QString& strRoot, const QString& strKinds)
{
    CCfg cfg = Search::byContent(strRoot);
    cfg.bFindFolderCopies = strKinds.contains("layout") || strKinds.contains("content");
    cfg.bFolderContentOnly = strKinds.contains("content");
    cfg.bFindKeptFolders = strKinds.contains("kept");
    return cfg;
}
} // namespace

void TestFolders::knownAnswers_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("expected");

    const QStringList copy = {"a/f1=one", "a/x/f2=two", "a/x/y/f3=three", "a/x/e=",
                              "b/f1=one", "b/x/f2=two", "b/x/y/f3=three", "b/x/e="};
    // A copy made with cp -a: the top pair alone, not a/x and b/x again.
    QTest::newRow("copy, nested folders once")
        << copy << "layout,kept" << QStringList{"kept a <- b:3", "kept b <- a:3", "layout a b"};
    QTest::newRow("copy by content too") << copy << "content" << QStringList{"content a b"};
    // Renamed and moved about: the same content only.
    const QStringList moved = {"a/f1=one", "a/x/f2=two", "b/renamed=one", "b/f2=two", "b/deeper/"};
    QTest::newRow("rearranged, by layout") << moved << "layout" << QStringList();
    QTest::newRow("rearranged, by content") << moved << "content" << QStringList{"content a b"};
    // One extra file: no copies; the smaller is kept in the larger, not the other way.
    QTest::newRow("one file more") << QStringList{"a/f1=one", "a/f2=two", "b/f1=one", "b/f2=two",
                                                  "b/f3=three"}
                                   << "layout,kept" << QStringList{"kept a <- b:2"};
    // Scattered into several folders: kept elsewhere, the folder holding most first. Those
    // folders are each kept in the scattered one in turn.
    QTest::newRow("scattered") << QStringList{"a/f1=one", "a/f2=two", "a/f3=three",
                                              "p/g1=one", "p/g2=two", "q/g3=three"}
                               << "kept"
                               << QStringList{"kept a <- p:2 q:1", "kept p <- a:2", "kept q <- a:1"};
    // Nothing to lose, nothing to free: empty folders and folders of empty files are no copies.
    QTest::newRow("empty") << QStringList{"a/", "b/", "c/e=", "d/e=", "c/sub/", "d/sub/"}
                           << "layout,content,kept" << QStringList();
    // A link in a folder: removing the folder would remove it, and it is no file to compare.
    QTest::newRow("link inside") << QStringList{"a/f1=one", "a/link->a/f1", "b/f1=one"} << "layout,kept"
                                 << QStringList{"kept b <- a:1"};
    QTest::newRow("link to a folder inside") << QStringList{"t/f1=one", "a/f1=one", "a/sub->t", "b/f1=one"}
                                             << "layout" << QStringList{"layout b t"};
    // Second names of the same files: removing one folder leaves the data in the other.
    QTest::newRow("hard links") << QStringList{"a/f1=one", "a/f2=two", "b/f1=>a/f1", "b/f2=>a/f2"}
                                << "layout,kept"
                                << QStringList{"kept a <- b:2", "kept b <- a:2", "layout a b"};
    // Two names of one file inside one folder are not a copy outside it.
    QTest::newRow("names inside one folder")
        << QStringList{"a/f1=one", "a/f2=>a/f1", "b/other=x"} << "kept" << QStringList();
    // A file found nowhere else keeps its folder, and the folders above it.
    QTest::newRow("one file nowhere else")
        << QStringList{"a/f1=one", "a/u=unique", "b/f1=one", "b/sub/f2=two", "c/f2=two"} << "layout,kept"
        << QStringList{"kept b <- a:1 c:1", "kept c <- b/sub:1", "layout b/sub c"};
}

void TestFolders::knownAnswers()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, kinds);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString strRoot = dir.path() + "/tree";
    QVERIFY(build(strRoot, entries));
    Search search(folderCfg(strRoot, kinds));
    const QStringList actual = describe(strRoot, search.cache.folderGroups());
    QVERIFY2(actual == expected, qPrintable(actual.join(" | ")));
}

void TestFolders::sizesAndTitles()
{
    // The sizes count each file once; what a folder frees leaves out files with a name outside.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    QVERIFY(build(r, {"a/f1=" + QString(1000, 'x'), "a/f2=" + QString(300, 'y'), "a/f3=>a/f2",
                      "b/f1=" + QString(1000, 'x'), "b/f2=" + QString(300, 'y'), "b/f3=>b/f2",
                      "c/g=" + QString(1000, 'x'), "c/h=>a/f2"}));
    Search search(folderCfg(r, "layout,kept"));
    const QList<CFolderGroup>& listGroups = search.cache.folderGroups();
    const auto it = std::find_if(listGroups.begin(), listGroups.end(),
                                 [](const CFolderGroup& g) { return g.kind == CFolderGroup::SameFiles; });
    QVERIFY(it != listGroups.end());
    QCOMPARE(it->listMembers.size(), 2);
    const CFolderGroup::Member& a = it->listMembers[0];
    const CFolderGroup::Member& b = it->listMembers[1];
    QCOMPARE(a.folder.strPath, r + "/a");
    QCOMPARE(a.iFiles, 3);
    QCOMPARE(a.iBytes, 1300);    // f2 and f3 are one file
    QCOMPARE(a.iFreeable, 1000); // that file has a name in c
    QCOMPARE(b.iFreeable, 1300);
    QCOMPARE(it->freedBytes(), 1000); // b stays, the one freeing most
    QCOMPARE(it->title(), QString("2 个目录，各 3 个文件，可释放 1000 B"));
    QCOMPARE(a.listFolders.size(), 1);
    QCOMPARE(a.listCopiesOf.size(), 3);
    for (const QList<CFileInfo*>& listCopies : a.listCopiesOf) {
        QVERIFY(!listCopies.isEmpty());
        for (const CFileInfo* pCopy : listCopies)
            QVERIFY2(!pCopy->strFilePath.startsWith(r + "/a"), qPrintable(pCopy->fullPath()));
    }
}

namespace {
// Every entry below a folder: "x/", "x/f1=one", sorted; and the folders' modes.
QStringList contents(const QString& strFolder)
{
    QStringList listEntries;
    QDirIterator it(strFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        const QString strBelow = strPath.mid(strFolder.size() + 1);
        const QFileInfo info(strPath);
        listEntries.append(info.isDir() ? strBelow + "/" + QString::number(int(info.permissions()), 16)
                                        : strBelow + "=" + QString::fromUtf8(readFile(strPath)));
    }
    listEntries.sort();
    return listEntries;
}

const CFolderGroup::Member* memberAt(const QList<CFolderGroup>& listGroups, const QString& strPath)
{
    for (const CFolderGroup& group : listGroups) {
        for (const CFolderGroup::Member& member : group.listMembers) {
            if (member.folder.strPath == strPath)
                return &member;
        }
    }
    return nullptr;
}

// Two copies of a folder that holds folders only, and an empty file; c holds what is nowhere else.
const QStringList kTwoCopies = {"a/x/f1=one",   "a/x/y/f2=two", "a/z/e=",    "b/x/f1=one",
                                "b/x/y/f2=two", "b/z/e=",       "c/u=unique"};
} // namespace

void TestFolders::actOnFolders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("protect");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("delete one") << int(CFileAction::Delete) << QStringList{"a"} << "" << QStringList{"a"}
                                << "";
    // Each is the other's only copy: the first is taken, the second kept.
    QTest::newRow("delete both") << int(CFileAction::Delete) << QStringList{"a", "b"} << ""
                                 << QStringList{"a"} << "在别处已没有副本";
    QTest::newRow("trash both") << int(CFileAction::Trash) << QStringList{"b", "a"} << "" << QStringList{"b"}
                                << "在别处已没有副本";
    QTest::newRow("move both") << int(CFileAction::Move) << QStringList{"a", "b"} << ""
                               << QStringList{"a", "b"} << "";
    // A protected folder is never acted on, and keeps the copies the other rests on.
    QTest::newRow("protected") << int(CFileAction::Delete) << QStringList{"a", "b"} << "a" << QStringList{"b"}
                               << "在受保护的目录中";
    QTest::newRow("protected inside")
        << int(CFileAction::Trash) << QStringList{"a"} << "a/x/y" << QStringList() << "其中有受保护的目录";
}

void TestFolders::actOnFolders()
{
    // Whole folders through the gate: every file proven, then the folders removed once empty;
    // never the last copy; a trash or move undone brings each folder back as it was.
    QFETCH(int, kind);
    QFETCH(QStringList, ticked);
    QFETCH(QString, protect);
    QFETCH(QStringList, gone);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    QVERIFY(build(r, kTwoCopies));
    QVERIFY(QFile::setPermissions(r + "/a/x", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QStringList before = contents(r);
    Search search(folderCfg(r, "layout,kept"));

    const QString strTarget = dir.path() + "/target";
    QVERIFY(QDir().mkpath(strTarget));
    CFolderPlan plan(CFileAction::Kind(kind),
                     CFileAction::needsTarget(CFileAction::Kind(kind)) ? strTarget : QString());
    if (!protect.isEmpty())
        plan.setProtectedFolders(CProtectedFolders({r + '/' + protect}));
    for (const QString& strTicked : ticked) {
        const CFolderGroup::Member* pMember = memberAt(search.cache.folderGroups(), r + '/' + strTicked);
        QVERIFY2(pMember, qPrintable(strTicked));
        plan.add(*pMember);
    }
    plan.build();
    QCOMPARE(plan.refused().size(), refusal.isEmpty() ? 0 : 1);
    if (!refusal.isEmpty())
        QVERIFY2(plan.refused().first().strReason.contains(refusal),
                 qPrintable(plan.refused().first().strReason));
    CActionReport report;
    const QString strJournal = runJournaled(plan.plan(), &report);
    QCOMPARE(report.failedCount() + report.skippedCount(), 0);
    for (const QString& strTicked : ticked)
        QCOMPARE(QFileInfo::exists(r + '/' + strTicked), !gone.contains(strTicked));
    QCOMPARE(report.removedFolders().size(), 4 * gone.size()); // each with x, x/y and z
    QCOMPARE(report.wholeFolders().size(), gone.size());
    QVERIFY(QFileInfo::exists(r + "/c/u"));
    if (kind == CFileAction::Move) {
        for (const QString& strGone : gone)
            QCOMPARE(readFile(strTarget + '/' + strGone + "/x/y/f2"), QByteArray("two"));
    }
    if (!CFileAction::canUndo(CFileAction::Kind(kind)) || gone.isEmpty())
        return;

    CUndoRunner undo(strJournal);
    QVERIFY(undo.load());
    undo.run();
    QCOMPARE(undo.report().doneCount(), 3 * gone.size());
    QCOMPARE(contents(r), before);
}

void TestFolders::changedFolderIsSkipped_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a file added") << "add";
    QTest::newRow("a special file added") << "fifo";
    QTest::newRow("a folder swapped for a link") << "link";
    QTest::newRow("a folder renamed away") << "rename";
}

void TestFolders::changedFolderIsSkipped()
{
    // What the search did not see skips the whole folder, before any of its files is touched.
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    QVERIFY(build(r, kTwoCopies));
    Search search(folderCfg(r, "layout,kept"));
    CFolderPlan plan(CFileAction::Delete);
    plan.add(*memberAt(search.cache.folderGroups(), r + "/a"));
    plan.build();
    QCOMPARE(plan.taken().size(), 1);

    if (change == "add") {
        QVERIFY(write(r + "/a/x/y/new", "new"));
    } else if (change == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(r + "/a/z/pipe").constData(), 0600), 0);
    } else if (change == "link") {
        QVERIFY(QDir().rename(r + "/a/x", dir.path() + "/away"));
        QVERIFY(QFile::link(r + "/b/x", r + "/a/x"));
    } else {
        QVERIFY(QDir().rename(r + "/a/x", dir.path() + "/away"));
    }
    const CActionReport report = runPlan(plan.plan());
    QCOMPARE(report.doneCount(), 0);
    QVERIFY(report.removedFolders().isEmpty());
    QCOMPARE(readFile(r + "/b/x/y/f2"), QByteArray("two"));
    QCOMPARE(readFile(change == "link" || change == "rename" ? dir.path() + "/away/y/f2" : r + "/a/x/y/f2"),
             QByteArray("two"));
}

void TestFolders::copiesSwappedMeanwhile()
{
    // Two folders that are each other's only copy, both ticked for a delete, and their folders
    // swapped (RENAME_EXCHANGE) again and again while it runs: one is taken, the other kept,
    // and whatever a swap does, every content is left at least once.
    constexpr int kFiles = 400;
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    for (const QString strCopy : {"a", "b"}) {
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(write(r + '/' + strCopy + QStringLiteral("/x/f%1").arg(i),
                          "content " + QByteArray::number(i)));
    }
    Search search(folderCfg(r, "layout"));
    CFolderPlan plan(CFileAction::Delete);
    plan.add(*memberAt(search.cache.folderGroups(), r + "/a"));
    plan.add(*memberAt(search.cache.folderGroups(), r + "/b"));
    plan.build();
    QCOMPARE(plan.taken().size(), 1);
    QCOMPARE(plan.refused().size(), 1);

    std::atomic<bool> bStop{false};
    std::atomic<int> iSwaps{0};
    const QByteArray a = QFile::encodeName(r + "/a/x");
    const QByteArray b = QFile::encodeName(r + "/b/x");
    std::thread swapper([&] {
        while (!bStop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++iSwaps;
        }
    });
    const CActionReport report = runPlan(plan.plan());
    bStop = true;
    swapper.join();
    QVERIFY(iSwaps > 0);

    QMap<QByteArray, int> copies;
    for (const QString strCopy : {"a", "b"}) {
        for (const QString& strName : QDir(r + '/' + strCopy + "/x").entryList(QDir::Files))
            ++copies[readFile(r + '/' + strCopy + "/x/" + strName)];
    }
    QCOMPARE(copies.size(), kFiles);
    for (const CActionReport::Entry& entry : report.entries())
        QVERIFY2(entry.result.isDone() || !entry.result.text().isEmpty(), qPrintable(entry.strPath));
    qInfo("%d swaps: %d of %d files deleted", int(iSwaps), report.doneCount(), kFiles);
}

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
