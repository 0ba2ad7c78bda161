// twinsift-search end to end: a small tree, the settings file in the working directory,
// and exactly what it prints.

#include "Mounts.h"
#include "TestFiles.h"
#include "base/CCfg.h"
#include "base/CPath.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#if defined(Q_OS_UNIX)
#include <signal.h>
#endif

using namespace TestFiles;

class TestSearchTool : public QObject
{
    Q_OBJECT

private slots:
    void printsGroupsOfOverlappingFolders();
    void namesCannotForgeLines();
    void cacheOption_data();
    void cacheOption();
    void failedWritesFailTheRun_data();
    void failedWritesFailTheRun();
    void fullDiskKeepsTheOldStore();
    void interruptStopsWithoutStore_data();
    void interruptStopsWithoutStore();
    void outOfMemoryEndsWithAMessage();
    void usageAndExitStatus_data();
    void usageAndExitStatus();
    void flagsChooseTheGroups_data();
    void flagsChooseTheGroups();
    void foldersInJsonAsInText();
    void picturesInJson();
};

namespace {
struct Run
{
    int iExit = -1;
    QByteArray out;
    QByteArray err;
};

// The tool in strCwd with those arguments and the test's own digest cache.
Run runTool(const QString& strCwd, const QStringList& listArgs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", strCwd + "/cache");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(strCwd);
    process.start(TWINSIFT_SEARCH, listArgs);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.iExit = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Each group of a JSON document as "kind: member member ...", names below strRoot, sorted.
QStringList groupsOf(const QByteArray& document, const QString& strRoot)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return {"not JSON: " + error.errorString()};
    QStringList listGroups;
    for (const QJsonValue& group : json.object().value("groups").toArray()) {
        QStringList listMembers;
        for (const QJsonValue& member : group.toObject().value("members").toArray())
            listMembers.append(member.toObject().value("path").toString().mid(strRoot.size() + 1));
        listMembers.sort();
        listGroups.append(group.toObject().value("kind").toString() + ": " + listMembers.join(' '));
    }
    listGroups.sort();
    return listGroups;
}
} // namespace

void TestSearchTool::printsGroupsOfOverlappingFolders()
{
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    write(r + "/one.txt", "same text");
    write(r + "/sub/two.txt", "same text");
    write(r + "/sub/other.txt", "different");
    write(r + "/名字 带空格.txt", "same text");
    QVERIFY(QFile::link(r + "/one.txt", r + "/sub/zlink.txt")); // reached again through a link
    // Left out by the settings file's search options, and said.
    write(r + "/node_modules/three.txt", "same text");
    write(r + "/.hidden.txt", "same text");

    CCfg cfg;
    cfg.listFindPath = {r, r + "/sub", r};
    cfg.listExcludeNames = {"NODE_MODULES"};
    cfg.save(dir.filePath("twinsift.cfg"));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(TWINSIFT_SEARCH, QStringList());
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());

    const QString strMd5 = QCryptographicHash::hash("same text", QCryptographicHash::Md5).toHex();
    const QStringList expected = {
        "开始查找文件...",
        "开始比较文件元信息...",
        "开始比较文件内容...",
        "文件大小 : 9    文件类型 : txt    文件MD5 : " + strMd5 + "    ",
        "\t" + r + "/one.txt\t9\t" + strMd5,
        "\t" + r + "/sub/two.txt\t9\t" + strMd5,
        "\t" + r + "/名字 带空格.txt\t9\t" + strMd5,
        "完成查找。在 4 个文件中找到了 1 个重复的文件组, 总共有 3 个文件。 按查找选项跳过 1 个文件、1 "
        "个目录。",
    };
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected.join('\n') + '\n');
    QVERIFY(QFile::exists(dir.filePath("twinsift.db")));
}

void TestSearchTool::cacheOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("cacheMade");
    QTest::newRow("default") << QStringList() << 0 << true;
    QTest::newRow("--no-cache") << QStringList{"--no-cache"} << 0 << false;
    QTest::newRow("unknown option") << QStringList{"--no-cach"} << 2 << false;
}

void TestSearchTool::cacheOption()
{
    // The digest cache is the user's ($XDG_CACHE_HOME), used unless --no-cache says otherwise;
    // an option the tool does not know is refused before anything is searched.
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, cacheMade);
    QTemporaryDir dir;
    write(dir.path() + "/tree/one.txt", "same text");
    write(dir.path() + "/tree/two.txt", "same text");
    CCfg cfg;
    cfg.listFindPath = {dir.path() + "/tree"};
    cfg.save(dir.filePath("twinsift.cfg"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", dir.path() + "/cache");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.start(TWINSIFT_SEARCH, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QFile::exists(dir.path() + "/cache/twinsift/digests.db"), cacheMade);
    QCOMPARE(QFile::exists(dir.filePath("twinsift.db")), exitCode == 0);
    if (exitCode != 0)
        QCOMPARE(process.readAllStandardError().split('\n').mid(0, 2),
                 QList<QByteArray>({"twinsift-search: unknown option --no-cach",
                                    "usage: twinsift-search [options] [FOLDER...]"}));
}

void TestSearchTool::namesCannotForgeLines()
{
    // Names with a line break, a tab, a backslash and a byte that is not UTF-8: each file is one
    // line, and its path reads back to its exact bytes.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    QDir().mkpath(r);
    const QList<QByteArray> names = {"plain.txt", "two\nlines.txt", "tab\there.txt", "back\\slash.txt",
                                     "bad\xff\xfe.txt"};
    for (const QByteArray& name : names)
        QVERIFY(writeNative(QFile::encodeName(r) + '/' + name, "same"));
    CCfg cfg;
    cfg.bFileNameIsSame = false;
    cfg.listFindPath = {r};
    cfg.save(dir.filePath("twinsift.cfg"));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(TWINSIFT_SEARCH, QStringList());
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // Three stage texts, the title, five files, the summary, and the end of the last line.
    QCOMPARE(lines.size(), 11);
    QList<QByteArray> listPrinted;
    for (const QByteArray& line : lines) {
        if (line.startsWith('\t'))
            listPrinted.append(CPath::unescaped(line.split('\t').at(1)));
    }
    QList<QByteArray> listExpected;
    for (const QByteArray& name : names)
        listExpected.append(QFile::encodeName(r) + '/' + name);
    std::sort(listPrinted.begin(), listPrinted.end());
    std::sort(listExpected.begin(), listExpected.end());
    QCOMPARE(listPrinted, listExpected);
    // Ordinary names are printed as they are.
    QVERIFY(lines.contains("\t" + QFile::encodeName(r) + "/plain.txt\t4\t" +
                           QCryptographicHash::hash("same", QCryptographicHash::Md5).toHex()));
}

void TestSearchTool::failedWritesFailTheRun_data()
{
    QTest::addColumn<QString>("how"); // what cannot be written
    QTest::newRow("store is a folder") << "db folder";
    QTest::newRow("output to a full device") << "dev full";
    QTest::newRow("output to a closed pipe") << "closed pipe";
    QTest::newRow("five open files at most") << "ulimit";
}

void TestSearchTool::failedWritesFailTheRun()
{
    // Whatever cannot be written, the run says so and exits non-zero; the store is written
    // when the output is what failed.
    QFETCH(QString, how);
    QTemporaryDir dir;
    write(dir.filePath("tree/a.txt"), "same");
    write(dir.filePath("tree/b.txt"), "same");
    CCfg cfg;
    cfg.listFindPath = {dir.filePath("tree")};
    cfg.save(dir.filePath("twinsift.cfg"));
    if (how == "db folder")
        QVERIFY(QDir().mkpath(dir.filePath("twinsift.db")));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    if (how == "dev full")
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    if (how == "closed pipe")
        process.start(
            QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"), QStringLiteral("set -o pipefail; \"$0\" | true"), TWINSIFT_SEARCH});
    else
        process.start(TWINSIFT_SEARCH, QStringList());
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString strError = QString::fromUtf8(process.readAllStandardError());
    if (how == "ulimit") {
        // With five open files the search either does the whole work or names what it could not
        // do and fails; never a quiet success with files left out.
        if (process.exitCode() == 0)
            QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).count("/tree/"), 2);
        else
            QVERIFY2(strError.contains("跳过") || strError.contains("失败") || strError.contains("无法"),
                     qPrintable(strError));
        return;
    }
    QCOMPARE(process.exitCode(), 1);
    if (how == "db folder") {
        QVERIFY2(strError.startsWith("twinsift-search: 无法写入 ./twinsift.db："), qPrintable(strError));
        QVERIFY(QFileInfo(dir.filePath("twinsift.db")).isDir());
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains("/tree/b.txt"));
    } else {
        QVERIFY2(strError.startsWith("twinsift-search: cannot write the output: "), qPrintable(strError));
        QVERIFY(QFileInfo(dir.filePath("twinsift.db")).size() > 0);
    }
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(dir.path()).entryList({"twinsift.db.*"}, QDir::Files), QStringList());
}

void TestSearchTool::fullDiskKeepsTheOldStore()
{
    // A store that no longer fits leaves the last good one as it was; the store is written as
    // the search goes, so the disk fills in the middle of it, and the results still stand.
    QTemporaryDir dir;
    Mount disk(Mount::tmpfs("256k"), dir.filePath("disk"));
    if (!disk.ok())
        QSKIP("mounting a tmpfs is not permitted here");
    const QString w = dir.filePath("disk");
    for (int i = 0; i < 3; ++i)
        write(QStringLiteral("%1/tree/f%2.txt").arg(dir.path()).arg(i), "same");
    CCfg cfg;
    cfg.listFindPath = {dir.filePath("tree")};
    cfg.save(w + "/twinsift.cfg");
    QProcess process;
    process.setWorkingDirectory(w);
    process.start(TWINSIFT_SEARCH, QStringList());
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QFile goodFile(w + "/twinsift.db");
    QVERIFY(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodData = goodFile.readAll();
    goodFile.close();

    // Many more files, and the disk filled up to a few pages.
    for (int i = 3; i < 3000; ++i)
        write(QStringLiteral("%1/tree/f%2.txt").arg(dir.path()).arg(i), "same");
    QFile filler(w + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QFile::resize(w + "/filler", filler.size() - 16384);

    process.start(TWINSIFT_SEARCH, QStringList());
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError())
                .startsWith("twinsift-search: 无法写入 ./twinsift.db"));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).count("/tree/f"), 3000);
    QFile kept(w + "/twinsift.db");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), goodData);
    QCOMPARE(QDir(w).entryList({"twinsift.db.*"}, QDir::Files), QStringList());
}

void TestSearchTool::interruptStopsWithoutStore_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestSearchTool::interruptStopsWithoutStore()
{
#if defined(Q_OS_UNIX)
    QFETCH(int, signal);
    // Two identical files of 16 GiB (sparse): the comparison takes many seconds, and the signal
    // comes in the middle of it.
    QTemporaryDir dir;
    const QString r = dir.path() + "/big";
    QVERIFY(sparsePair(r, qint64(16) << 30));
    CCfg cfg;
    cfg.listFindPath = {r};
    cfg.save(dir.filePath("twinsift.cfg"));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(TWINSIFT_SEARCH, QStringList());
    QByteArray out;
    while (!out.contains("开始比较文件内容...") && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    QVERIFY(out.contains("开始比较文件内容..."));
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QVERIFY(out.endsWith("查找已停止\n"));
    QVERIFY(!out.contains("完成查找"));
    QVERIFY(process.readAllStandardError().contains("查找已停止"));
    // No store, whole or in part.
    QCOMPARE(QDir(dir.path()).entryList({"twinsift.db*"}, QDir::Files), QStringList());
#else
    QSKIP("signals are POSIX");
#endif
}

void TestSearchTool::usageAndExitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said"); // the start of standard output, or of standard error
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QByteArray("usage: twinsift-search [options] [FOLDER...]");
    QTest::newRow("unknown criterion") << QStringList{"--criteria", "size,colour", "."} << 2
                                       << QByteArray("twinsift-search: unknown criterion colour");
    QTest::newRow("no criteria") << QStringList{"--criteria=", "."} << 2
                                 << QByteArray("twinsift-search: --criteria needs at least one");
    QTest::newRow("bad size") << QStringList{"--min-size", "1X", "."} << 2
                              << QByteArray("twinsift-search: --min-size needs a size");
    QTest::newRow("missing value") << QStringList{"--exclude"} << 2
                                   << QByteArray("twinsift-search: --exclude needs a pattern");
    QTest::newRow("bad folder kind") << QStringList{"--folders=sideways", "."} << 2
                                     << QByteArray("twinsift-search: --folders takes =layout or =content");
    QTest::newRow("no such folder") << QStringList{"no-such-folder"} << 1
                                    << QByteArray("twinsift-search: 跳过 ");
}

void TestSearchTool::usageAndExitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const Run run = runTool(dir.path(), arguments);
    QCOMPARE(run.iExit, exitCode);
    const QByteArray& text = exitCode == 0 ? run.out : run.err;
    QVERIFY2(text.startsWith(said), text.constData());
    QVERIFY(!QFile::exists(dir.filePath("twinsift.db")));
}

void TestSearchTool::flagsChooseTheGroups_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("defaults: type, size, content")
        << QStringList() << QStringList{"files: a.txt b.txt skip.txt"};
    QTest::newRow("size and content")
        << QStringList{"--criteria", "size,content"}
        << QStringList{"files: a.txt b.txt c.dat skip.txt", "files: one.x two.y"};
    QTest::newRow("hidden, excluded, small")
        << QStringList{"--criteria=content,size", "--hidden", "--exclude", "skip*", "--min-size=5"}
        << QStringList{"files: .hidden.txt a.txt b.txt c.dat"};
    QTest::newRow("by name") << QStringList{"--criteria", "name"} << QStringList{"files: a.txt sub/a.txt"};
}

void TestSearchTool::flagsChooseTheGroups()
{
    // Folders on the command line with flags: the settings file of the folder the tool runs in
    // is not read (its criteria would find nothing here), and no store is written there.
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, groups);
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    for (const char* pName : {"a.txt", "b.txt", "c.dat", ".hidden.txt", "skip.txt"})
        QVERIFY(write(r + '/' + pName, "same text"));
    QVERIFY(write(r + "/one.x", "abc"));
    QVERIFY(write(r + "/two.y", "abc"));
    QVERIFY(write(r + "/sub/a.txt", "another text"));
    CCfg cfg;
    cfg.bFileNameIsSame = true;
    cfg.bFileTypeIsSame = cfg.bFileSizeIsSame = cfg.bFullContentIsSame = false;
    QVERIFY(cfg.save(dir.filePath("twinsift.cfg")) == 0);
    const Run run = runTool(dir.path(), arguments + QStringList{"--json", "--no-cache", r});
    QCOMPARE(run.iExit, 0);
    QCOMPARE(groupsOf(run.out, r), groups);
    QVERIFY(!QFile::exists(dir.filePath("twinsift.db")));
}

void TestSearchTool::foldersInJsonAsInText()
{
    // The folder kinds on one tree: the JSON document says what the text says, group by group,
    // with the sizes, counts and where a deletable folder's files are kept.
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    for (const QString strCopy : {"a", "b"}) {
        QVERIFY(write(r + '/' + strCopy + "/x/one", "one"));
        QVERIFY(write(r + '/' + strCopy + "/two", "two two"));
    }
    QVERIFY(write(r + "/c/mixed/one-renamed", "one"));
    QVERIFY(write(r + "/c/mixed/three", "three"));
    const Run text = runTool(dir.path(), {"--folders", "--deletable-folders", r});
    const Run json = runTool(dir.path(), {"--folders", "--deletable-folders", "--json", r});
    QCOMPARE(text.iExit, 0);
    QCOMPARE(json.iExit, 0);
    QCOMPARE(groupsOf(json.out, r),
             QStringList({"deletable-folder: a", "deletable-folder: b", "folders: a b"}));

    // The text: a title, a tab and each member's path, size and file count, two tabs and each
    // folder holding a deletable folder's copies.
    const QJsonArray groups = QJsonDocument::fromJson(json.out).object().value("groups").toArray();
    QStringList listFromJson;
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        listFromJson.append(group.value("title").toString());
        for (const QJsonValue& member : group.value("members").toArray())
            listFromJson.append("\t" + member["path"].toString() + "\t" +
                                QString::number(member["size"].toInteger()) + "\t" +
                                QString::number(member["files"].toInteger()));
        for (const QJsonValue& copy : group.value("copies").toArray())
            listFromJson.append("\t\t" + copy["path"].toString() + "\t" +
                                QString::number(copy["files"].toInteger()));
    }
    const QStringList listText = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
    QVERIFY(listText.size() > 5);
    QCOMPARE(listText.mid(4, listFromJson.size()), listFromJson); // after the four stage texts
    QCOMPARE(listText.last(), QJsonDocument::fromJson(json.out).object().value("summary").toString());
    QCOMPARE(listFromJson.first(), QString("2 个目录，各 2 个文件，可释放 10 B"));
    QVERIFY(listFromJson.contains("\t\t" + r + "/b\t2"));
}

void TestSearchTool::picturesInJson()
{
    // A picture and a half-size copy in another format: one "images" group, the larger first,
    // with pixel sizes and distances; a picture of something else stays out. The copy's comment
    // chunk has a bad checksum, as many real files have some flaw the image library notes:
    // the picture is read, and nothing of it reaches stderr.
    QTemporaryDir dir;
    const QString r = dir.path() + "/pictures";
    QDir().mkpath(r);
    auto drawn = [](int iWidth, int iHeight, int iSeed) {
        QImage image(iWidth, iHeight, QImage::Format_RGB32);
        for (int y = 0; y < iHeight; ++y) {
            for (int x = 0; x < iWidth; ++x) {
                const int u = x * 400 / iWidth;
                const int v = y * 300 / iHeight;
                image.setPixel(
                    x, y,
                    qRgb((u * iSeed + v) % 256, ((u / 40 + v / 30) % 2) * 200, (v * 3 + iSeed * 50) % 256));
            }
        }
        return image;
    };
    QVERIFY(drawn(400, 300, 1).save(r + "/photo.jpg", "JPEG", 90));
    QImage small = drawn(200, 150, 1);
    small.setText("Comment", "saved by a chat program");
    QVERIFY(small.save(r + "/photo small.png"));
    {
        QFile png(r + "/photo small.png");
        QVERIFY(png.open(QIODevice::ReadWrite));
        QByteArray bytes = png.readAll();
        const qsizetype iChunk = bytes.indexOf("tEXt");
        QVERIFY(iChunk > 4);
        const int iLength = qFromBigEndian<qint32>(bytes.constData() + iChunk - 4);
        bytes[iChunk + 4 + iLength] = char(bytes[iChunk + 4 + iLength] ^ 0xff); // the chunk's CRC
        QVERIFY(png.seek(0));
        QCOMPARE(png.write(bytes), bytes.size());
    }
    QVERIFY(drawn(400, 300, 7).save(r + "/other.jpg", "JPEG", 90));
    const Run json = runTool(dir.path(), {"--similar-images", "--json", r});
    QCOMPARE(json.iExit, 0);
    QCOMPARE(json.err, QByteArray());
    const QJsonArray groups = QJsonDocument::fromJson(json.out).object().value("groups").toArray();
    QCOMPARE(groups.size(), 1);
    const QJsonObject group = groups[0].toObject();
    QCOMPARE(group["kind"].toString(), QString("images"));
    const QJsonArray members = group["members"].toArray();
    QCOMPARE(members.size(), 2);
    QCOMPARE(members[0]["path"].toString(), r + "/photo.jpg");
    QCOMPARE(members[0]["width"].toInt(), 400);
    QCOMPARE(members[0]["height"].toInt(), 300);
    QCOMPARE(members[0]["distance"].toInt(), 0);
    QCOMPARE(members[1]["path"].toString(), r + "/photo small.png");
    QCOMPARE(members[1]["width"].toInt(), 200);
    QVERIFY(members[1]["distance"].toInt() <= 12);
    const Run text = runTool(dir.path(), {"--similar-images=almost", r});
    QVERIFY2(text.out.contains("\t" + QFile::encodeName(r) + "/photo.jpg\t"), text.out.constData());
    QVERIFY(text.out.contains("\t400x300\t0\n"));
}

QTEST_GUILESS_MAIN(TestSearchTool)
#include "tst_searchtool.moc"

void TestSearchTool::outOfMemoryEndsWithAMessage()
{
#if defined(TWINSIFT_ASAN) || defined(TWINSIFT_TSAN)
    QSKIP("the sanitizers reserve more address space than any limit here leaves");
#else
    // 40,000 files under limits of the address space from too little to enough: allocations
    // fail on any thread, thread stacks cannot be had. Every run ends with the search's own
    // word, never an abort: the search failed, or it found its groups but could not write
    // the store.
    QTemporaryDir dir;
    for (int i = 0; i < 40000; ++i)
        QVERIFY(write(QStringLiteral("%1/tree/d%2/f%3.txt").arg(dir.path()).arg(i % 400).arg(i),
                      QByteArray::number(i % 20000).repeated(10)));
    CCfg cfg;
    cfg.listFindPath = {dir.filePath("tree")};
    cfg.save(dir.filePath("twinsift.cfg"));
    int iFinished = 0;
    // What is enough grows with the cores: a thread and an allocator's arena (64 MiB of address
    // space) for each.
    for (int iMiB : {60, 65, 70, 75, 80, 90, 100, 120, 160, 200, 240, 300, 400, 600, 1000, 2000}) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start("bash",
                      {"-c", QStringLiteral("ulimit -v %1 && exec \"$0\" --no-cache").arg(iMiB * 1024),
                       TWINSIFT_SEARCH});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray error = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit,
                 qPrintable(QString::number(iMiB) + " MiB: crashed"));
        QVERIFY2(
            process.exitCode() == 0 ||
                (process.exitCode() == 1 && (error.contains("查找失败，内存不足。") ||
                                             error.contains("无法写入 ./twinsift.db：内存不足。"))),
            qPrintable(QString::number(iMiB) + " MiB: " + QString::number(process.exitCode()) + " " + error));
        iFinished += process.exitCode() == 0;
    }
    QVERIFY(iFinished > 0); // the largest limits are enough
#endif
}
