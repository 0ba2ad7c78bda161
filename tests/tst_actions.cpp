// Acting on the results through the window: selection rules, file actions, export,
// opening a file, and the About dialog.

#include "AboutDlg.h"
#include "FileOpener.h"
#include "MainWindow.h"
#include "TestFiles.h"
#include "WindowDriver.h"
#include "base/CCfg.h"
#include "base/CPath.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "record/CTimeText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

using namespace TestFiles;
using namespace WindowDriver;

namespace {
// The seconds of a time text as the rows show it.
qint64 secs(const QString& strText)
{
    qint64 iSecs = 0;
    if (!CTimeText::parse(strText, iSecs))
        qFatal("not a time text: %s", qPrintable(strText));
    return iSecs;
}

// Check states of all rows, group then files, groups separated by blanks.
QString states(QWidget* pWindow)
{
    QString str;
    ResultTree pTree = tree(pWindow);
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        if (g > 0)
            str += ' ';
        Row pGroup = pTree->topLevelItem(g);
        str += QString::number(pGroup->checkState(0));
        for (int c = 0; c < pGroup->childCount(); ++c)
            str += QString::number(pGroup->child(c)->checkState(0));
    }
    return str;
}

CFileInfo* record(Row pItem)
{
    return pItem->data(0, MainWindow::FileInfoRole).value<CFileInfo*>();
}

// The row of the file at that path, or null.
Row rowOf(QWidget* pWindow, const QString& strPath)
{
    for (const Row& row : tree(pWindow).allRows()) {
        if (record(row) && record(row)->fullPath() == strPath)
            return row;
    }
    return Row();
}

// The files of that check state, by their path below strRoot, sorted: "a/x.dat, b/y.dat".
QString filesIn(QWidget* pWindow, const QString& strRoot, Qt::CheckState state)
{
    QStringList list;
    ResultTree pTree = tree(pWindow);
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        for (int c = 0; c < pTree->topLevelItem(g)->childCount(); ++c) {
            Row pRow = pTree->topLevelItem(g)->child(c);
            if (pRow->checkState(0) == state)
                list.append(record(pRow)->fullPath().mid(strRoot.size() + 1));
        }
    }
    list.sort();
    return list.join(", ");
}

// Once the menu pops up: notes its entries into listEntries and picks strEntry (closes it
// with none).
void readPopup(QObject* pContext, QStringList& listEntries, const QString& strEntry)
{
    QTimer::singleShot(50, pContext, [&listEntries, strEntry] {
        QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(pMenu);
        for (QAction* pAction : pMenu->actions()) {
            if (!pAction->isSeparator())
                listEntries.append(pAction->text());
            if (pAction->text() == strEntry)
                pMenu->setActiveAction(pAction);
        }
        if (strEntry.isEmpty())
            pMenu->close();
        else
            QTest::keyClick(pMenu, Qt::Key_Return);
    });
}

// Opens the row's right-click menu, notes its entries and picks one.
QStringList pickRowMenu(QWidget* pWindow, Row pRow, const QString& strEntry)
{
    ResultTree pTree = tree(pWindow);
    QStringList listEntries;
    readPopup(pTree.view(), listEntries, strEntry);
    emit pTree.view()->customContextMenuRequested(pTree->visualItemRect(pRow).center());
    return listEntries;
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
    void protectedFolderInTheWindow();
    void keepRules();
    void folderRulesAndRowMenu();
    void ignoredGroupsStayHidden();
    void moveKeepingFolders();
    void selectAllThenDelete_data();
    void selectAllThenDelete();
    void contentNotCompared_data();
    void contentNotCompared();
    void hardLinkFromTheWindow();
    void linkRowsSayWhatTheyAre();
    void namesOfOneFileAreOneRow();
    void progressAndCancel();
    void exportList_data();
    void exportList();
    void exportFailures();
    void exportWritesNamesExactly();
    void openCommands_data();
    void openCommands();
    void openDoesNotWait();
    void keysTickAndOpen();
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
    // The tests name groups by the order in which the search found them.
    QVERIFY(write(m_pDir->filePath("twinsift.cfg"), "[Window]\nGroupOrder=4\n"));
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
    // Years before 0 and after 9999 read "@" and their seconds; they order by value.
    const QStringList far = {"@-80000000000", "2020-01-01 10:00:00", "@316532448000"};
    for (const char* pBefore : {"选择全部", "取消全部"}) {
        const QString b = QString::fromUtf8(pBefore);
        QTest::addRow("newest creation after %s", pBefore) << three << "选择最新创建" << b << "1202";
        QTest::addRow("oldest creation after %s", pBefore) << three << "选择最旧创建" << b << "1220";
        QTest::addRow("newest write, equal times, after %s", pBefore)
            << same << "选择最新修改" << b << "1220";
        QTest::addRow("oldest write, equal times, after %s", pBefore)
            << same << "选择最旧修改" << b << "1022";
    }
    QTest::newRow("far times, newest") << far << "选择最新修改"
                                       << "取消全部"
                                       << "1022";
    QTest::newRow("far times, oldest") << far << "选择最旧修改"
                                       << "选择全部"
                                       << "1220";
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
    Row pGroup = tree(&window)->topLevelItem(0);
    for (int i = 0; i < times.size(); ++i) {
        record(pGroup->child(i))->iCreationTime = secs(times[i]);
        record(pGroup->child(i))->iLastWriteTime = secs(times[i]);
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
    ReportSeen report;
    answerBox(box, "是");
    answerFileDialog(dialog, strTarget);
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", action));
    QVERIFY(report.bSeen);

    for (int g = 0; g < 8; ++g) {
        int iLeft = 0;
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (it.key().contains(QStringLiteral("/g%1-").arg(g)) && readFile(it.key()) == it.value())
                ++iLeft;
        }
        QVERIFY2(iLeft == 1, qPrintable(QStringLiteral("group %1 keeps %2 files").arg(g).arg(iLeft)));
    }
}

void TestActions::protectedFolderInTheWindow()
{
    // keep/ is protected: a.dat's group shows with its protected copy marked; the group of
    // b1 and b2, both protected, does not show; c1 and c2 are an ordinary group.
    const QString r = m_pDir->path() + "/tree";
    write(r + "/keep/a.dat", "first");
    write(r + "/other/a.dat", "first");
    write(r + "/keep/b1.dat", "second!");
    write(r + "/keep/b2.dat", "second!");
    write(r + "/other/c1.dat", "third!!!");
    write(r + "/other/c2.dat", "third!!!");

    MainWindow window;
    window.show();
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    widget<QLineEdit>(&window, "lePath")->setText(r + "/other");
    click(widget<QPushButton>(&window, "btAddPath"));
    widget<QLineEdit>(&window, "lePath")->setText(r + "/keep");
    click(widget<QPushButton>(&window, "btAddPath"));
    QCOMPARE(pList->count(), 2);
    // Ticking the entry protects the folder, and the settings keep it at once.
    pList->item(1)->setCheckState(Qt::Checked);
    CCfg saved;
    saved.load("twinsift.cfg");
    QCOMPARE(saved.listProtectedPath, QStringList{r + "/keep"});

    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(pTree->topLevelItemCount(), 2);
    Row pGroup = pTree->topLevelItem(0);
    QCOMPARE(pGroup->childCount(), 2);
    const int iKept = record(pGroup->child(0))->strFilePath.endsWith("/keep") ? 0 : 1;
    Row pKept = pGroup->child(iKept);
    QVERIFY(pKept->text(1).endsWith("（保护）"));
    QVERIFY(!(pKept->flags() & Qt::ItemIsUserCheckable));

    // Nothing ticks it: select all, a time rule, a click on it (as the view sets it), its group.
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    QCOMPARE(pKept->checkState(0), Qt::Unchecked);
    QCOMPARE(pGroup->checkState(0), Qt::Checked); // every file that can be ticked is
    QVERIFY(trigger(&window, "tbSelFile", "取消全部"));
    QVERIFY(trigger(&window, "tbSelFile", "选择最旧修改"));
    QCOMPARE(pKept->checkState(0), Qt::Unchecked);
    // The rules that keep one file keep the protected copy, and tick every other.
    for (const char* pRule : {"按目录顺序保留", "保留路径最短的文件", "保留文件名最短的文件"}) {
        QVERIFY(trigger(&window, "tbSelFile", QString::fromUtf8(pRule)));
        QCOMPARE(pKept->checkState(0), Qt::Unchecked);
        QCOMPARE(pGroup->child(1 - iKept)->checkState(0), Qt::Checked);
    }
    QVERIFY(trigger(&window, "tbSelFile", "反向选择"));
    QCOMPARE(pKept->checkState(0), Qt::Unchecked);
    QCOMPARE(pGroup->child(1 - iKept)->checkState(0), Qt::Unchecked);
    const QModelIndex index = pTree->model()->index(iKept, 0, pTree->model()->index(0, 0));
    pTree->model()->setData(index, Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(pKept->checkState(0), Qt::Unchecked);
    QVERIFY(trigger(&window, "tbSelFile", "取消全部"));
    pTree->model()->setData(pTree->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(pKept->checkState(0), Qt::Unchecked);
    QCOMPARE(pGroup->child(1 - iKept)->checkState(0), Qt::Checked);

    // Deleting every ticked file asks no last-copy question for that group: its protected
    // copy stays.
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    EnterSeen seen;
    pressEnter(seen, 3); // the all-ticked question (c1, c2), the delete question, the report
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QTRY_COMPARE(seen.listTexts.size(), 3);
    QVERIFY2(seen.listTexts[0].contains("1 组"), qPrintable(seen.listTexts.join(" | ")));
    QVERIFY(QFile::exists(r + "/keep/a.dat"));
    QVERIFY(!QFile::exists(r + "/other/a.dat"));
    QVERIFY(QFile::exists(r + "/keep/b1.dat") && QFile::exists(r + "/keep/b2.dat"));
}

void TestActions::keepRules()
{
    // Two listed folders, A and B. Three groups: a.jpg in both, p/q.dat in B with r.dat in A,
    // m/n.txt in B only.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pName : {"A/x/y/z/a.jpg", "B/a (1).jpg", "B/deep/er/a.1.jpg"})
        write(r + "/" + QString::fromUtf8(pName), "photo");
    for (const char* pName : {"B/p.dat", "B/q.dat", "A/r.dat"})
        write(r + "/" + pName, "data data");
    for (const char* pName : {"B/m.txt", "B/n.txt"})
        write(r + "/" + pName, "text text text");
    MainWindow window;
    window.show();
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    pList->addItem(r + "/A");
    pList->addItem(r + "/B");
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 3);
    auto kept = [&] { return filesIn(&window, r, Qt::Unchecked); };

    QVERIFY(trigger(&window, "tbSelFile", "按目录顺序保留"));
    QCOMPARE(kept(), QString("A/r.dat, A/x/y/z/a.jpg, B/m.txt"));
    QCOMPARE(statusLabel(&window)->text(), QString("已选中 5 个文件，在 3 组中。"));
    // B first now: in B the shortest path wins, then the earlier row.
    pList->setCurrentRow(1);
    click(widget<QToolButton>(&window, "btPathUp"));
    QCOMPARE(pList->item(0)->text(), r + "/B");
    QCOMPARE(pList->currentRow(), 0);
    QVERIFY(trigger(&window, "tbSelFile", "按目录顺序保留"));
    QCOMPARE(kept(), QString("B/a (1).jpg, B/m.txt, B/p.dat"));

    // Criteria in the user's order: the shortest name, its ties to the listed folder (B first
    // now), then to the earlier row; kept for the next time.
    auto orderCriteria = [&](const std::function<void(QListWidget*, QWidget*)>& edit) {
        bool bSeen = false;
        whenModal(&window, [&](QWidget* pModal) {
            if (pModal->objectName() != QLatin1String("KeepOrderDlg"))
                return false;
            bSeen = true;
            edit(pModal->findChild<QListWidget*>("lwKeepCriteria"), pModal);
            static_cast<QDialog*>(pModal)->accept();
            return true;
        });
        QVERIFY(trigger(&window, "tbSelFile", "按条件排序保留…"));
        QVERIFY(bSeen);
    };
    orderCriteria([](QListWidget* pCriteria, QWidget* pDlg) {
        QCOMPARE(pCriteria->count(), 7);
        QCOMPARE(pCriteria->item(0)->text(), QString("目录列表中靠前的目录"));
        QCOMPARE(pCriteria->item(5)->checkState(), Qt::Checked); // 路径最短, by default
        pCriteria->item(5)->setCheckState(Qt::Unchecked);
        pCriteria->item(6)->setCheckState(Qt::Checked);
        pCriteria->setCurrentRow(6);
        for (int i = 0; i < 6; ++i)
            click(pDlg->findChild<QPushButton*>("btCriterionUp"));
    });
    QCOMPARE(kept(), QString("A/x/y/z/a.jpg, B/m.txt, B/p.dat"));
    QStringList listShown;
    orderCriteria([&listShown](QListWidget* pCriteria, QWidget*) {
        for (int i = 0; i < pCriteria->count(); ++i)
            listShown.append(pCriteria->item(i)->text() +
                             (pCriteria->item(i)->checkState() == Qt::Checked ? "+" : ""));
    });
    QCOMPARE(listShown.mid(0, 3), (QStringList{"文件名最短+", "目录列表中靠前的目录+", "修改时间最新"}));

    QVERIFY(trigger(&window, "tbSelFile", "保留文件名最短的文件"));
    QCOMPARE(kept(), QString("A/r.dat, A/x/y/z/a.jpg, B/m.txt"));
    QVERIFY(trigger(&window, "tbSelFile", "保留路径最短的文件"));
    QCOMPARE(kept(), QString("A/r.dat, B/a (1).jpg, B/m.txt"));

    // Inverted: the kept files are the ticked ones now, and each group's state follows.
    QVERIFY(trigger(&window, "tbSelFile", "反向选择"));
    QCOMPARE(kept(), QString("A/x/y/z/a.jpg, B/deep/er/a.1.jpg, B/n.txt, B/p.dat, B/q.dat"));
    QCOMPARE(statusLabel(&window)->text(), QString("已选中 3 个文件，在 3 组中。"));
    QCOMPARE(states(&window), QString("1020 1200 120"));

    // Equal times: the time rule says how many groups it settled by list order.
    ResultTree pTree = tree(&window);
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        for (int c = 0; c < pTree->topLevelItem(g)->childCount(); ++c)
            record(pTree->topLevelItem(g)->child(c))->iLastWriteTime = g == 0 ? 1000 + c : 5000;
    }
    QVERIFY(trigger(&window, "tbSelFile", "选择最旧修改"));
    QVERIFY2(statusLabel(&window)->text().contains("其中 2 组的时间相同"),
             qPrintable(statusLabel(&window)->text()));
}

void TestActions::folderRulesAndRowMenu()
{
    // g1: two copies under A, one in B; g2: none under A; g3: every copy under A.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pName : {"A/x.dat", "A/sub/x2.dat", "B/x3.dat"})
        write(r + "/" + pName, "one");
    for (const char* pName : {"B/y.dat", "B/y2.dat"})
        write(r + "/" + pName, "two!");
    for (const char* pName : {"A/z.dat", "A/z2.dat"})
        write(r + "/" + pName, "three");
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(pTree->topLevelItemCount(), 3);
    auto ticked = [&] { return filesIn(&window, r, Qt::Checked); };
    auto rowOf = [&](const QString& strPath) { return ::rowOf(&window, r + "/" + strPath); };
    auto rowMenu = [&](Row pRow, const QString& strEntry) { return pickRowMenu(&window, pRow, strEntry); };

    // Keep what is under A: g1 loses B/x3, g2 has nothing under A and stays, g3 keeps both.
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    {
        DialogSeen chosen;
        answerFileDialog(chosen, r + "/A");
        QVERIFY(trigger(&window, "tbSelFile", "保留指定目录中的文件…"));
        QCOMPARE(chosen.strTitle, QString("请选择要保留其中文件的目录"));
    }
    QCOMPARE(ticked(), QString("B/x3.dat, B/y.dat, B/y2.dat"));
    // Tick what is under A, but never a group's last copy.
    QVERIFY(trigger(&window, "tbSelFile", "取消全部"));
    {
        DialogSeen chosen;
        answerFileDialog(chosen, r + "/A");
        QVERIFY(trigger(&window, "tbSelFile", "选择指定目录中的文件…"));
    }
    const QString strTicked = ticked();
    QVERIFY2(strTicked == "A/sub/x2.dat, A/x.dat, A/z2.dat" || strTicked == "A/sub/x2.dat, A/x.dat, A/z.dat",
             qPrintable(strTicked));

    // The row menu: only this one, a folder's files, the group's entries.
    // Each folder entry names its folder, and the listed folder above it is offered too.
    QCOMPARE(
        rowMenu(rowOf("B/y.dat"), "只保留这一个"),
        (QStringList{"打开文件", "打开文件目录", "只保留这一个", "选择此目录中的所有文件（B）",
                     "选择查找目录“tree”中的所有文件", "取消此目录中的所有文件（B）",
                     "取消查找目录“tree”中的所有文件", "将此目录设为保护（B）", "将查找目录“tree”设为保护"}));
    QCOMPARE(rowOf("B/y.dat")->checkState(0), Qt::Unchecked);
    QCOMPARE(rowOf("B/y2.dat")->checkState(0), Qt::Checked);
    rowMenu(rowOf("A/x.dat"), "取消此目录中的所有文件（A）");
    QCOMPARE(ticked(), QString("A/sub/x2.dat, B/y2.dat"));
    rowMenu(rowOf("A/sub/x2.dat"), "取消查找目录“tree”中的所有文件");
    QCOMPARE(ticked(), QString());
    rowMenu(rowOf("A/sub/x2.dat"), "选择此目录中的所有文件（sub）");
    rowMenu(rowOf("B/y.dat"), "只保留这一个");
    QCOMPARE(ticked(), QString("A/sub/x2.dat, B/y2.dat"));
    QCOMPARE(rowMenu(rowOf("A/x.dat")->parent(), "取消本组"),
             (QStringList{"选择本组除第一个外的文件", "取消本组", "忽略此组"}));
    QCOMPARE(ticked(), QString("B/y2.dat"));

    // The menu key opens the current row's menu.
    {
        pTree->setCurrentItem(rowOf("A/z2.dat")->parent());
        QStringList listEntries;
        readPopup(pTree.view(), listEntries, QString());
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              pTree.view()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(pTree.view(), &key);
        QCOMPARE(listEntries, (QStringList{"选择本组除第一个外的文件", "取消本组", "忽略此组"}));
    }
    // Space ticks the current row.
    pTree.view()->setFocus();
    pTree->setCurrentItem(rowOf("A/z.dat"));
    QTest::keyClick(pTree->viewport(), Qt::Key_Space);
    QCOMPARE(rowOf("A/z.dat")->checkState(0), Qt::Checked);

    // Protecting B from a row lists it, ticked, and its files can no longer be ticked.
    rowMenu(rowOf("B/y.dat"), "将此目录设为保护（B）");
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    QCOMPARE(pList->count(), 2);
    QCOMPARE(pList->item(1)->text(), r + "/B");
    QCOMPARE(pList->item(1)->checkState(), Qt::Checked);
    QCOMPARE(rowOf("B/y2.dat")->checkState(0), Qt::Unchecked);
    QVERIFY(rowOf("B/y2.dat")->text(1).endsWith("（保护）"));
}

void TestActions::ignoredGroupsStayHidden()
{
    // "忽略此组" takes a group out of the rows and of later searches, while its files alone
    // make it; a copy more is news and shows it again. "查找选项" lists and empties the list,
    // and an entry the program could not have written hides nothing.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pName : {"a/x.dat", "b/x.dat"})
        write(r + "/" + pName, "the x");
    for (const char* pName : {"a/y.dat", "b/y.dat"})
        write(r + "/" + pName, "the y!");
    // A second name of one of the group's files goes with it.
    QVERIFY(::link(QFile::encodeName(r + "/a/x.dat").constData(),
                   QFile::encodeName(r + "/b/x-name.dat").constData()) == 0);
    write(m_pDir->filePath("twinsift.cfg"),
          "[Window]\nGroupOrder=4\n[IgnoredGroups]\nGroups=v1|md5:zz|1:2|/x, junk\n");
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(pTree->topLevelItemCount(), 2);
    const Row pX = rowOf(&window, r + "/a/x.dat").parent();
    QVERIFY(pickRowMenu(&window, pX, "忽略此组").contains("忽略此组"));
    QCOMPARE(pTree->topLevelItemCount(), 1);
    QVERIFY(rowOf(&window, r + "/a/y.dat"));
    QVERIFY(statusLabel(&window)->text().startsWith("已忽略这一组"));

    QVERIFY(search(&window));
    QCOMPARE(pTree->topLevelItemCount(), 1);
    QVERIFY2(statusLabel(&window)->text().endsWith(" 另有 1 个已忽略的组未显示。"),
             qPrintable(statusLabel(&window)->text()));
    write(r + "/c/x.dat", "the x");
    QVERIFY(search(&window));
    QCOMPARE(pTree->topLevelItemCount(), 2);
    QFile::remove(r + "/c/x.dat");

    QStringList listShown;
    whenModal(&window, [&listShown](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("SearchOptionsDlg"))
            return false;
        auto* pList = pModal->findChild<QListWidget*>("lwIgnored");
        for (int i = 0; i < pList->count(); ++i)
            listShown.append(pList->item(i)->text());
        click(pModal->findChild<QPushButton*>("btClearIgnored"));
        static_cast<QDialog*>(pModal)->accept();
        return true;
    });
    click(widget<QPushButton>(&window, "btSearchOptions"));
    QCOMPARE(listShown.size(), 3);
    QVERIFY2(listShown.contains(r + "/a/x.dat 等 2 个文件"), qPrintable(listShown.join(" / ")));
    QVERIFY(search(&window));
    QCOMPARE(pTree->topLevelItemCount(), 2);
    CCfg saved;
    saved.load("twinsift.cfg");
    QVERIFY(saved.listIgnoredGroups.isEmpty());
}

void TestActions::moveKeepingFolders()
{
    // Two listed folders with a subfolder of one name: moved with their folders kept, they do
    // not mix, and the folders they leave empty go (the listed ones stay, and A/sub, which
    // still holds an unticked file).
    const QString r = m_pDir->path() + "/tree";
    write(r + "/A/sub/f.txt", "same");
    write(r + "/B/sub/f.txt", "same");
    write(r + "/A/sub/g.txt", "other");
    write(r + "/B/other/g.txt", "other");
    const QString strTarget = m_pDir->path() + "/target";
    QDir().mkpath(strTarget);
    {
        MainWindow window;
        QVERIFY(trigger(&window, "tbDelFile", "移动和复制时保留目录结构"));
        QVERIFY(trigger(&window, "tbDelFile", "处理后删除变空的目录"));
        QVERIFY(trigger(&window, "tbDelFile", "删除前逐字节核对"));
    }
    CCfg saved;
    saved.load("twinsift.cfg");
    QVERIFY(saved.bKeepStructure && saved.bRemoveEmptied && saved.bCompareBeforeDelete);

    MainWindow window;
    window.show();
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    pList->addItem(r + "/A");
    pList->addItem(r + "/B");
    QVERIFY(search(&window));
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    rowOf(&window, r + "/A/sub/g.txt")->setCheckState(0, Qt::Unchecked);
    DialogSeen chosen;
    answerFileDialog(chosen, strTarget);
    EnterSeen seen;
    pressEnter(seen, 2); // the question, the report
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QTRY_COMPARE(seen.listTexts.size(), 2);
    QVERIFY2(seen.listTexts[1].contains("删除了 2 个空目录"), qPrintable(seen.listTexts[1]));
    QCOMPARE(readFile(strTarget + "/A/sub/f.txt"), QByteArray("same"));
    QCOMPARE(readFile(strTarget + "/B/sub/f.txt"), QByteArray("same"));
    QCOMPARE(readFile(strTarget + "/B/other/g.txt"), QByteArray("other"));
    QVERIFY(!QFileInfo::exists(r + "/B/sub") && !QFileInfo::exists(r + "/B/other"));
    QCOMPARE(readFile(r + "/A/sub/g.txt"), QByteArray("other"));
    QVERIFY(QFileInfo(r + "/A").isDir() && QFileInfo(r + "/B").isDir());
}

void TestActions::moveCopyTrashDelete()
{
    // Two groups, smaller size first: x.txt twice, y.txt and z.txt; p, q and r.dat.
    const QString r = m_pDir->path() + "/tree";
    for (const char* pName : {"a/x.txt", "b/x.txt", "c/y.txt", "d/z.txt"})
        write(r + "/" + pName, "first group");
    for (const char* pName : {"a/p.dat", "b/q.dat", "c/r.dat"})
        write(r + "/" + pName, "second group");
    const QString strTarget = m_pDir->path() + "/target";
    QDir().mkpath(strTarget);

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(states(&window), QString("00000 0000"));
    QLabel* pStatus = statusLabel(&window);

    // Nothing checked: said so; no folder to choose, no question, nothing changes.
    for (const char* pAction : {"移动到目录", "直接删除", "移到回收站"}) {
        DialogSeen unchosen;
        BoxSeen told;
        answerFileDialog(unchosen, strTarget);
        answerBox(told, "确定");
        QVERIFY(trigger(&window, "tbDelFile", QString::fromUtf8(pAction)));
        QVERIFY(told.bSeen);
        QCOMPARE(told.strText, QString("没有选中的文件。"));
        QVERIFY(!unchosen.bSeen);
    }
    QCOMPARE(states(&window), QString("00000 0000"));

    // Move both x.txt: the second clashes with the first, stays checked, and the report says why.
    Row pTxt = pTree->topLevelItem(0);
    pTxt->child(0)->setCheckState(0, Qt::Checked);
    pTxt->child(1)->setCheckState(0, Qt::Checked);
    DialogSeen move;
    BoxSeen moveAsk;
    ReportSeen moved;
    answerFileDialog(move, strTarget);
    answerBox(moveAsk, "是");
    answerReport(moved);
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QCOMPARE(
        moveAsk.strText,
        QString(
            "你确认要把选中的文件移动到“%1”吗？\n\n2 个文件，共 22 B。\n移动后可以用“撤销上次处理”放回原处。")
            .arg(strTarget));
    QVERIFY(!QFile::exists(r + "/a/x.txt"));
    QCOMPARE(readFile(strTarget + "/x.txt"), QByteArray("first group"));
    QCOMPARE(readFile(r + "/b/x.txt"), QByteArray("first group"));
    QCOMPARE(moved.strSummary, QString("已移动 1 个文件，共 11 B；跳过 1 个，失败 0 个。"));
    QCOMPARE(moved.strDetails, "目标位置已有同名文件\t" + r + "/b/x.txt\n");
    QCOMPARE(states(&window), QString("1200 0000"));
    QVERIFY(pStatus->text().endsWith("剩余 2 个重复的文件组, 总共有 6 个文件。"));

    // A move into the file's own folder is a clash too; the row stays.
    DialogSeen own;
    BoxSeen ownAsk;
    ReportSeen ownReport;
    answerFileDialog(own, r + "/b");
    answerBox(ownAsk, "是");
    answerReport(ownReport);
    QVERIFY(trigger(&window, "tbDelFile", "移动到目录"));
    QVERIFY(ownReport.strDetails.startsWith("目标位置已有同名文件"));
    QVERIFY(QFile::exists(r + "/b/x.txt"));
    QCOMPARE(states(&window), QString("1200 0000"));

    // Copy the whole .dat group, unasked: the rows and the group leave, the files stay.
    pTxt->child(0)->setCheckState(0, Qt::Unchecked);
    pTree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    DialogSeen copy;
    ReportSeen copied;
    answerFileDialog(copy, strTarget);
    answerReport(copied);
    QVERIFY(trigger(&window, "tbDelFile", "复制到目录"));
    QCOMPARE(copy.strTitle, QString("请选择文件复制的目标目录"));
    QCOMPARE(copied.strSummary, QString("已复制 3 个文件，共 36 B；跳过 0 个，失败 0 个。"));
    QVERIFY(QFile::exists(r + "/a/p.dat") && QFile::exists(r + "/c/r.dat"));
    QCOMPARE(readFile(strTarget + "/q.dat"), QByteArray("second group"));
    QCOMPARE(states(&window), QString("0000"));

    // Trash one file, answered "否" and then "是".
    pTxt->child(0)->setCheckState(0, Qt::Checked); // b/x.txt
    BoxSeen no;
    answerBox(no, "否");
    QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
    QCOMPARE(no.strText, QString("你确认要把选中的文件移到回收站吗？\n\n1 个文件，共 11 B，可释放 11 B。\n"
                                 "移到回收站可以用“撤销上次处理”撤销。"));
    QCOMPARE(no.listButtons, (QStringList{"是", "否"}));
    QVERIFY(QFile::exists(r + "/b/x.txt"));
    BoxSeen yes;
    ReportSeen trashed;
    answerBox(yes, "是");
    answerReport(trashed);
    QVERIFY(trigger(&window, "tbDelFile", "移到回收站"));
    QVERIFY(!QFile::exists(r + "/b/x.txt"));
    QCOMPARE(readFile(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/x.txt"),
             QByteArray("first group"));
    QCOMPARE(trashed.strSummary,
             QString("已移到回收站 1 个文件，共 11 B，释放 11 B；跳过 0 个，失败 0 个。"));
    QCOMPARE(states(&window), QString("000"));

    // Delete everything that is left: the one group keeps its oldest file, y.txt.
    BoxSeen keep;
    BoxSeen del;
    ReportSeen deleted;
    answerBox(keep, "每组保留一个");
    answerBox(del, "是");
    answerReport(deleted);
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    keep.listButtons.sort();
    QCOMPARE(keep.listButtons, (QStringList{"全部删除", "取消", "每组保留一个"}));
    QVERIFY(keep.strText.startsWith("有 1 组的文件全部被选中"));
    QCOMPARE(del.strTitle, QString("确认"));
    QCOMPARE(
        del.strText,
        QString("你确认要直接删除选中的文件吗？文件删除后无法找回。\n\n1 个文件，共 11 B，可释放 "
                "11 B。\n直接删除不能撤销；想留退路请用“移到回收站”。\n每组保留一个文件，共保留 1 个。"));
    QCOMPARE(del.icon, QMessageBox::Question);
    QVERIFY(QFile::exists(r + "/c/y.txt"));
    QVERIFY(!QFile::exists(r + "/d/z.txt"));
    QCOMPARE(deleted.strDetails, "每组保留一份，未删除\t" + r + "/c/y.txt\n");
    QCOMPARE(pTree->topLevelItemCount(), 0); // a group of one file is no group
    QVERIFY(pStatus->text().endsWith("剩余 0 个重复的文件组, 总共有 0 个文件。"));
}

void TestActions::selectAllThenDelete_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("answers"); // "enter" takes the default
    QTest::addColumn<int>("left");            // files left of 3 groups of 2, 3 and 4
    QTest::newRow("delete, enter at every question")
        << "直接删除" << QStringList{"enter", "enter", "enter"} << 3;
    QTest::newRow("trash, enter at every question")
        << "移到回收站" << QStringList{"enter", "enter", "enter"} << 3;
    QTest::newRow("delete all, then enter") << "直接删除" << QStringList{"全部删除", "enter"} << 9;
    QTest::newRow("delete all, confirmed") << "直接删除" << QStringList{"全部删除", "是", "是", "enter"} << 0;
    QTest::newRow("cancelled") << "直接删除" << QStringList{"取消"} << 9;
}

void TestActions::selectAllThenDelete()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, answers);
    QFETCH(int, left);

    MainWindow window;
    searchGroups(window, {2, 3, 4});
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    AnswersSeen seen;
    answerInTurn(seen, answers);
    QVERIFY(trigger(&window, "tbDelFile", kind));
    QTRY_COMPARE(seen.listTexts.size(), answers.size());
    const QStringList listLeft = QDir(m_pDir->path() + "/tree").entryList({"f*"}, QDir::Files) +
                                 QDir(m_pDir->path() + "/tree/g0").entryList(QDir::Files) +
                                 QDir(m_pDir->path() + "/tree/g1").entryList(QDir::Files) +
                                 QDir(m_pDir->path() + "/tree/g2").entryList(QDir::Files);
    QCOMPARE(listLeft.size(), left);
    if (answers.first() == "enter") {
        QVERIFY(seen.listTexts.value(0).startsWith("有 3 组的文件全部被选中"));
        QVERIFY(seen.listTexts.value(1).contains("6 个文件，共 68 B"));
        QVERIFY(seen.listTexts.value(2).startsWith(kind == "直接删除" ? "已删除 6 个文件"
                                                                      : "已移到回收站 6 个文件"));
        for (int g = 0; g < 3; ++g)
            QCOMPARE(QDir(m_pDir->path() + QStringLiteral("/tree/g%1").arg(g)).entryList(QDir::Files).size(),
                     1);
    }
}

void TestActions::hardLinkFromTheWindow()
{
    // The question says what a link does to the name; the report says what was freed and that
    // nothing needs undoing; the two names are one file then.
    MainWindow window;
    searchGroups(window, {2});
    Row pGroup = tree(&window)->topLevelItem(0);
    pGroup->child(1)->setCheckState(0, Qt::Checked);
    const QString strKept = record(pGroup->child(0))->fullPath();
    const QString strLinked = record(pGroup->child(1))->fullPath();
    BoxSeen ask;
    ReportSeen linked;
    answerBox(ask, "是");
    answerReport(linked);
    QVERIFY(trigger(&window, "tbDelFile", "替换为硬链接"));
    QVERIFY2(ask.strText.startsWith("你确认要把选中的文件替换为硬链接吗？"), qPrintable(ask.strText));
    QVERIFY(ask.strText.contains("内容、属主、权限和时间都与保留的文件相同"));
    QVERIFY(ask.strText.contains("1 个文件，共 10 B，最多可释放 10 B。"));
    QCOMPARE(linked.strSummary, QString("已替换为硬链接 1 个文件，共 10 B，释放 10 B；跳过 0 个，失败 0 个。"
                                        "这一处理不需要撤销：每个文件名都还在，内容也没有丢失。"));
    QVERIFY(CFileStat::of(strKept).id == CFileStat::of(strLinked).id);
    QCOMPARE(tree(&window)->topLevelItemCount(), 0);
    // Done is done: the next search offers the two names of one file no more.
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 0);
}

void TestActions::contentNotCompared_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("delete") << "直接删除";
    QTest::newRow("hard link") << "替换为硬链接";
}

void TestActions::contentNotCompared()
{
    // A search by size alone: the question says the files may differ, and that each is
    // compared byte for byte; two that differ are both left as they were.
    QFETCH(QString, action);
    const QString r = m_pDir->path() + "/tree";
    write(r + "/a.txt", "one text");
    write(r + "/b.txt", "two text");
    MainWindow window;
    window.show();
    widget<QCheckBox>(&window, "cbFullContentIsSame")->setCheckState(Qt::Unchecked);
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 1);
    tree(&window)->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    BoxSeen yes;
    ReportSeen report;
    answerBox(yes, "是");
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", action));
    QVERIFY(yes.strText.endsWith("注意：本次查找没有比较文件内容，同一组的文件内容可能并不相同。"));
    QVERIFY2(yes.strText.contains("逐字节核对，内容不同的不"), qPrintable(yes.strText));
    QVERIFY2(report.strSummary.contains("跳过 1 个"), qPrintable(report.strSummary));
    QCOMPARE(readFile(r + "/a.txt"), QByteArray("one text"));
    QCOMPARE(readFile(r + "/b.txt"), QByteArray("two text"));
    QCOMPARE(CFileStat::of(r + "/a.txt").iLinks, qint64(1));
}

void TestActions::namesOfOneFileAreOneRow()
{
    // Hard-linked names beside real copies: one file is one row, marked with its other names,
    // and every "可释放" figure (the group's, the status line's, the question's, the report's)
    // is what the action then frees, each content counted once.
    const QString r = m_pDir->path() + "/tree";
    const QString strOutside = m_pDir->path() + "/outside";
    const QByteArray photo = QByteArray(1 << 20, 'p');
    const QByteArray clip = QByteArray(512 << 10, 'c');
    auto hardLink = [](const QString& strFrom, const QString& strTo) {
        QDir().mkpath(QFileInfo(strTo).path());
        return ::link(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTo).constData()) == 0;
    };
    write(r + "/a/photo.jpg", photo);
    QVERIFY(hardLink(r + "/a/photo.jpg", r + "/b/photo-name.jpg"));
    write(r + "/c/photo.jpg", photo);
    // A file with a third name outside the searched folder: removing the two here frees nothing.
    write(r + "/f/clip.mp4", clip);
    QVERIFY(hardLink(r + "/f/clip.mp4", r + "/f/clip-name.mp4"));
    QVERIFY(hardLink(r + "/f/clip.mp4", strOutside + "/clip.mp4"));
    write(r + "/g/clip.mp4", clip);
    // Names of one file alone: no copy, no group.
    write(r + "/d/only.bin", "one file, two names");
    QVERIFY(hardLink(r + "/d/only.bin", r + "/e/only.bin"));
    const QStringList listPaths = {r + "/a/photo.jpg", r + "/b/photo-name.jpg", r + "/c/photo.jpg",
                                   r + "/f/clip.mp4",  r + "/f/clip-name.mp4",  strOutside + "/clip.mp4",
                                   r + "/g/clip.mp4"};
    QHash<CFileId, qint64> sizes;
    for (const QString& strPath : listPaths)
        sizes.insert(CFileStat::of(strPath).id, CFileStat::of(strPath).iSize);
    auto freedSince = [&] { // the files none of whose names is left
        QSet<CFileId> setLeft;
        for (const QString& strPath : listPaths)
            setLeft.insert(CFileStat::of(strPath).id);
        qint64 iFreed = 0;
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            iFreed += setLeft.contains(it.key()) ? 0 : it.value();
        return iFreed;
    };

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(pTree->topLevelItemCount(), 2);
    Row pPhotos = pTree->findRow("2 个文件，可释放 1.0 MB", 1);
    Row pClips = pTree->findRow("2 个文件，可释放 512.0 KB", 1);
    QVERIFY(pPhotos && pClips);
    Row pNamed = rowOf(&window, r + "/a/photo.jpg");
    QVERIFY(pNamed);
    QCOMPARE(pNamed->text(1), QString("photo.jpg（另有 1 个名称）"));
    QVERIFY(pNamed->toolTip(1).contains(r + "/b/photo-name.jpg"));
    Row pClipNames = rowOf(&window, r + "/f/clip-name.mp4"); // the first in the walk's order
    QCOMPARE(pClipNames->text(1), QString("clip-name.mp4（另有 2 个名称）"));
    QVERIFY2(pClipNames->toolTip(1).contains("另有 1 个名称不在此行中"), qPrintable(pClipNames->toolTip(1)));
    QVERIFY(!rowOf(&window, r + "/b/photo-name.jpg"));
    QLabel* pTotals = widget<QStatusBar>(&window, "sbBar")->findChild<QLabel*>("lbTotals");
    QTRY_VERIFY(pTotals->text().endsWith("共 2 组 4 个文件，可释放 1.5 MB"));

    // The rows with names: removing the photo's two names frees it (its copy stays); the clip's
    // third name keeps its data.
    pNamed->setCheckState(0, Qt::Checked);
    pClipNames->setCheckState(0, Qt::Checked);
    QTRY_VERIFY2(pTotals->text().startsWith("已选中 2 个文件（1.5 MB，可释放 1.0 MB）"),
                 qPrintable(pTotals->text()));
    BoxSeen ask;
    ReportSeen report;
    answerBox(ask, "是");
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QVERIFY2(ask.strText.contains("2 个文件，共 1.5 MB，可释放 1.0 MB。"), qPrintable(ask.strText));
    QVERIFY2(report.strSummary.contains("释放 1.0 MB"), qPrintable(report.strSummary));
    QCOMPARE(freedSince(), qint64(1) << 20);
    QVERIFY(!QFileInfo::exists(r + "/b/photo-name.jpg") && QFileInfo::exists(r + "/c/photo.jpg"));
    QCOMPARE(readFile(strOutside + "/clip.mp4"), clip);
    QCOMPARE(pTree->topLevelItemCount(), 0);

    // Shown on request ("查找选项"), to tidy names: each name its own row, nothing to free.
    whenModal(&window, [](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("SearchOptionsDlg"))
            return false;
        pModal->findChild<QCheckBox*>("cbNamesOfOneFile")->setChecked(true);
        static_cast<QDialog*>(pModal)->accept();
        return true;
    });
    click(widget<QPushButton>(&window, "btSearchOptions"));
    QVERIFY(search(&window));
    QVERIFY(pTree->findRow("2 个文件，可释放 0 B", 1));
    QCOMPARE(rowOf(&window, r + "/e/only.bin")->text(1), QString("only.bin（另有 1 个名称）"));
    CCfg saved;
    saved.load("twinsift.cfg");
    QVERIFY(saved.bShowNamesOfOneFile);
}

void TestActions::linkRowsSayWhatTheyAre()
{
    // A file reached only through a link: its row says so, and deleting it says that only the
    // link goes and nothing is freed.
    write(m_pDir->path() + "/outside/real.dat", "the content");
    const QString r = m_pDir->path() + "/tree";
    write(r + "/copy.dat", "the content");
    QVERIFY(QFile::link(m_pDir->path() + "/outside/real.dat", r + "/link.dat"));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    Row pGroup = tree(&window)->topLevelItem(0);
    QCOMPARE(pGroup->childCount(), 2);
    Row pLink = record(pGroup->child(0))->bLink ? pGroup->child(0) : pGroup->child(1);
    QCOMPARE(pLink->text(1), QString("link.dat（链接）"));
    QVERIFY(pLink->toolTip(0).contains("不释放空间"));

    pLink->setCheckState(0, Qt::Checked);
    BoxSeen ask;
    ReportSeen report;
    answerBox(ask, "是");
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", "直接删除"));
    QVERIFY2(ask.strText.contains("1 个文件，共 11 B，可释放 0 B。"), qPrintable(ask.strText));
    QVERIFY(ask.strText.contains("其中 1 个是链接：只去掉链接本身，它指向的文件不动，不释放空间。"));
    QVERIFY(report.strSummary.contains("释放 0 B（其中 1 个是链接"));
    QVERIFY(!QFileInfo(r + "/link.dat").isSymLink());
    QCOMPARE(readFile(m_pDir->path() + "/outside/real.dat"), QByteArray("the content"));

    // A folder reached through a link too, the link first in the walk: its file shows by its
    // real path, as a file of its own, not a link.
    write(r + "/pictures/wall.jpg", "a wallpaper");
    write(r + "/wall-copy.jpg", "a wallpaper");
    QVERIFY(QDir().mkpath(r + "/Desktop"));
    QVERIFY(QFile::link(r + "/pictures", r + "/Desktop/壁纸链接"));
    QVERIFY(search(&window));
    const Row pWall = rowOf(&window, r + "/pictures/wall.jpg");
    QVERIFY(pWall);
    QCOMPARE(pWall->text(1), QString("wall.jpg"));
    QVERIFY(!rowOf(&window, r + "/Desktop/壁纸链接/wall.jpg"));
}

void TestActions::progressAndCancel()
{
    // Three large files of one size, copied: the progress shows at once, and a cancel pressed
    // as soon as it shows stops the work after the file under way; the files not begun are
    // reported as cancelled, in order, and not copied.
    const QString r = m_pDir->path() + "/tree";
    const QString strTarget = m_pDir->path() + "/target";
    QDir().mkpath(strTarget);
    for (const char* pName : {"a.bin", "b.bin", "c.bin"}) {
        QVERIFY(write(r + "/" + pName, QByteArray()));
        QVERIFY(QFile::resize(r + "/" + pName, qint64(200) << 20)); // sparse: nothing to read from disk
    }
    MainWindow window;
    window.show();
    widget<QCheckBox>(&window, "cbFullContentIsSame")->setCheckState(Qt::Unchecked);
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    tree(&window)->topLevelItem(0)->setCheckState(0, Qt::Checked);

    QString strLabel;
    whenModal(&window, [&strLabel](QWidget* pModal) {
        QProgressDialog* pProgress = qobject_cast<QProgressDialog*>(pModal);
        if (!pProgress)
            return false;
        strLabel = pProgress->labelText();
        pProgress->findChild<QPushButton*>()->click();
        return true;
    });
    DialogSeen copy;
    ReportSeen report;
    answerFileDialog(copy, strTarget);
    answerReport(report);
    QVERIFY(trigger(&window, "tbDelFile", "复制到目录"));
    QVERIFY2(QRegularExpression("^正在复制：[0-3] / 3 个文件，").match(strLabel).hasMatch(),
             qPrintable(strLabel));
    const QStringList listCopied = QDir(strTarget).entryList(QDir::Files | QDir::Hidden);
    const int iCopied = int(listCopied.size());
    QVERIFY2(iCopied < 3, "the cancel came after the whole copy");
    QCOMPARE(listCopied, QStringList({"a.bin", "b.bin"}).mid(0, iCopied)); // in order, none half-written
    QCOMPARE(report.strSummary,
             QStringLiteral("已复制 %1 个文件，共 %2；跳过 %3 个，失败 0 个。")
                 .arg(iCopied)
                 .arg(iCopied == 0 ? QStringLiteral("0 B") : QStringLiteral("%1.0 MB").arg(200 * iCopied))
                 .arg(3 - iCopied));
    QCOMPARE(report.strDetails.count("操作已取消\t"), 3 - iCopied);
    // The copied rows leave; a group left with one file is no group.
    QCOMPARE(tree(&window)->topLevelItemCount(), iCopied < 2 ? 1 : 0);
}

void TestActions::exportList_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("before");  // a selection entry applied first, or empty
    QTest::addColumn<QList<int>>("rows"); // tree rows in pre-order; -1: header only
    QTest::newRow("all") << "导出全部"
                         << "" << QList<int>{0, 1, 2, 3, 4, 5};
    // Equal times: the oldest rule keeps the first file of each group.
    QTest::newRow("checked after a rule") << "导出已选"
                                          << "选择最旧修改" << QList<int>{2, 5};
    QTest::newRow("unchecked after a rule") << "导出未选"
                                            << "选择最旧修改" << QList<int>{1, 4};
    QTest::newRow("checked after select all") << "导出已选"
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
    const QList<Row> listRows = tree(&window).allRows();

    // The list keeps the search's group titles and exact byte counts, whatever the rows show.
    QByteArray expected = "文件路径\t文件名称\t文件大小\t文件类型\t创建时间\t修改时间\t文件MD5\t";
    for (int i : rows) {
        expected += "\r\n";
        const CFileInfo* pFileInfo = record(listRows[i]);
        for (int c = 0; c < 7; ++c) {
            QString strCell = listRows[i]->text(c);
            if (!pFileInfo && c == 0) // the title the search made, exact in the tooltip
                strCell = listRows[i]->toolTip(0).section('\n', 0, 0) + "    ";
            else if (!pFileInfo && c == 1)
                strCell.clear(); // the group's summary is the window's own
            else if (pFileInfo && c == 2)
                strCell = QString::number(pFileInfo->iFileSize);
            expected += strCell.toUtf8() + '\t';
        }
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

void TestActions::exportWritesNamesExactly()
{
    // A line break, a tab, a backslash and bytes that are not UTF-8 in names: every file is one
    // line of the list, and its folder and name read back to their exact bytes.
    const QString r = m_pDir->path() + "/tree";
    QDir().mkpath(r + "/sub\nfolder");
    const QList<QByteArray> names = {"plain.txt", "two\nlines.txt", "tab\there.txt", "back\\slash.txt",
                                     "bad\xff.txt"};
    for (const QByteArray& name : names)
        QVERIFY(writeNative(QFile::encodeName(r) + "/sub\nfolder/" + name, "same"));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItem(0)->childCount(), names.size());

    const QString strFile = m_pDir->filePath("list.txt");
    DialogSeen dialog;
    answerFileDialog(dialog, strFile);
    QVERIFY(trigger(&window, "tbExportResult", "导出全部"));
    const QList<QByteArray> lines = readFile(strFile).split('\n');
    QCOMPARE(lines.size(), 1 + 1 + names.size()); // header, group, files
    QList<QByteArray> listNames;
    for (const QByteArray& line : lines.mid(2)) {
        const QList<QByteArray> cells = line.split('\t');
        QCOMPARE(CPath::unescaped(cells.at(0)), QFile::encodeName(r) + "/sub\nfolder");
        listNames.append(CPath::unescaped(cells.at(1)));
    }
    QList<QByteArray> listExpected = names;
    std::sort(listNames.begin(), listNames.end());
    std::sort(listExpected.begin(), listExpected.end());
    QCOMPARE(listNames, listExpected);
    QVERIFY(lines.at(2).startsWith(QFile::encodeName(r) + "/sub\\x0Afolder\t"));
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

void TestActions::keysTickAndOpen()
{
    // Space ticks the current row in any column and unticks it again; Ctrl+A and Ctrl+Shift+A
    // tick all and none (shown in the menu); Delete asks to move to the trash; Enter opens.
    MainWindow window;
    searchGroups(window, {2, 3});
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTreeView* pView = tree(&window).view();
    pView->setFocus();
    const Row pFile = tree(&window)->topLevelItem(1)->child(2);
    pView->setCurrentIndex(pFile.index(ResultModel::NameColumn));
    QTest::keyClick(pView, Qt::Key_Space);
    QCOMPARE(states(&window), QString("000 1002"));
    QVERIFY(statusLabel(&window)->text().startsWith("已选中 1 个文件，在 1 组中。"));
    QTest::keyClick(pView, Qt::Key_Space);
    QCOMPARE(states(&window), QString("000 0000"));

    QTest::keyClick(pView, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(states(&window), QString("222 2222"));
    QTest::keyClick(pView, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(states(&window), QString("000 0000"));
    QStringList listShortcuts;
    for (QAction* pAction : widget<QToolButton>(&window, "tbSelFile")->menu()->actions()) {
        if (!pAction->shortcut().isEmpty())
            listShortcuts.append(pAction->text() + "=" + pAction->shortcut().toString());
    }
    QCOMPARE(listShortcuts, (QStringList{"选择全部=Ctrl+A", "取消全部=Ctrl+Shift+A"}));

    QTest::keyClick(pView, Qt::Key_Space);
    BoxSeen trash;
    answerBox(trash, "否");
    QTest::keyClick(pView, Qt::Key_Delete);
    QTRY_VERIFY(trash.bSeen);
    QVERIFY2(trash.strText.startsWith("你确认要把选中的文件移到回收站吗？\n\n1 个文件"),
             qPrintable(trash.strText));
    QVERIFY(QFile::exists(record(pFile)->fullPath()));

    // Enter on a file row opens it with the desktop's opener.
    const QString strBin = m_pDir->path() + "/bin";
    QVERIFY(
        write(strBin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(strBin) + "/opened'\n"));
    QVERIFY(
        QFile::setPermissions(strBin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    qputenv("PATH", strBin.toUtf8());
    pView->selectionModel()->select(pFile.index(),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(pView, Qt::Key_Return);
    QTRY_COMPARE(readFile(strBin + "/opened").trimmed(), record(pFile)->fullPath().toUtf8());
}

void TestActions::openDoesNotWait()
{
    // A viewer that takes its time, then an opener that finds no program, then none at all:
    // the window never waits, and says why a file could not be opened.
    MainWindow window;
    searchGroups(window, {2});
    const QString strBin = m_pDir->path() + "/bin";
    const QByteArray bin = QFile::encodeName(strBin);
    auto opener = [&](const QByteArray& script) {
        QVERIFY(write(strBin + "/xdg-open", "#!/bin/sh\n" + script));
        QVERIFY(QFile::setPermissions(strBin + "/xdg-open",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    opener("echo \"$1\" > '" + bin + "/opened'\n/bin/sleep 1\necho done > '" + bin + "/done'\n");
    const QByteArray oldPath = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    qputenv("PATH", strBin.toUtf8());
    Row pRow = tree(&window)->topLevelItem(0)->child(0);
    tree(&window).view()->selectionModel()->select(pRow.index(),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString strPath = record(pRow)->fullPath();

    {
        QElapsedTimer timer;
        timer.start();
        BoxSeen quiet;
        answerBox(quiet, "确定");
        click(widget<QToolButton>(&window, "tbExplorerFile"));
        QVERIFY(timer.elapsed() < 1000);
        QTRY_COMPARE(readFile(strBin + "/opened").trimmed(), strPath.toUtf8());
        QTRY_VERIFY(QFile::exists(strBin + "/done"));
        QTest::qWait(100);
        QVERIFY(!quiet.bSeen); // it ended well: nothing to say
    }

    // xdg-open's own word for "no program for this kind of file".
    opener("exit 3\n");
    BoxSeen none;
    answerBox(none, "确定");
    click(widget<QToolButton>(&window, "tbExplorerFile"));
    QTRY_VERIFY(none.bSeen);
    QCOMPARE(none.strText, "无法打开文件 " + strPath + "：系统中没有可以打开它的程序");

    QFile::remove(strBin + "/xdg-open");
    BoxSeen box;
    answerBox(box, "确定");
    click(widget<QToolButton>(&window, "tbExplorerFile"));
    QTRY_VERIFY(box.bSeen);
    QCOMPARE(box.strText, "无法打开文件 " + strPath + "：找不到程序 xdg-open");

    // Showing the folder: no file-manager service and no opener either.
    BoxSeen folder;
    answerBox(folder, "确定");
    click(widget<QToolButton>(&window, "tbFileLocation"));
    QTRY_VERIFY(folder.bSeen);
    QCOMPARE(folder.strText, "无法打开文件所在的目录（" + strPath + "）：找不到程序 xdg-open");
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
        click(widget<QToolButton>(&window, "tbAbout"));
        QCOMPARE(strTitle, QString("关于 Kelvra重复文件清理"));
        QCOMPARE(strLabel, QString("Kelvra重复文件清理 v1.2"));
        QVERIFY(strLink.isEmpty()); // no home page set in this build, and none made up
        QVERIFY(bReadOnly);
        QCOMPARE(iScroll, 0);
        QCOMPARE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        const QStringList lines = strText.split('\n');
        QCOMPARE(lines.value(0), QString("操作前请做好数据备份，数据无价，请谨慎操作。"));
        // The build's truth: where it was built and tested, its licence, no made-up contacts.
        QVERIFY2(QRegularExpression(
                     "^本版本为 Linux x86_64 构建（Qt 6\\.\\d+\\.\\d+），在 Debian 12 \\(x86-64\\) 上测试。$")
                     .match(lines.value(2))
                     .hasMatch(),
                 qPrintable(lines.value(2)));
        QCOMPARE(lines.value(3), QString("许可：专有软件，保留所有权利。"));
        QVERIFY(!strText.contains("example.org") && !strText.contains("QQ") && !strText.contains("windows7"));
        QCOMPARE(lines.mid(4), (QStringList{"", "版本历史", "v1.2（2020-11-26）", "    1）增加目录拖放。", "",
                                            "v1.1（2020-10-31）", "    1)修复“选择重复文件”中有漏选的BUG。",
                                            "    2)修复“处理选择文件”中有漏处理的BUG。",
                                            "    3)修复“添加路径”有时无法添加两个不同路径的BUG。", "",
                                            "v1.0（2020-08-31）", "    1)发布第一个release版本"}));
    }
}

QTEST_MAIN(TestActions)
#include "tst_actions.moc"
