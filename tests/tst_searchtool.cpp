// twinsift-search end to end: a small tree, the settings file in the working directory,
// and exactly what it prints.

#include "CCfg.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestFiles;

class TestSearchTool : public QObject
{
    Q_OBJECT

private slots:
    void printsGroupsOfOverlappingFolders();
};

void TestSearchTool::printsGroupsOfOverlappingFolders()
{
    QTemporaryDir dir;
    const QString r = dir.path() + "/tree";
    write(r + "/one.txt", "same text");
    write(r + "/sub/two.txt", "same text");
    write(r + "/sub/other.txt", "different");
    write(r + "/名字 带空格.txt", "same text");
    QVERIFY(QFile::link(r + "/one.txt", r + "/sub/zlink.txt")); // reached again through a link

    CCfg cfg;
    cfg.listFindPath = {r, r + "/sub", r};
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
        "完成查找。在 4 个文件中找到了 1 个重复的文件组, 总共有 3 个文件。",
    };
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected.join('\n') + '\n');
    QVERIFY(QFile::exists(dir.filePath("twinsift.db")));
}

QTEST_GUILESS_MAIN(TestSearchTool)
#include "tst_searchtool.moc"
