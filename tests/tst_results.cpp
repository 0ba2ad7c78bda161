// The result tree as a person reads it: readable sizes, sorting that keeps groups together,
// the filter, the totals in the status bar, the settings and the window kept between runs,
// the choosers' folders, and the last results shown again from the store.
#include "MainWindow.h"
#include "TestFiles.h"
#include "WindowDriver.h"
#include "base/CCfg.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

using namespace TestFiles;
using namespace WindowDriver;

namespace {
QLabel* totals(QWidget* pWindow)
{
    return widget<QStatusBar>(pWindow, "sbBar")->findChild<QLabel*>("lbTotals");
}

// Each group as "name:count" (its files' names without their number), in tree order, the
// hidden ones left out.
QStringList groupsShown(ResultTree pTree)
{
    QStringList list;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        Row pGroup = pTree->topLevelItem(g);
        if (!pGroup->isHidden())
            list.append(pGroup->child(0)->text(1).chopped(5) + ":" + QString::number(pGroup->childCount()));
    }
    return list;
}

QStringList childNames(Row pGroup)
{
    QStringList list;
    for (int c = 0; c < pGroup->childCount(); ++c)
        list.append(pGroup->child(c)->text(0).section('/', -1) + "/" + pGroup->child(c)->text(1));
    return list;
}

void clickHeader(ResultTree pTree, int iColumn)
{
    QHeaderView* pHeader = pTree->header();
    const int x = pHeader->sectionViewportPosition(iColumn) + pHeader->sectionSize(iColumn) / 2;
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, QPoint(x, pHeader->height() / 2));
}
} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sizeTexts_data();
    void sizeTexts();
    void sortKeepsGroupsTogether();
    void filterShowsMatchingGroups_data();
    void filterShowsMatchingGroups();
    void totalsFollowTicksRulesAndActions();
    void settingsAndWindowKept();
    void choosersStartWhereTheyWereLeft();
    void lastResultsReopened();
    void unreadableStoreIsIgnored();
    void searchOptionsDialog();
    void clearCacheInOptions();

private:
    // Four groups under tree/: "big" 2 files of 3 MB, "many" 5 files of 10 bytes,
    // "mid" 3 files of 1 MB, "tiny" 2 files of 1 byte; in folders x/ and y/.
    QString makeTree();
    // makeTree(), then the window shown and the tree searched.
    bool searchTree(MainWindow& window);
    std::unique_ptr<WorkingDir> m_pDir;
};

void TestResults::init()
{
    m_pDir = std::make_unique<WorkingDir>();
}

void TestResults::cleanup()
{
    m_pDir.reset();
}

QString TestResults::makeTree()
{
    const QString r = m_pDir->path() + "/tree";
    auto put = [&](const QString& strName, int iCopies, int iSize, char c) {
        for (int i = 0; i < iCopies; ++i)
            write(QStringLiteral("%1/%2/%3%4.dat").arg(r, i % 2 ? "y" : "x", strName).arg(i),
                  bytes(iSize, c));
    };
    put("big", 2, 3 * 1024 * 1024, 1);
    put("many", 5, 10, 2);
    put("mid", 3, 1024 * 1024, 3);
    put("tiny", 2, 1, 4);
    return r;
}

void TestResults::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("exact");
    QTest::newRow("empty") << qint64(0) << "0 B"
                           << "0 字节";
    QTest::newRow("below a KB") << qint64(1023) << "1023 B"
                                << "1,023 字节";
    QTest::newRow("one KB") << qint64(1024) << "1.0 KB"
                            << "1,024 字节";
    QTest::newRow("rounds into the next unit") << qint64(1048575) << "1.0 MB"
                                               << "1,048,575 字节";
    QTest::newRow("just below it") << qint64(1048473) << "1023.9 KB"
                                   << "1,048,473 字节";
    QTest::newRow("GB") << qint64(5) * 1024 * 1024 * 1024 + 1 << "5.0 GB"
                        << "5,368,709,121 字节";
    QTest::newRow("PB") << (qint64(1) << 52) << "4.0 PB"
                        << "4,503,599,627,370,496 字节";
}

void TestResults::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QFETCH(QString, exact);
    QCOMPARE(CSizeText::text(bytes), text);
    QCOMPARE(CSizeText::exact(bytes), exact);
}

bool TestResults::searchTree(MainWindow& window)
{
    const QString r = makeTree();
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    return search(&window);
}

void TestResults::sortKeepsGroupsTogether()
{
    MainWindow window;
    QVERIFY(searchTree(window));
    ResultTree pTree = tree(&window);

    // A new user: the largest space to free first.
    QCOMPARE(groupsShown(pTree), (QStringList{"big:2", "mid:3", "many:5", "tiny:2"}));
    Row pBig = pTree->topLevelItem(0);
    QCOMPARE(pBig->text(1), QString("2 个文件，可释放 3.0 MB"));
    QCOMPARE(pBig->child(0)->text(2), QString("3.0 MB"));
    QCOMPARE(pBig->child(0)->toolTip(2), QString("3,145,728 字节"));

    // The size column: smallest first, then largest first; the files of a group go along.
    clickHeader(pTree, 2);
    QCOMPARE(groupsShown(pTree), (QStringList{"tiny:2", "many:5", "mid:3", "big:2"}));
    clickHeader(pTree, 2);
    QCOMPARE(groupsShown(pTree), (QStringList{"big:2", "mid:3", "many:5", "tiny:2"}));
    // The folder column sorts the files inside each group by path, and reverses them.
    clickHeader(pTree, 0);
    Row pMany = pTree->findRow("many0.dat", 1)->parent();
    QCOMPARE(childNames(pMany),
             (QStringList{"x/many0.dat", "x/many2.dat", "x/many4.dat", "y/many1.dat", "y/many3.dat"}));
    clickHeader(pTree, 0);
    QCOMPARE(childNames(pMany),
             (QStringList{"y/many3.dat", "y/many1.dat", "x/many4.dat", "x/many2.dat", "x/many0.dat"}));
    // Each file still sits under its own group.
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        Row pGroup = pTree->topLevelItem(g);
        const QString strStem = pGroup->child(0)->text(1).left(3);
        for (int c = 0; c < pGroup->childCount(); ++c)
            QVERIFY(pGroup->child(c)->text(1).startsWith(strStem));
    }

    // The order box: most files first, then the search's own order (by size, as it groups).
    QComboBox* pOrder = widget<QComboBox>(&window, "cbGroupOrder");
    pOrder->setCurrentIndex(2);
    emit pOrder->activated(2);
    QCOMPARE(groupsShown(pTree), (QStringList{"many:5", "mid:3", "big:2", "tiny:2"}));
    pOrder->setCurrentIndex(4);
    emit pOrder->activated(4);
    QCOMPARE(groupsShown(pTree), (QStringList{"tiny:2", "many:5", "mid:3", "big:2"}));

    // A second search keeps the columns as they were set, and the order.
    pTree->setColumnWidth(1, 150);
    QVERIFY(search(&window));
    QCOMPARE(pTree->columnWidth(1), 150);
    QCOMPARE(groupsShown(pTree), (QStringList{"tiny:2", "many:5", "mid:3", "big:2"}));
}

void TestResults::filterShowsMatchingGroups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList all = {"big:2", "mid:3", "many:5", "tiny:2"};
    QTest::newRow("nothing") << "" << all;
    QTest::newRow("a name, any case") << "MID" << QStringList{"mid:3"};
    QTest::newRow("across folder and name") << "y/ti" << QStringList{"tiny:2"};
    QTest::newRow("a name only one file has") << "many4" << QStringList{"many:5"};
    QTest::newRow("wildcards") << "x/m*0.dat" << QStringList{"mid:3", "many:5"};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void TestResults::filterShowsMatchingGroups()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    MainWindow window;
    QVERIFY(searchTree(window));
    QLineEdit* pFilter = widget<QLineEdit>(&window, "leFilter");
    pFilter->setFocus();
    QTest::keyClicks(pFilter, text);
    QTRY_COMPARE(groupsShown(tree(&window)), shown);
    // A rule ticks only in the groups shown.
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    int iShownFiles = 0;
    for (const QString& strGroup : shown)
        iShownFiles += strGroup.section(':', 1).toInt();
    QTRY_VERIFY(totals(&window)->text().startsWith(QStringLiteral("已选中 %1 个文件").arg(iShownFiles)));
    // An action on the ticked files keeps the filter on the groups left.
    if (!shown.isEmpty() && shown.size() < 4) {
        EnterSeen seen;
        pressEnter(seen, 3); // every shown group fully ticked: keep one; the delete question; the report
        QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
        QTRY_COMPARE(seen.listTexts.size(), 3);
        QTRY_COMPARE(groupsShown(tree(&window)).size(), 0); // one file left in each: no group
        QCOMPARE(tree(&window)->topLevelItemCount(), 4 - int(shown.size()));
    }
    // Cleared, every group is back.
    pFilter->clear();
    QTRY_COMPARE(groupsShown(tree(&window)).size(), tree(&window)->topLevelItemCount());
}

void TestResults::totalsFollowTicksRulesAndActions()
{
    MainWindow window;
    QVERIFY(searchTree(window));
    QLabel* pTotals = totals(&window);
    // 3 MB + 2 MB + 40 B + 1 B to free.
    const QString strResult = "共 4 组 12 个文件，可释放 5.0 MB";
    QTRY_COMPARE(pTotals->text(), "已选中 0 个文件（0 B）；" + strResult);

    // A tick by hand.
    ResultTree pTree = tree(&window);
    Row pRow = pTree->topLevelItem(0)->child(1);
    const QRect rect = pTree->visualItemRect(pRow);
    pTree->scrollToItem(pRow);
    QTest::mouseClick(
        pTree->viewport(), Qt::LeftButton, {},
        QPoint(pTree->visualItemRect(pRow).left() + 8, pTree->visualItemRect(pRow).center().y()));
    Q_UNUSED(rect);
    QCOMPARE(pRow->checkState(0), Qt::Checked);
    QTRY_COMPARE(pTotals->text(), "已选中 1 个文件（3.0 MB）；" + strResult);

    // A rule.
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    QTRY_COMPARE(pTotals->text(), "已选中 12 个文件（9.0 MB）；" + strResult);
    QVERIFY(trigger(&window, "tbSelFile", "保留路径最短的文件"));
    QTRY_COMPARE(pTotals->text(), "已选中 8 个文件（5.0 MB）；" + strResult);

    // An action: the ticked files go, and so do their groups.
    EnterSeen seen;
    pressEnter(seen, 2); // the delete question, the report
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QTRY_COMPARE(seen.listTexts.size(), 2);
    QTRY_COMPARE(pTotals->text(), QString("已选中 0 个文件（0 B）；共 0 组 0 个文件，可释放 0 B"));
}

void TestResults::settingsAndWindowKept()
{
    const QString r = makeTree();
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        widget<QLineEdit>(&window, "lePath")->setText(r);
        click(widget<QPushButton>(&window, "btAddPath"));
        click(widget<QCheckBox>(&window, "cbFileNameIsSame"));
        click(widget<QCheckBox>(&window, "cbFullContentIsSame"));
        window.resize(1100, 760);
        tree(&window)->setColumnWidth(1, 222);
        clickHeader(tree(&window), 5);
        window.close(); // no search
    }
    MainWindow next;
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(listEntries(&next), QStringList{r});
    QCOMPARE(widget<QCheckBox>(&next, "cbFileNameIsSame")->checkState(), Qt::Checked);
    QCOMPARE(widget<QCheckBox>(&next, "cbFullContentIsSame")->checkState(), Qt::Unchecked);
    QCOMPARE(next.size(), QSize(1100, 760));
    QCOMPARE(tree(&next)->columnWidth(1), 222);
    QCOMPARE(tree(&next)->header()->sortIndicatorSection(), 5);
}

void TestResults::choosersStartWhereTheyWereLeft()
{
    const QString r = makeTree();
    const QString strHome = m_pDir->filePath("home");
    QVERIFY(QDir().mkpath(strHome));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", strHome.toUtf8());
    auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    // The first export opens in the home folder (never the working folder) with a dated name.
    DialogSeen first;
    answerFileDialog(first, r + "/x/list.txt");
    QVERIFY(trigger(&window, "tbExportResult", "导出全部"));
    QVERIFY(first.bSeen);
    QCOMPARE(first.strDirectory, strHome);
    QCOMPARE(QFileInfo(first.strProposed).fileName(),
             "重复文件列表-" + QDate::currentDate().toString(Qt::ISODate) + ".txt");
    QVERIFY(QFile::exists(r + "/x/list.txt"));
    QVERIFY(statusLabel(&window)->text().contains(r + "/x/list.txt"));
    // The next one where the last was saved, also after a restart.
    MainWindow next;
    next.show();
    widget<QListWidget>(&next, "lwPathList")->addItem(r);
    QVERIFY(search(&next));
    DialogSeen second;
    answerFileDialog(second, QString());
    QVERIFY(trigger(&next, "tbExportResult", "导出全部"));
    QCOMPARE(second.strDirectory, r + "/x");
    // A folder chooser for move targets keeps its own folder: home still.
    tree(&next)->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    DialogSeen target;
    answerFileDialog(target, QString());
    QVERIFY(trigger(&next, "tbDelFile", "移动到目录"));
    QCOMPARE(target.strDirectory, strHome);
}

void TestResults::lastResultsReopened()
{
    const QString r = makeTree();
    {
        MainWindow window;
        window.show();
        widget<QListWidget>(&window, "lwPathList")->addItem(r);
        QVERIFY(search(&window));
    }
    // One file of "mid" is rewritten before the next start: it is neither counted nor shown.
    write(r + "/y/mid1.dat", bytes(1024 * 1024, 9));

    MainWindow window;
    window.show();
    QPushButton* pShow = widget<QPushButton>(&window, "btShowLast");
    QVERIFY(pShow->isVisible());
    QVERIFY(statusLabel(&window)->text().startsWith("上次查找的结果（"));
    QVERIFY2(statusLabel(&window)->text().endsWith("4 个重复的文件组，共 11 个文件。"),
             qPrintable(statusLabel(&window)->text()));
    click(pShow);
    ResultTree pTree = tree(&window);
    QCOMPARE(groupsShown(pTree), (QStringList{"big:2", "mid:2", "many:5", "tiny:2"}));
    QVERIFY(statusLabel(&window)->text().endsWith("4 个重复的文件组，共 11 个文件。"));
    QVERIFY(pTree->topLevelItem(0)->text(0).startsWith("文件大小 : 3145728"));
    QVERIFY(!pShow->isVisible());

    // Acting on them checks each file as after a search: one rewritten since it was shown is
    // left alone.
    Row pMid = pTree->topLevelItem(1);
    for (int c = 0; c < pMid->childCount(); ++c)
        pMid->child(c)->setCheckState(0, pMid->child(c)->text(1) == "mid0.dat" ? Qt::Unchecked : Qt::Checked);
    write(r + "/x/mid2.dat", bytes(1024 * 1024, 10));
    ReportSeen report;
    BoxSeen ask;
    answerBox(ask, "是");
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QTRY_VERIFY(report.bSeen);
    QVERIFY(QFile::exists(r + "/x/mid2.dat"));
    QVERIFY2(report.strDetails.contains(r + "/x/mid2.dat"), qPrintable(report.strDetails));

    // A new search replaces them.
    QVERIFY(search(&window));
    QVERIFY(!pShow->isVisible());
}

void TestResults::unreadableStoreIsIgnored()
{
    write(m_pDir->filePath("twinsift.db"), QByteArray(4096, 'x'));
    MainWindow window;
    window.show();
    QVERIFY(!widget<QPushButton>(&window, "btShowLast")->isVisible());
    QVERIFY2(statusLabel(&window)->text().startsWith("上次查找的结果无法读取，已忽略："),
             qPrintable(statusLabel(&window)->text()));
}

void TestResults::searchOptionsDialog()
{
    // Two copies of 2 KB and of 100 bytes, another copy in each left-out folder, and two empty
    // files.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pPath : {"/a/big.bin", "/b/big.bin", "/a/node_modules/big.bin", "/b/.git/big.bin"})
        write(r + pPath, bytes(2048, 1));
    for (const char* pPath : {"/a/small.txt", "/b/small.txt"})
        write(r + pPath, bytes(100, 2));
    write(r + "/a/empty", "");
    write(r + "/b/empty", "");

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QLabel* pOptions = widget<QLabel>(&window, "lbSearchOptions");
    QCOMPARE(pOptions->text(), QString("不含隐藏文件"));
    bool bSeen = false;
    whenModal(&window, [&bSeen](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("SearchOptionsDlg"))
            return false;
        bSeen = true;
        click(pModal->findChild<QPushButton*>("btCommonNames"));
        pModal->findChild<QSpinBox*>("sbMinSize")->setValue(1);
        pModal->findChild<QComboBox*>("cbMinSizeUnit")->setCurrentIndex(1); // KB
        pModal->findChild<QCheckBox*>("cbSkipEmpty")->setChecked(true);
        static_cast<QDialog*>(pModal)->accept();
        return true;
    });
    click(widget<QPushButton>(&window, "btSearchOptions"));
    QVERIFY(bSeen);
    QCOMPARE(pOptions->text(), QString("不小于 1.0 KB，跳过空文件，不含隐藏文件，排除 8 个名称"));

    // Saved at once, in a group of their own.
    CCfg saved;
    saved.load("twinsift.cfg");
    QCOMPARE(saved.iMinFileSize, qint64(1024));
    QVERIFY(saved.bSkipEmptyFiles && !saved.bIncludeHidden);
    QCOMPARE(saved.listExcludeNames.size(), 8);
    QVERIFY(saved.listExcludeNames.contains("node_modules"));

    // The search leaves out the small and empty files and both folders, and says so.
    QVERIFY(search(&window));
    QCOMPARE(groupsShown(tree(&window)), QStringList{"bi:2"}); // big.bin twice
    QVERIFY2(statusLabel(&window)->text().contains("按查找选项跳过 4 个文件、2 个目录。"),
             qPrintable(statusLabel(&window)->text()));
}

void TestResults::clearCacheInOptions()
{
    // The options dialog shows the digest cache's size and clears it at once.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    qputenv("XDG_CACHE_HOME", (m_pDir->path() + "/cache").toUtf8());
    const QString strCache = m_pDir->path() + "/cache/twinsift/digests.db";
    QVERIFY(write(strCache, QByteArray(6144, 'x')));
    QVERIFY(write(strCache + "-wal", QByteArray(2048, 'x')));

    MainWindow window;
    window.show();
    QStringList texts;
    whenModal(&window, [&texts](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("SearchOptionsDlg"))
            return false;
        QLabel* pSize = pModal->findChild<QLabel*>("lbCacheSize");
        texts.append(pSize->text());
        click(pModal->findChild<QPushButton*>("btClearCache"));
        texts.append(pSize->text());
        static_cast<QDialog*>(pModal)->reject();
        return true;
    });
    click(widget<QPushButton>(&window, "btSearchOptions"));
    QCOMPARE(texts, (QStringList{"摘要缓存：8.0 KB", "摘要缓存：0 B"}));
    QVERIFY(!QFile::exists(strCache));
    QVERIFY(!QFile::exists(strCache + "-wal"));
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
