// Acting on the results through the window: selection rules, file actions, export,
// opening a file, and the About dialog.

#include "AboutDlg.h"
#include "CFileInfo.h"
#include "FileOpener.h"
#include "MainWindow.h"
#include "TestFiles.h"
#include "WindowDriver.h"

#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace TestFiles;
using namespace WindowDriver;

namespace {
QTreeWidget* tree(QWidget* pWindow)
{
    return widget<QTreeWidget>(pWindow, "twDupFile");
}

// Check states of all rows, group then files, groups separated by blanks.
QString states(QWidget* pWindow)
{
    QString str;
    QTreeWidget* pTree = tree(pWindow);
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        if (g > 0)
            str += ' ';
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        str += QString::number(pGroup->checkState(0));
        for (int c = 0; c < pGroup->childCount(); ++c)
            str += QString::number(pGroup->child(c)->checkState(0));
    }
    return str;
}

CFileInfo* record(QTreeWidgetItem* pItem)
{
    return pItem->data(0, MainWindow::FileInfoRole).value<CFileInfo*>();
}

QByteArray readFile(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void rulesNeverTakeTheLastCopy_data();
    void rulesNeverTakeTheLastCopy();
    void moveCopyTrashDelete();
    void exportList_data();
    void exportList();
    void exportFailures();
    void openCommands_data();
    void openCommands();
    void aboutDialog();

private:
    // Groups of identical files under tree/g<i>/; returns the window after a search.
    void searchGroups(MainWindow& window, const QList<int>& sizes);
    std::unique_ptr<WorkingDir> m_pDir;
};

void TestActions::initTestCase()
{
    // The trash goes into a temporary data folder, never the user's.
    static QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
}

void TestActions::init()
{
    m_pDir = std::make_unique<WorkingDir>();
}

void TestActions::cleanup()
{
    m_pDir.reset();
}

void TestActions::searchGroups(MainWindow& window, const QList<int>& sizes)
{
    const QString r = m_pDir->path() + "/tree";
    for (int g = 0; g < sizes.size(); ++g) {
        for (int f = 0; f < sizes[g]; ++f) {
            const QString strPath = QStringLiteral("%1/g%2/f%3.txt").arg(r).arg(g).arg(f);
            QVERIFY(write(strPath, bytes(10 + g, g)));
            QVERIFY(setTimes(strPath, 1600000000, 1600000000));
        }
    }
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), sizes.size());
}

void TestActions::rules_data()
{
    QTest::addColumn<QStringList>("times"); // one group; its files' times
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("before"); // 选择全部 or 取消全部 first
    QTest::addColumn<QString>("expected");

    const QStringList three = {"2020-01-01 10:00:00", "2019-05-05 08:00:00", "2021-03-03 12:00:00"};
    const QStringList same = {"2020-01-01 10:00:00", "2020-01-01 10:00:00", "2020-01-01 10:00:00"};
    const QStringList empties = {"", "2020-01-01 10:00:00", ""};
    for (const char* pBefore : {"选择全部", "取消全部"}) {
        const QString b = QString::fromUtf8(pBefore);
        QTest::addRow("newest creation after %s", pBefore) << three << "选择最新创建" << b << "1202";
        QTest::addRow("oldest creation after %s", pBefore) << three << "选择最旧创建" << b << "1220";
        QTest::addRow("newest write, equal times, after %s", pBefore)
            << same << "选择最新修改" << b << "1220";
        QTest::addRow("oldest write, equal times, after %s", pBefore)
            << same << "选择最旧修改" << b << "1022";
    }
    // An empty time is kept while best is empty and then replaced without being set.
    QTest::newRow("empty times after all") << empties << "选择最新修改"
                                           << "选择全部"
                                           << "1220";
    QTest::newRow("empty times after none") << empties << "选择最新修改"
                                            << "取消全部"
                                            << "1020";
    QTest::newRow("select all") << three << "选择全部"
                                << "取消全部"
                                << "2222";
    QTest::newRow("select none") << three << "取消全部"
                                 << "选择全部"
                                 << "0000";
}

void TestActions::rules()
{
    QFETCH(QStringList, times);
    QFETCH(QString, rule);
    QFETCH(QString, before);
    QFETCH(QString, expected);

    MainWindow window;
    searchGroups(window, {int(times.size())});
    QTreeWidgetItem* pGroup = tree(&window)->topLevelItem(0);
    for (int i = 0; i < times.size(); ++i) {
        record(pGroup->child(i))->strCreationTime = times[i];
        record(pGroup->child(i))->strLastWriteTime = times[i];
    }
    QVERIFY(trigger(&window, "tbSelFile", before));
    QVERIFY(trigger(&window, "tbSelFile", rule));
    QCOMPARE(states(&window), expected);
}

void TestActions::rulesNeverTakeTheLastCopy_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("action");
    for (const char* pRule : {"选择最新创建", "选择最旧创建", "选择最新修改", "选择最旧修改"}) {
        for (const char* pAction : {"直接删除", "移动到目录", "移到回收站"})
            QTest::addRow("%s, %s", pRule, pAction) << QString::fromUtf8(pRule) << QString::fromUtf8(pAction);
    }
}

void TestActions::rulesNeverTakeTheLastCopy()
{
    QFETCH(QString, rule);
    QFETCH(QString, action);

    // Groups of 2 to 5 copies with mixed and equal modification times, listed twice over.
    const QString r = m_pDir->path() + "/tree";
    QMap<QString, QByteArray> original;
    for (int g = 0; g < 8; ++g) {
        for (int f = 0; f < 2 + g % 4; ++f) {
            const QString strPath = QStringLiteral("%1/d%2/g%3-%4.dat").arg(r).arg(f % 3).arg(g).arg(f);
            QVERIFY(write(strPath, bytes(100 + g, g)));
            setTimes(strPath, 1600000000, 1600000000 + (g % 2 ? f * 60 : 0) + (f == 1 ? -30 : 0));
            original.insert(strPath, bytes(100 + g, g));
        }
    }
    const QString strTarget = m_pDir->path() + "/moved";
    QDir().mkpath(strTarget);

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItems({r, r + "/d1"});
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 8);
    QVERIFY(trigger(&window, "tbSelFile", rule));

    BoxSeen box;
    DialogSeen dialog;
    answerBox(box, "是");
    answerFileDialog(dialog, strTarget);
    QVERIFY(trigger(&window, "tbDelFile", action));

    for (int g = 0; g < 8; ++g) {
        int iLeft = 0;
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (it.key().contains(QStringLiteral("/g%1-").arg(g)) && readFile(it.key()) == it.value())
                ++iLeft;
        }
        QVERIFY2(iLeft == 1, qPrintable(QStringLiteral("group %1 keeps %2 files").arg(g).arg(iLeft)));
    }
}

void TestActions::moveCopyTrashDelete()
{
    // Two groups, smaller size first: a/x.txt, b/x.txt, c/y.txt and a/p.dat, b/q.dat.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pName : {"a/x.txt", "b/x.txt", "c/y.txt"})
        write(r + "/" + pName, "first group");
    for (const char* pName : {"a/p.dat", "b/q.dat"})
        write(r + "/" + pName, "second group");
    const QString strTarget = m_pDir->path() + "/target";
    QDir().mkpath(strTarget);

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    QTreeWidget* pTree = tree(&window);
    QCOMPARE(states(&window), QString("0000 000"));

    // Nothing checked: the dialog is asked, nothing changes.
    DialogSeen cancelled;
    answerFileDialog(cancelled, strTarget);
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QVERIFY(cancelled.bSeen);
    QCOMPARE(cancelled.strTitle, QString("请选择文件移动的目标目录"));
    QCOMPARE(states(&window), QString("0000 000"));

    // Move everything of the .txt group: the second x.txt clashes and stays checked.
    QTreeWidgetItem* pTxt = pTree->topLevelItem(0);
    QTreeWidgetItem* pDat = pTree->topLevelItem(1);
    pTxt->setCheckState(0, Qt::Checked);
    DialogSeen move;
    answerFileDialog(move, strTarget);
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QVERIFY(!QFile::exists(r + "/a/x.txt"));
    QVERIFY(QFile::exists(r + "/b/x.txt"));
    QCOMPARE(readFile(strTarget + "/x.txt"), QByteArray("first group"));
    QCOMPARE(readFile(strTarget + "/y.txt"), QByteArray("first group"));
    QCOMPARE(pTxt->childCount(), 1);
    QCOMPARE(record(pTxt->child(0))->strFilePath, r + "/b");
    QCOMPARE(states(&window), QString("22 000"));

    // A move into the file's own folder fails, and the row stays.
    DialogSeen own;
    answerFileDialog(own, r + "/b");
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QVERIFY(QFile::exists(r + "/b/x.txt"));
    QCOMPARE(states(&window), QString("22 000"));

    // Copy the .dat group: rows leave, files stay, copies appear.
    pTxt->setCheckState(0, Qt::Unchecked);
    pDat->setCheckState(0, Qt::Checked);
    DialogSeen copy;
    answerFileDialog(copy, strTarget);
    QVERIFY(trigger(&window, "tbDelFile", "复制到目录"));
    QCOMPARE(copy.strTitle, QString("请选择文件复制的目标目录"));
    QVERIFY(QFile::exists(r + "/a/p.dat") && QFile::exists(r + "/b/q.dat"));
    QVERIFY(QFile::exists(strTarget + "/p.dat") && QFile::exists(strTarget + "/q.dat"));
    QCOMPARE(pDat->childCount(), 0);
    QCOMPARE(states(&window), QString("00 2"));

    // Trash, answered "否" and then "是".
    pTxt->child(0)->setCheckState(0, Qt::Checked);
    BoxSeen no;
    answerBox(no, "否");
    QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
    QCOMPARE(no.strText, QString("你确认要选中的文件删除到回收站吗？"));
    QCOMPARE(no.listButtons, (QStringList{"是", "否"}));
    QVERIFY(QFile::exists(r + "/b/x.txt"));
    BoxSeen yes;
    answerBox(yes, "是");
    QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
    QVERIFY(!QFile::exists(r + "/b/x.txt"));
    QCOMPARE(readFile(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/x.txt"),
             QByteArray("first group"));
    QCOMPARE(pTxt->childCount(), 0);

    // Delete for good.
    write(r + "/gone.txt", "x");
    BoxSeen del;
    answerBox(del, "是");
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QCOMPARE(del.strTitle, QString("确认"));
    QCOMPARE(del.strText, QString("你确认要直接删除选中的文件吗？文件删除后无法找回。"));
    QCOMPARE(del.icon, QMessageBox::Question);
    QCOMPARE(pTree->topLevelItemCount(), 2); // group rows stay, without files
    QVERIFY(QFile::exists(r + "/gone.txt"));
}

void TestActions::exportList_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("before");  // a selection entry applied first, or empty
    QTest::addColumn<QList<int>>("rows"); // tree rows in pre-order; -1: header only
    QTest::newRow("all") << "导出全部"
                         << "" << QList<int>{0, 1, 2, 3, 4, 5};
    // Equal times: the oldest rule keeps the first file of each group.
    QTest::newRow("checked after a rule") << "导出以选"
                                          << "选择最旧修改" << QList<int>{2, 5};
    QTest::newRow("unchecked after a rule") << "导出未选"
                                            << "选择最旧修改" << QList<int>{1, 4};
    QTest::newRow("checked after select all") << "导出以选"
                                              << "选择全部" << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("unchecked after select all") << "导出未选"
                                                << "选择全部" << QList<int>{};
}

void TestActions::exportList()
{
    QFETCH(QString, entry);
    QFETCH(QString, before);
    QFETCH(QList<int>, rows);

    MainWindow window;
    searchGroups(window, {2, 2});
    if (!before.isEmpty())
        QVERIFY(trigger(&window, "tbSelFile", before));
    QList<QTreeWidgetItem*> listRows;
    for (QTreeWidgetItemIterator it(tree(&window)); *it; ++it)
        listRows.append(*it);

    QByteArray expected = "文件路径\t文件名称\t文件大小\t文件类型\t创建时间\t修改时间\t文件MD5\t";
    for (int i : rows) {
        expected += "\r\n";
        for (int c = 0; c < 7; ++c)
            expected += listRows[i]->text(c).toUtf8() + '\t';
    }
    const QString strFile = m_pDir->filePath("list.txt");
    write(strFile, QByteArray(5000, 'x')); // replaced entirely
    DialogSeen dialog;
    answerFileDialog(dialog, strFile);
    QVERIFY(trigger(&window, "tbExportResult", entry));
    QCOMPARE(dialog.strTitle, QString("请选择保存的文件"));
    QCOMPARE(readFile(strFile), expected);
    QVERIFY(expected.contains("    \t\t\t\t\t\t\t") || rows.isEmpty() ||
            rows.first() != 0); // title, four blanks, seven tabs
}

void TestActions::exportFailures()
{
    MainWindow window;
    window.show();
    // An empty tree gives the header line alone.
    const QString strFile = m_pDir->filePath("empty.txt");
    DialogSeen dialog;
    answerFileDialog(dialog, strFile);
    QVERIFY(trigger(&window, "tbExportResult", "导出全部"));
    QCOMPARE(readFile(strFile),
             QByteArray("文件路径\t文件名称\t文件大小\t文件类型\t创建时间\t修改时间\t文件MD5\t"));

    // A file that cannot be written, and one that cannot even be opened (immutable, which holds
    // for root too), both say so.
    const QString strLocked = m_pDir->filePath("locked.txt");
    write(strLocked, "keep");
    const bool bLocked = QProcess::execute("chattr", {"+i", strLocked}) == 0;
    auto unlock = qScopeGuard([&] { QProcess::execute("chattr", {"-i", strLocked}); });
    QStringList listTargets = {QStringLiteral("/dev/full")};
    if (bLocked)
        listTargets << strLocked;
    for (const QString& strTarget : listTargets) {
        DialogSeen target;
        BoxSeen box;
        answerFileDialog(target, strTarget);
        answerBox(box, "确定");
        QVERIFY(trigger(&window, "tbExportResult", "导出全部"));
        QTRY_VERIFY2(box.bSeen, qPrintable(strTarget));
        QCOMPARE(box.strText, QString("导出到文件失败，数据没保存完整！"));
        QCOMPARE(box.strTitle, QString("提示"));
    }
    if (bLocked) {
        QCOMPARE(readFile(strLocked), QByteArray("keep"));
    } else {
        QSKIP("chattr +i is not available here: the unopenable file was not tried");
    }
}

void TestActions::openCommands_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fallback");

    const QString w = "D:\\photos 2019\\a b.jpg";
    QTest::newRow("windows, open") << int(CFileOpener::Windows) << false << "explorer.exe" << QStringList{w}
                                   << "";
    QTest::newRow("windows, folder") << int(CFileOpener::Windows) << true << "explorer.exe"
                                     << QStringList{"/select,", w} << "";
    QTest::newRow("desktop, open") << int(CFileOpener::FreeDesktop) << false << "xdg-open"
                                   << QStringList{"D:/photos 2019/a b.jpg"} << "";
    QTest::newRow("desktop, folder") << int(CFileOpener::FreeDesktop) << true << "dbus-send"
                                     << QStringList{"--session",
                                                    "--print-reply",
                                                    "--dest=org.freedesktop.FileManager1",
                                                    "/org/freedesktop/FileManager1",
                                                    "org.freedesktop.FileManager1.ShowItems",
                                                    "array:string:file:///D:/photos%202019/a%20b.jpg",
                                                    "string:"}
                                     << "xdg-open";
}

void TestActions::openCommands()
{
    QFETCH(int, platform);
    QFETCH(bool, inFolder);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, fallback);

    const auto p = CFileOpener::Platform(platform);
    const CFileOpenCommand command = inFolder ? CFileOpener::showInFolder("D:/photos 2019", "a b.jpg", p)
                                              : CFileOpener::openFile("D:/photos 2019", "a b.jpg", p);
    QCOMPARE(command.strProgram, program);
    QCOMPARE(command.listArguments, arguments);
    QCOMPARE(command.strFallbackProgram, fallback);
    if (!fallback.isEmpty())
        QCOMPARE(command.listFallbackArguments, QStringList{"D:/photos 2019"});
}

void TestActions::aboutDialog()
{
    MainWindow window;
    window.show();
    for (int i = 0; i < 2; ++i) {
        QString strTitle, strLabel, strLink, strText;
        bool bReadOnly = false;
        Qt::WindowFlags flags;
        int iScroll = -1;
        whenModal(&window, [&](QWidget* pModal) {
            AboutDlg* pDlg = qobject_cast<AboutDlg*>(pModal);
            if (!pDlg)
                return false;
            strTitle = pDlg->windowTitle();
            flags = pDlg->windowFlags();
            strLabel = pDlg->findChild<QLabel*>("lb2")->text();
            strLink = pDlg->findChild<QLabel*>("lb5")->text();
            QTextEdit* pText = pDlg->findChild<QTextEdit*>("teCopyright");
            strText = pText->toPlainText();
            bReadOnly = pText->isReadOnly();
            iScroll = pText->verticalScrollBar()->value();
            pDlg->close();
            return true;
        });
        QVERIFY(trigger(&window, "tbAbout", "关于"));
        QCOMPARE(strTitle, QString("关于 Kelvra重复文件清理"));
        QCOMPARE(strLabel, QString("Kelvra重复文件清理 v1.2"));
        QVERIFY(strLink.startsWith("主页： <a href="));
        QVERIFY(bReadOnly);
        QCOMPARE(iScroll, 0);
        QCOMPARE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        const QStringList lines = strText.split('\n');
        QCOMPARE(lines.value(0), QString("操作前请做好数据备份，数据无价，请谨慎操作。"));
        QVERIFY(lines.value(2).startsWith("邮箱："));
        QCOMPARE(lines.mid(5), (QStringList{"版本历史", "v1.2（2020-11-26）", "    1）增加目录拖放。",
                                            "    2）支持32位、64位windows7及以上系统。", "",
                                            "v1.1（2020-10-31）", "    1)修复“选择重复文件”中有漏选的BUG。",
                                            "    2)修复“处理选择文件”中有漏处理的BUG。",
                                            "    3)修复“添加路径”有时无法添加两个不同路径的BUG。", "",
                                            "v1.0（2020-08-31）", "    1)发布第一个release版本"}));
    }
}

QTEST_MAIN(TestActions)
#include "tst_actions.moc"
