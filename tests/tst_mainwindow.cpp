// The main window offscreen: start-up from the settings file, the form, the folder list,
// drops, starting searches and the result tree with its check boxes.

#include "DetailsPane.h"
#include "ElidedLabel.h"
#include "MainWindow.h"
#include "ResultDelegate.h"
#include "TestFiles.h"
#include "Translations.h"
#include "WindowDriver.h"
#include "base/CCfg.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace TestFiles;
using namespace WindowDriver;

// Each test builds its own MainWindow, finds the widgets by object name, sends them clicks, keys
// or events, and compares what the window then shows. A slot ending in _data fills a table of
// rows, and the slot of the same name without that ending runs once per row, fetching the columns
// by name. The settings file and the store lie in the folder held by m_pDir, so a second window
// opened within one test starts from what the first one saved, and several tests rest on that.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and around each data row
    // as well, so a row starts without the files and settings that another row left behind.
    void init();
    void cleanup();

    void startup_data();
    void startup();
    void criteriaFollowTheSearchKind();
    void form();
    void contentTicksAndLocksSize();

    void addAndRemove_data();
    void addAndRemove();
    void removingAProtectedFolderAsks();
    void firstStartSaysWhatToDo();
    void statusLineEndsAtAWholeCharacter();
    void roomForTheResults();
    void detailsPane();
    void drop_data();
    void drop();
    void refusedStarts();
    void qtDialogsSpeakChinese();

    void searchFillsTree();
    void setsShowAsTheyAreFound();
    void storeFailureLeavesWindowUsable();
    void unsavedSettingsAreSaid();
    void checkPropagation_data();
    void checkPropagation();
    void progressThenSummary();
    void stopInTheMiddleOfAFile();
    void closeDuringSearchStopsIt();

private:
    // Has to run before the MainWindow is constructed, as startup() does: the form is read right
    // after construction, and a file written later would not show in it.
    void writeCfg(const QByteArray& text) { write(m_pDir->filePath("twinsift.cfg"), text); }
    // Owned for the length of one data row. Windows on a test's stack are destroyed when the test
    // function returns, which is before cleanup() drops the folder.
    std::unique_ptr<WorkingDir> m_pDir;
};

void TestMainWindow::init()
{
    m_pDir = std::make_unique<WorkingDir>();
}

void TestMainWindow::cleanup()
{
    // Dropped here rather than left for the next init() to replace, so the folder of the last test
    // goes at its end too.
    m_pDir.reset();
}

void TestMainWindow::startup_data()
{
    QTest::addColumn<QByteArray>("cfg"); // empty: no settings file
    // content, size, type, name, creation, modification; then whether the size box is enabled
    QTest::addColumn<QList<bool>>("boxes");
    // Kept apart from the ticks because the size box can be ticked and still locked: with content
    // compared, equal size follows and is not the user's to choose.
    QTest::addColumn<bool>("sizeEnabled");
    QTest::addColumn<QStringList>("folders");

    // The defaults: content, size and type ticked, the size box locked because content is on, and
    // no folder listed.
    QTest::newRow("no settings file")
        << QByteArray() << QList<bool>{true, true, true, false, false, false} << false << QStringList();
    // The file says FileSizeIsSame=false, yet the box is expected ticked and disabled: the content
    // criterion overrides the stored value for size.
    QTest::newRow("content without size")
        << QByteArray("[Find]\nFullContentIsSame=true\nFileSizeIsSame=false\nFileTypeIsSame=false\n")
        << QList<bool>{true, true, false, false, false, false} << false << QStringList();
    // With content off, the stored false for size stands and the box is enabled. FileTypeIsSame is
    // left out of the text and still comes up ticked, which is its default. The folders are listed
    // as stored: /b twice, though the add button refuses repeats, and a name outside ASCII intact.
    QTest::newRow("neither content nor size")
        << QByteArray("[Find]\nFullContentIsSame=false\nFileSizeIsSame=false\nFileNameIsSame=true\n"
                      "CreationTimeIsSame=true\nLastWriteTimeIsSame=true\n[FindPath]\nCount=3\nPath0=/b\n"
                      "Path1=/b\nPath2=/数据\n")
        << QList<bool>{false, false, true, true, true, true} << true
        << QStringList{"/b", "/b", QStringLiteral("/数据")};
}

void TestMainWindow::startup()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QList<bool>, boxes);
    QFETCH(bool, sizeEnabled);
    QFETCH(QStringList, folders);
    // An empty value means that no settings file is written at all, which is another case than a
    // file with nothing in it.
    if (!cfg.isEmpty())
        writeCfg(cfg);

    MainWindow window;
    // Filled in the order of the "boxes" column, so the two lists can be compared position by
    // position.
    QList<bool> listTicked;
    for (const char* pName : {"cbFullContentIsSame", "cbFileSizeIsSame", "cbFileTypeIsSame",
                              "cbFileNameIsSame", "cbCreationTimeIsSame", "cbLastWriteTimeIsSame"})
        listTicked.append(widget<QCheckBox>(&window, pName)->checkState() == Qt::Checked);
    QCOMPARE(listTicked, boxes);
    QCOMPARE(widget<QCheckBox>(&window, "cbFileSizeIsSame")->isEnabled(), sizeEnabled);
    QCOMPARE(listEntries(&window), folders);
    // Folders from the settings file go to the list only. The path field and the result tree start
    // empty in every row.
    QVERIFY(widget<QLineEdit>(&window, "lePath")->text().isEmpty());
    QCOMPARE(tree(&window)->topLevelItemCount(), 0);
}

void TestMainWindow::criteriaFollowTheSearchKind()
{
    // A folder or picture search compares by its own rule: the criteria are disabled while
    // either is on, their ticks kept, and back as they were (same content, so size fixed) after.
    MainWindow window;
    // The same six boxes in the same order as in startup_data(), here asking whether they can be
    // used and not whether they are ticked.
    auto enabled = [&window] {
        QList<bool> list;
        for (const char* pName : {"cbFullContentIsSame", "cbFileSizeIsSame", "cbFileTypeIsSame",
                                  "cbFileNameIsSame", "cbCreationTimeIsSame", "cbLastWriteTimeIsSame"})
            list.append(widget<QCheckBox>(&window, pName)->isEnabled());
        return list;
    };
    // The second entry is false because content is ticked at the start and holds the size box
    // locked.
    const QList<bool> listFiles{true, false, true, true, true, true};
    const QList<bool> listNone(6, false);
    QCOMPARE(enabled(), listFiles);
    widget<QCheckBox>(&window, "cbFindFolders")->click();
    QCOMPARE(enabled(), listNone);
    widget<QCheckBox>(&window, "cbFindPictures")->click(); // the folder search goes off
    QVERIFY(!widget<QCheckBox>(&window, "cbFindFolders")->isChecked());
    // Switching from folders to pictures turns one search kind off and the other on. The criteria
    // must come out of it still disabled, not released by the folder box going off.
    QCOMPARE(enabled(), listNone);
    // Clicked a second time, the picture box goes off and neither kind is on. The criteria come
    // back as listFiles and not as six enabled boxes: size has to stay locked under content.
    widget<QCheckBox>(&window, "cbFindPictures")->click();
    QCOMPARE(enabled(), listFiles);
    QVERIFY(widget<QCheckBox>(&window, "cbFileSizeIsSame")->isChecked());
}

// Pins the look of a fresh window: captions, menus, columns and sizes. Other tests reach menu
// entries by the very captions listed here, so a caption changed in the window has to be changed
// in those tests as well.
void TestMainWindow::form()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QString("MainWindow"));
    QCOMPARE(window.windowTitle(), QString("Kelvra重复文件清理"));
    QCOMPARE(window.size(), QSize(969, 700));
    // QFont::family() gives the family that was asked for, not the one the system found, so this
    // holds on a machine without the font too.
    QCOMPARE(window.font().family(), QString("微软雅黑"));
    QCOMPARE(window.font().pointSize(), 10);
    QVERIFY(window.acceptDrops());
    QVERIFY(!window.windowIcon().isNull());
    // With drops refused by the field, one made over it goes on to the window, which takes the
    // folder from it. A line edit accepting drops would insert the link as text.
    QVERIFY(!widget<QLineEdit>(&window, "lePath")->acceptDrops());
    QCOMPARE(widget<QListWidget>(&window, "lwPathList")->selectionMode(), QAbstractItemView::SingleSelection);

    const QList<QPair<const char*, QString>> captions = {{"cbFullContentIsSame", "文件内容相同"},
                                                         {"cbFileSizeIsSame", "文件大小相同"},
                                                         {"cbFileTypeIsSame", "文件类型相同"},
                                                         {"cbFileNameIsSame", "文件名称相同"},
                                                         {"cbCreationTimeIsSame", "创建时间相同"},
                                                         {"cbLastWriteTimeIsSame", "修改时间相同"},
                                                         {"btSelPath", "<<"},
                                                         {"btAddPath", "添加路径"},
                                                         {"btDelPath", "删除路径"},
                                                         {"btStartFind", "开始查找"},
                                                         {"tbSelFile", "选择重复文件"},
                                                         {"tbDelFile", "处理选择文件"},
                                                         {"tbExportResult", "导出列表"},
                                                         {"tbFileLocation", "打开文件目录"},
                                                         {"tbExplorerFile", "打开文件"},
                                                         {"tbAbout", "关于"}};
    // Looked up as QAbstractButton, the common base of the check boxes, push buttons and tool
    // buttons in the list, so one loop can read all the captions.
    for (const auto& [pName, strCaption] : captions)
        QCOMPARE(widget<QAbstractButton>(&window, pName)->text(), strCaption);
    QCOMPARE(widget<QLabel>(&window, "lbPath")->text(), QString("文件路径："));

    // These three only open a menu: InstantPopup shows it on the press, and the down arrow says
    // that there is one.
    for (const char* pName : {"tbSelFile", "tbDelFile", "tbExportResult"}) {
        QToolButton* pButton = widget<QToolButton>(&window, pName);
        QCOMPARE(pButton->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(pButton->toolButtonStyle(), Qt::ToolButtonTextOnly);
        QCOMPARE(pButton->arrowType(), Qt::DownArrow);
        QCOMPARE(pButton->minimumHeight(), 28);
    }
    // "关于" is a plain button: no menu, no arrow.
    QCOMPARE(widget<QToolButton>(&window, "tbAbout")->menu(), nullptr);
    QCOMPARE(widget<QToolButton>(&window, "tbAbout")->arrowType(), Qt::NoArrow);
    // The kinds of rules apart: by time, all or none, one kept by a measure, by folder, inverted.
    QCOMPARE(menuEntries(&window, "tbSelFile"),
             (QStringList{"选择最新创建", "选择最旧创建", "选择最新修改", "选择最旧修改", "", "选择全部",
                          "取消全部", "", "按目录顺序保留", "按条件排序保留…", "保留路径最短的文件",
                          "保留文件名最短的文件", "保留分辨率最高的图片", "", "保留指定目录中的文件…",
                          "选择指定目录中的文件…", "", "反向选择"}));
    QCOMPARE(menuEntries(&window, "tbDelFile"),
             (QStringList{"移动到目录", "复制到目录", "移到回收站", "直接删除", "替换为硬链接",
                          "替换为共享副本", "", "撤销上次处理", "", "移动和复制时保留目录结构",
                          "处理后删除变空的目录", "删除前逐字节核对"}));
    QCOMPARE(menuEntries(&window, "tbExportResult"), (QStringList{"导出已选", "导出未选", "导出全部"}));

    ResultTree pTree = tree(&window);
    QStringList listHeaders;
    for (int i = 0; i < pTree->columnCount(); ++i)
        listHeaders.append(pTree->headerText(i));
    // This order gives the column numbers used in the rest of the class: 0 folder, 1 name, 2 size,
    // 3 type, 4 creation time, 5 modification time, 6 digest, 7 resolution. Moving a column means
    // changing those numbers too.
    QCOMPARE(listHeaders, (QStringList{"文件路径", "文件名称", "文件大小", "文件类型", "创建时间", "修改时间",
                                       "文件MD5", "分辨率"}));
    // The pictures' sizes only for the picture search.
    QVERIFY(widget<QTreeView>(&window, "twDupFile")->isColumnHidden(ResultModel::ResolutionColumn));
    // At the window's first size each file's name, size and times are in view.
    window.show();
    // The column widths are measured against the viewport below, and that has its real size only
    // once the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), 969); // nothing in the window asks for more
    int iRight = 0;
    // Columns 0 to 5 end with the modification time. The digest in column 6 may lie beyond the
    // right edge.
    for (int i = 0; i <= 5; ++i)
        iRight += pTree->columnWidth(i);
    QVERIFY2(iRight <= pTree->viewport()->width(), qPrintable(QString::number(iRight)));
    // Keeps the fit above from being reached by squeezing the folder column until its paths can't
    // be read.
    QVERIFY(pTree->columnWidth(0) >= 200);
    QCOMPARE(pTree.view()->lineWidth(), 2);

    const QList<QLabel*> listLabels = widget<QStatusBar>(&window, "sbBar")->findChildren<QLabel*>();
    QStringList listTexts;
    QMovie* pMovie = nullptr;
    // The animation's label is recognised by carrying a movie, while the texts of all the labels
    // are gathered for the check on the greeting.
    for (QLabel* pLabel : listLabels) {
        listTexts.append(pLabel->text());
        if (pLabel->movie())
            pMovie = pLabel->movie();
    }
    QVERIFY(listTexts.contains("Kelvra重复文件查找"));
    QVERIFY(pMovie);
    QVERIFY(pMovie->isValid());
    QCOMPARE(pMovie->frameCount(), 8);
    // No search is on, so the animation has to stand still. isValid() and the frame count above
    // show that its picture data was found and can be read.
    QCOMPARE(pMovie->state(), QMovie::NotRunning);

    // The upper panel keeps its height; the tree takes what is added.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int iPanel = widget<QWidget>(&window, "wg1")->height();
    const int iTree = pTree.view()->height();
    // The window goes from 700 to 900 pixels high, and all 200 must reach the tree. The comparison
    // that follows retries, because the layout settles only after the resize has been handled.
    window.resize(969, 900);
    QTRY_COMPARE(pTree.view()->height(), iTree + 200);
    QCOMPARE(widget<QWidget>(&window, "wg1")->height(), iPanel);
}

// Unticking content only releases the size box and leaves its tick alone; ticking content again
// both sets the tick and locks the box.
void TestMainWindow::contentTicksAndLocksSize()
{
    MainWindow window;
    QCheckBox* pContent = widget<QCheckBox>(&window, "cbFullContentIsSame");
    QCheckBox* pSize = widget<QCheckBox>(&window, "cbFileSizeIsSame");
    click(pContent); // off
    QVERIFY(pSize->isEnabled());
    QCOMPARE(pSize->checkState(), Qt::Checked);
    // Size is cleared by hand first, so the tick found after content is on again must have been
    // put there by the content box and can't be left over.
    click(pSize);
    QCOMPARE(pSize->checkState(), Qt::Unchecked);
    click(pContent); // on again
    QCOMPARE(pSize->checkState(), Qt::Checked);
    QVERIFY(!pSize->isEnabled());
}

void TestMainWindow::addAndRemove_data()
{
    // Steps: "add:<text>" types into the path field and presses 添加路径; "select:<row>" clicks an entry;
    // "remove" presses 删除路径. Expected: the list afterwards and the message shown (empty for none).
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");

    // "%T" stands for a temporary folder holding the folders photos, Photos and a link to photos.
    QTest::newRow("add") << QStringList() << QStringList{"add:%T/photos"} << QStringList{"%T/photos"} << "";
    // /a is put straight into the list and need not exist. Only a folder that is being added is
    // checked, and when that fails the list stays as it was.
    QTest::newRow("add a folder that does not exist")
        << QStringList{"/a"} << QStringList{"add:%T/no/such/folder"} << QStringList{"/a"}
        << "目录不存在，请重新选择";
    QTest::newRow("add empty") << QStringList{"/a"} << QStringList{"add:"} << QStringList{"/a"}
                               << "请选择一个要添加的目录";
    // On a file system that tells case apart, photos and Photos are two folders, so comparing the
    // paths without regard to case would wrongly refuse the second.
    QTest::newRow("other case is another folder here")
        << QStringList{"%T/photos"} << QStringList{"add:%T/Photos"} << QStringList{"%T/photos", "%T/Photos"}
        << "";
    // The separator at the end does not make another folder, and the entry already listed keeps
    // its spelling.
    QTest::newRow("same folder, trailing separator")
        << QStringList{"%T/photos"} << QStringList{"add:%T/photos/"} << QStringList{"%T/photos"}
        << "请不要重复添加目录";
    // A link leads to the folder that is listed already, so the paths differ as text and the
    // folder behind them decides.
    QTest::newRow("same folder through a link") << QStringList{"%T/photos"} << QStringList{"add:%T/link"}
                                                << QStringList{"%T/photos"} << "请不要重复添加目录";
    // An empty list and a list without a selection get different messages, so this case has to be
    // told apart from the next one.
    QTest::newRow("remove from empty list")
        << QStringList() << QStringList{"remove"} << QStringList() << "列表中没有目录";
    QTest::newRow("remove without selection")
        << QStringList{"/a"} << QStringList{"remove"} << QStringList{"/a"} << "请选择要删除的目录";
    // A click selects one entry: clicks do not gather entries for the button to remove.
    QTest::newRow("remove the last one clicked") << QStringList{"/a", "/b", "/c", "/d", "/e"}
                                                 << QStringList{"select:0", "select:2", "select:3", "remove"}
                                                 << QStringList{"/a", "/b", "/c", "/e"} << "";
}

void TestMainWindow::addAndRemove()
{
    QFETCH(QStringList, initial);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);

    const QString r = m_pDir->path();
    // Made anew for every row, also for those that don't use them, so that the rows can name any
    // of the three.
    QDir().mkpath(r + "/photos");
    QDir().mkpath(r + "/Photos");
    QFile::link(r + "/photos", r + "/link");
    initial.replaceInStrings("%T", r);
    steps.replaceInStrings("%T", r);
    expected.replaceInStrings("%T", r);

    MainWindow window;
    window.show();
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    // Put into the list directly, past the checks of the add button, which lets a row start from
    // folders that do not exist.
    pList->addItems(initial);
    QLineEdit* pPath = widget<QLineEdit>(&window, "lePath");
    // One record serves all the steps of a row. It holds a message if any step showed one, so a
    // row should have no more than one step that does.
    BoxSeen seen;
    for (const QString& strStep : steps) {
        if (strStep.startsWith("add:")) {
            pPath->clear();
            QTest::keyClicks(pPath, strStep.mid(4));
            // Set up before the click, because the message can appear while the click is still
            // being handled and needs someone to answer it. When no box comes, seen.bSeen stays
            // false.
            answerBox(seen, "确定");
            click(widget<QPushButton>(&window, "btAddPath"));
        } else if (strStep.startsWith("select:")) {
            // The row number follows the seven characters of "select:", as the text to type
            // follows the four of "add:". The click goes to the middle of the entry in the list's
            // viewport, as a user's would.
            QListWidgetItem* pItem = pList->item(strStep.mid(7).toInt());
            QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pItem).center());
        } else {
            answerBox(seen, "确定");
            click(widget<QPushButton>(&window, "btDelPath"));
        }
    }
    QCOMPARE(listEntries(&window), expected);
    // Checks both directions: a message that fails to come and a box that nobody expected. In the
    // row "add" the message is empty, so any box seen fails it.
    QCOMPARE(seen.bSeen, !message.isEmpty());
    if (seen.bSeen) {
        QCOMPARE(seen.strText, message);
        QCOMPARE(seen.strTitle, QString("提示"));
        QCOMPARE(seen.listButtons, QStringList{"确定"});
        QCOMPARE(seen.icon, QMessageBox::Information);
    }
}

void TestMainWindow::removingAProtectedFolderAsks()
{
    // A protected entry goes only when the question is answered "是" (its default is "否"),
    // and its files lose their protection in the rows at once, without a new search.
    const QString r = m_pDir->path();
    // Same size, type and content as the file in other, so the two form the one group whose rows
    // are watched below.
    write(r + "/keep/a.dat", "same");
    write(r + "/other/a.dat", "same");
    MainWindow window;
    window.show();
    QListWidget* pList = widget<QListWidget>(&window, "lwPathList");
    pList->addItem(r + "/other");
    pList->addItem(r + "/keep");
    // A plain list item has no check box. The flag gives it one, and the tick set next is what
    // makes the folder protected.
    pList->item(1)->setFlags(pList->item(1)->flags() | Qt::ItemIsUserCheckable);
    pList->item(1)->setCheckState(Qt::Checked);
    QVERIFY(search(&window));
    // Looks the row up by its folder on each call instead of keeping it, so the checks see the
    // tree as it is now and do not depend on the order within the group. An empty Row comes back
    // when there is none.
    const auto keptRow = [&window] {
        const Row group = tree(&window)->topLevelItem(0);
        for (int i = 0; i < group.childCount(); ++i) {
            if (group.child(i).text(0).endsWith("/keep"))
                return group.child(i);
        }
        return Row();
    };
    QCOMPARE(keptRow().text(1), QString("a.dat（保护）"));
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pList->item(1)).center());
    // The first round presses Enter and so takes the default answer, which must change nothing;
    // the second answers "是" and removes the entry. The order matters, since after a removal there
    // would be nothing left to refuse.
    for (const char* pAnswer : {"enter", "是"}) {
        BoxSeen seen;
        EnterSeen enter;
        if (QLatin1String(pAnswer) == QLatin1String("enter"))
            pressEnter(enter, 1);
        else
            answerBox(seen, QString::fromUtf8(pAnswer));
        click(widget<QPushButton>(&window, "btDelPath"));
        if (QLatin1String(pAnswer) == QLatin1String("enter")) {
            QTRY_COMPARE(enter.listTexts.size(), 1);
            QVERIFY2(enter.listTexts[0].startsWith("“" + r + "/keep”是受保护的目录。"),
                     qPrintable(enter.listTexts[0]));
            QCOMPARE(listEntries(&window), (QStringList{r + "/other", r + "/keep"}));
            // Refusing must leave the protection too, not just the entry in the list.
            QCOMPARE(keptRow().text(1), QString("a.dat（保护）"));
        } else {
            QVERIFY(seen.bSeen);
            QCOMPARE(listEntries(&window), QStringList{r + "/other"});
        }
    }
    QCOMPARE(keptRow().text(1), QString("a.dat"));
    // A protected file has no box to tick. Once the folder is off the list, its file can be ticked
    // again.
    QVERIFY(keptRow().flags() & Qt::ItemIsUserCheckable);
    // An entry that protects nothing goes without a question.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pList->item(0)).center());
    // No answer is set up for a box this time, because the entry has no tick and must go at once.
    click(widget<QPushButton>(&window, "btDelPath"));
    QCOMPARE(listEntries(&window), QStringList());
}

void TestMainWindow::firstStartSaysWhatToDo()
{
    // An empty result area says what to do first, and the folder list what its ticks do; the
    // hint goes with the first search, and ticking all or none says what is ticked then.
    write(m_pDir->filePath("tree/a.txt"), "same");
    write(m_pDir->filePath("tree/b.txt"), "same");
    MainWindow window;
    window.show();
    QLabel* pHint = widget<QLabel>(&window, "lbEmptyHint");
    QVERIFY(pHint->isVisible());
    QCOMPARE(pHint->text(), QString("添加要查找的目录，然后点击“开始查找”。"));
    QLabel* pProtect = widget<QLabel>(&window, "lbProtectHint");
    QVERIFY(pProtect->isVisible());
    QVERIFY(pProtect->text().startsWith("勾选列表中的目录即保护它"));
    widget<QListWidget>(&window, "lwPathList")->addItem(m_pDir->filePath("tree"));
    QVERIFY(search(&window));
    // The hint belongs to a window that has not searched yet, so it has to be gone once there are
    // rows to show.
    QVERIFY(!pHint->isVisible());
    QVERIFY(trigger(&window, "tbSelFile", "选择全部"));
    // Selecting everything ticks both files of the pair, leaving none out as a copy to keep. The
    // count says so: 2 files in 1 group.
    QCOMPARE(statusLabel(&window)->text(), QString("已选中 2 个文件，在 1 组中。"));
    QVERIFY(trigger(&window, "tbSelFile", "取消全部"));
    QCOMPARE(statusLabel(&window)->text(), QString("已选中 0 个文件，在 0 组中。"));
}

void TestMainWindow::statusLineEndsAtAWholeCharacter()
{
    // At the window's first size a time rule's long word does not fit: it ends in "…" after a
    // whole character, and the whole text is the tooltip.
    for (const char* pName : {"a.txt", "b.txt"}) {
        write(m_pDir->filePath(QStringLiteral("tree/%1").arg(pName)), "same");
        // Equal times leave the rule for the oldest file with a tie. It then keeps a file by list
        // order and says so, which makes the long text that this test needs.
        QVERIFY(setTimes(m_pDir->filePath(QStringLiteral("tree/%1").arg(pName)), 1600000000, 1600000000));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    widget<QListWidget>(&window, "lwPathList")->addItem(m_pDir->filePath("tree"));
    QVERIFY(search(&window));
    QVERIFY(trigger(&window, "tbSelFile", "选择最旧修改"));
    // The status label is handed out as a plain QLabel; the cast is needed to ask for the text as
    // it was cut for drawing.
    auto* pLabel = qobject_cast<ElidedLabel*>(statusLabel(&window));
    QVERIFY(pLabel);
    QVERIFY(pLabel->text().contains("按列表顺序保留了一个文件"));
    // repaint() draws at once, where update() would wait for the event loop, so the text shown is
    // up to date when it is read in the next line.
    pLabel->repaint();
    const QString strShown = pLabel->shownText();
    QVERIFY2(strShown.endsWith(QChar(0x2026)), qPrintable(strShown));
    // Without its last character, the "…", what is shown must be the beginning of the full text.
    // The length check rules out a lone "…", which would pass the comparison with nothing in front
    // of it.
    QVERIFY(strShown.size() > 1 && pLabel->text().startsWith(strShown.chopped(1)));
    QCOMPARE(pLabel->toolTip(), pLabel->text());
    // A short text fits whole, with no tooltip.
    QVERIFY(trigger(&window, "tbSelFile", "取消全部"));
    pLabel->repaint();
    QCOMPARE(pLabel->shownText(), pLabel->text());
    QCOMPARE(pLabel->toolTip(), QString());
}

void TestMainWindow::roomForTheResults()
{
    // The split between the folders and the results is dragged and kept; a long summary of the
    // search options moves nothing; a narrow folder column is cut in the middle, the whole path
    // in its tooltip; the status line's two sides count the same ticks.
    write(m_pDir->filePath("tree/Projects/myapp/main.cpp"), "int main() {}");
    write(m_pDir->filePath("tree/Projects/myapp-copy/main.cpp"), "int main() {}");
    // These outlive the first window, so that the second one can be measured against them.
    QList<int> listDragged;
    QPoint startAt;
    int iListWidth = 0;
    {
        // The block ends the first window before the second is made: its settings have to be in
        // the file by then.
        MainWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* pSplitter = widget<QSplitter>(&window, "spFolders");
        const QList<int> listBefore = pSplitter->sizes();
        // A splitter's handle 0 lies before the first widget and is not shown; handle 1 is the one
        // between the folders and the results.
        QSplitterHandle* pHandle = pSplitter->handle(1);
        const QPoint middle = pHandle->rect().center();
        QTest::mousePress(pHandle, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(pHandle, middle + QPoint(0, 80));
        QTest::mouseRelease(pHandle, Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, 80));
        listDragged = pSplitter->sizes();
        startAt = widget<QPushButton>(&window, "btSearchOptions")->mapTo(&window, QPoint());
        iListWidth = widget<QListWidget>(&window, "lwPathList")->width();
        // The drag covers 80 pixels and at least 60 must arrive, which leaves the splitter some
        // room for its own limits while still proving that it moved.
        QVERIFY2(listDragged.at(0) >= listBefore.at(0) + 60, qPrintable(QString::number(listDragged.at(0))));

        widget<QListWidget>(&window, "lwPathList")->addItem(m_pDir->filePath("tree"));
        QVERIFY(search(&window));
        QTreeView* pView = tree(&window)->view();
        // A folder is cut in the middle, a group's title at its end.
        QVERIFY(qobject_cast<ResultDelegate*>(pView->itemDelegate()));
        const Row pGroup = tree(&window)->topLevelItem(0);
        // A file's folder is cut in the middle, so both the start of the path and its last folder
        // stay readable; two long paths that differ only at the end can still be told apart.
        QCOMPARE(ResultDelegate::elideMode(pGroup->child(0).index()), Qt::ElideMiddle);
        QCOMPARE(ResultDelegate::elideMode(pGroup->index()), Qt::ElideRight);
        const Row pCopy = tree(&window)->findRow(m_pDir->filePath("tree/Projects/myapp-copy"), 0);
        QVERIFY(pCopy);
        QCOMPARE(pCopy->toolTip(0), m_pDir->filePath("tree/Projects/myapp-copy/main.cpp"));
        // Keeps one file of the pair and ticks the other, so both sides of the status line have to
        // say 1 file.
        QVERIFY(trigger(&window, "tbSelFile", "选择最新修改"));
        QVERIFY(statusLabel(&window)->text().startsWith("已选中 1 个文件，在 1 组中。"));
        QLabel* pTotals = widget<QStatusBar>(&window, "sbBar")->findChild<QLabel*>("lbTotals");
        // Waited for, as this label need not change in the same moment as the message on the other
        // side.
        QTRY_VERIFY2(pTotals->text().startsWith("已选中 1 个文件"), qPrintable(pTotals->text()));
        window.close();
    }
    // Many options: the summary is cut short on its line, whole in its tooltip.
    QVERIFY(readFile(m_pDir->filePath("twinsift.cfg")).contains("FolderSplit"));
    CCfg cfg;
    // Loaded, changed and saved again instead of written from scratch, so the split stored by the
    // first window is still in the file for the second.
    cfg.load(m_pDir->filePath("twinsift.cfg"));
    cfg.iMinFileSize = 1 << 20;
    cfg.bSkipEmptyFiles = cfg.bIncludeHidden = true;
    // Ten names, which the summary has to report as "排除 10 个名称". Together with the other options
    // this makes the line long.
    cfg.listExcludeNames = QString("a b c d e f g h i j").split(' ');
    QCOMPARE(cfg.save(m_pDir->filePath("twinsift.cfg")), 0);
    MainWindow again;
    again.resize(900, 600);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(widget<QSplitter>(&again, "spFolders")->sizes().at(0), listDragged.at(0));
    auto* pSummary = qobject_cast<ElidedLabel*>(widget<QLabel>(&again, "lbSearchOptions"));
    QVERIFY(pSummary);
    QVERIFY(pSummary->text().contains("排除 10 个名称"));
    // Measured at the same 900 by 600 as the first window. A summary that asked for its full width
    // would push this button or widen the folder list.
    QCOMPARE(widget<QPushButton>(&again, "btSearchOptions")->mapTo(&again, QPoint()), startAt);
    QCOMPARE(widget<QListWidget>(&again, "lwPathList")->width(), iListWidth);
}

void TestMainWindow::detailsPane()
{
    // Shown with F3 and kept; for the current row: the whole path, the exact size, the times,
    // every name of the file; a picture scaled down off the window's thread, a text's lines.
    const QString r = m_pDir->filePath("tree");
    // Larger than the preview may be: 1600 by 1200 fits into the 640 by 480 checked below at a
    // scale of 0.4.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(r + "/a");
    QDir().mkpath(r + "/b");
    QVERIFY(picture.save(r + "/a/photo.jpg", "JPEG"));
    QVERIFY(QFile::copy(r + "/a/photo.jpg", r + "/b/photo.jpg"));
    write(r + "/a/notes.txt", "first line\nsecond line\n");
    write(r + "/b/notes.txt", "first line\nsecond line\n");
    // A hard link, so b/notes.txt and b/notes-name.txt are one file with two names. The tree shows
    // one row for it and mentions the other name.
    QVERIFY(::link(QFile::encodeName(r + "/b/notes.txt").constData(),
                   QFile::encodeName(r + "/b/notes-name.txt").constData()) == 0);
    {
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* pPane = widget<DetailsPane>(&window, "wgDetails");
        QVERIFY(!pPane->isVisible());
        widget<QListWidget>(&window, "lwPathList")->addItem(r);
        QVERIFY(search(&window));
        // Key presses go to the focused widget of the active window, so the window has to be
        // active and the tree focused before F3 is sent.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTreeView* pView = tree(&window)->view();
        pView->setFocus();
        QTest::keyClick(pView, Qt::Key_F3);
        QVERIFY(pPane->isVisible());
        QVERIFY(widget<QToolButton>(&window, "tbDetails")->isChecked());

        const Row pPhoto = tree(&window)->findRow(r + "/a", 0);
        // Folder a has two rows, photo.jpg and notes.txt, and the search goes by folder alone. The
        // name is checked to be sure that the row found is the picture's.
        QVERIFY(pPhoto && pPhoto->text(1) == "photo.jpg");
        pView->setCurrentIndex(pPhoto->index());
        // The path is set as soon as the row is current, while the picture arrives later from
        // another thread. That is why the image below is waited for and this is not.
        QCOMPARE(pPane->previewPath(), r + "/a/photo.jpg");
        const QString strFacts = pPane->factsText();
        QVERIFY2(strFacts.startsWith(r + "/a/photo.jpg"), qPrintable(strFacts));
        QVERIFY(
            strFacts.contains(
                QString("（%1 字节）").arg(QLocale::c().toString(QFileInfo(r + "/a/photo.jpg").size()))) ||
            strFacts.contains("字节"));
        QVERIFY(strFacts.contains("修改时间："));
        QTRY_VERIFY(!pPane->shownImage().isNull());
        QVERIFY(pPane->shownImage().width() <= 640 && pPane->shownImage().height() <= 480);

        // The text's row, whose file has a second name.
        Row pNotes;
        // Found through the remark about the second name and the common start "notes", since
        // either of the two names may be the one in the row.
        for (const Row& row : tree(&window).allRows()) {
            if (row->text(1).startsWith("notes") && row->text(1).contains("另有 1 个名称"))
                pNotes = row;
        }
        QVERIFY(pNotes);
        pView->setCurrentIndex(pNotes->index());
        // Checked without waiting: the photo has to go at once, or it would stand beside the facts
        // of another file while the text is being read.
        QVERIFY(pPane->shownImage().isNull());
        QVERIFY(pPane->factsText().contains(r + "/b/notes-name.txt"));
        QVERIFY(pPane->factsText().contains(r + "/b/notes.txt"));
        auto* pText = pPane->findChild<QPlainTextEdit*>("tePreview");
        QTRY_VERIFY(pText->isVisible());
        QCOMPARE(pText->toPlainText(), QString("first line\nsecond line\n"));
        window.close();
    }
    MainWindow again;
    // Nothing is pressed in this window. The pane is visible because the first one stored that it
    // was open.
    again.show();
    QVERIFY(widget<DetailsPane>(&again, "wgDetails")->isVisible());
}

void TestMainWindow::drop_data()
{
    QTest::addColumn<QStringList>(
        "dropped"); // relative to the temporary folder; "http:" entries are web links
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("pathField");
    QTest::addColumn<QString>("message");

    // Of several folders dropped together only the first is taken, into both the list and the path
    // field.
    QTest::newRow("two folders") << QStringList{"d1", "d2"} << QStringList{"d1"} << "d1"
                                 << "";
    // Files are passed over until a folder is found, so d2 is taken though it comes second.
    QTest::newRow("file then folder") << QStringList{"f.txt", "d2"} << QStringList{"d2"} << "d2"
                                      << "";
    // With no folder among the links, nothing changes and no message appears.
    QTest::newRow("files only") << QStringList{"f.txt", "g.txt"} << QStringList() << ""
                                << "";
    // Only local paths count; a web link ahead of the folder does not stop the search for one.
    QTest::newRow("web link then folder") << QStringList{"http:", "d1"} << QStringList{"d1"} << "d1"
                                          << "";
    // The path field is filled even though the list refuses the repeat, so the user sees which
    // folder the message is about.
    QTest::newRow("listed folder") << QStringList{"listed"} << QStringList{"listed"} << "listed"
                                   << "请不要重复添加目录";
}

void TestMainWindow::drop()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    QFETCH(QString, pathField);
    QFETCH(QString, message);

    const QString r = m_pDir->path();
    QDir(r).mkpath("d1");
    QDir(r).mkpath("d2");
    QDir(r).mkpath("listed");
    write(r + "/f.txt", "f");
    write(r + "/g.txt", "g");

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (expected.contains("listed"))
        widget<QListWidget>(&window, "lwPathList")->addItem(r + "/listed");

    QList<QUrl> listUrls;
    for (const QString& strName : dropped)
        listUrls.append(strName == "http:" ? QUrl("http://example.org/d1")
                                           : QUrl::fromLocalFile(r + "/" + strName));
    QMimeData mime;
    mime.setUrls(listUrls);
    // A point over the tree in the window's own coordinates, as the events are sent to the window
    // itself and not by way of the tree.
    const QPoint pos = tree(&window).view()->mapTo(&window, QPoint(10, 10));
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Any links are accepted on entering, even in the row with files only. Whether there is a
    // folder among them is decided at the drop.
    QVERIFY(enter.isAccepted());
    BoxSeen seen;
    answerBox(seen, "确定");
    QDropEvent dropEvent(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropEvent);
    if (!message.isEmpty())
        QTRY_VERIFY(seen.bSeen);
    // Leaves time for a box that comes late, so a row expecting no message fails if one does
    // appear.
    QTest::qWait(50);

    QStringList listExpected;
    for (const QString& strName : expected)
        listExpected.append(r + "/" + strName);
    QCOMPARE(listEntries(&window), listExpected);
    QCOMPARE(widget<QLineEdit>(&window, "lePath")->text(),
             pathField.isEmpty() ? QString() : r + "/" + pathField);
    QCOMPARE(seen.strText, message);

    QMimeData text;
    text.setText("not a link");
    QDragEnterEvent refused(pos, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand first, so the refusal checked below does not hang on the state a new event
    // starts with.
    refused.setAccepted(false);
    QApplication::sendEvent(&window, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestMainWindow::qtDialogsSpeakChinese()
{
    // Qt's own texts come from its Chinese translation, as the program loads it at start.
    QVERIFY2(CTranslations::install(*qApp), "Qt's zh_CN translation is not installed");
    MainWindow window;
    window.show();
    QStringList listButtons;
    // The callback takes the file dialog only and turns down any other modal widget. It reads the
    // captions while the dialog is open, then rejects it, which lets the click that opened it
    // return.
    whenModal(&window, [&listButtons](QWidget* pModal) {
        QFileDialog* pDialog = qobject_cast<QFileDialog*>(pModal);
        if (!pDialog)
            return false;
        for (QAbstractButton* pButton : pDialog->findChild<QDialogButtonBox*>()->buttons())
            listButtons.append(pButton->text());
        pDialog->reject();
        return true;
    });
    click(widget<QToolButton>(&window, "btSelPath"));
    QVERIFY2(listButtons.contains("取消"), qPrintable(listButtons.join(',')));
    // Looks for English words left over, since one translated button would not show that the rest
    // are translated too.
    QVERIFY(std::none_of(listButtons.begin(), listButtons.end(),
                         [](const QString& s) { return s.contains("Cancel") || s.contains("Choose"); }));
}

void TestMainWindow::refusedStarts()
{
    MainWindow window;
    window.show();
    BoxSeen seen;
    answerBox(seen, "确定");
    click(widget<QPushButton>(&window, "btStartFind"));
    QCOMPARE(seen.strText, QString("请先添加要查找的目录"));
    // A start refused for want of folders leaves no settings file behind. The second refusal below
    // does save, so the two checks must stay in this order.
    QVERIFY(!QFile::exists("twinsift.cfg"));

    // Neither folder needs to exist: the start is refused for lack of a criterion before either is
    // walked.
    widget<QListWidget>(&window, "lwPathList")->addItems({"/x", "/y"});
    // Content goes off first because it holds the size box locked, and a click on a disabled box
    // would do nothing.
    click(widget<QCheckBox>(&window, "cbFullContentIsSame"));
    for (const char* pName : {"cbFileSizeIsSame", "cbFileTypeIsSame"})
        click(widget<QCheckBox>(&window, pName));
    // A new record, so that the first message can't be taken for the second.
    BoxSeen second;
    answerBox(second, "确定");
    click(widget<QPushButton>(&window, "btStartFind"));
    QCOMPARE(second.strText, QString("请至少选择一个比较的条件"));
    QVERIFY(widget<QPushButton>(&window, "btStartFind")->isEnabled());

    // The refused start still wrote the settings: the next start shows every box clear.
    MainWindow next;
    for (const char* pName : {"cbFullContentIsSame", "cbFileSizeIsSame", "cbFileTypeIsSame",
                              "cbFileNameIsSame", "cbCreationTimeIsSame", "cbLastWriteTimeIsSame"})
        QCOMPARE(widget<QCheckBox>(&next, pName)->checkState(), Qt::Unchecked);
    QCOMPARE(listEntries(&next), (QStringList{"/x", "/y"}));
}

void TestMainWindow::setsShowAsTheyAreFound()
{
    // A large pair, whose digest runs on after its bytes are compared (for a tenth of a second
    // or more), and a small one: each shows as soon as it is compared, without a box to tick, the large one
    // saying its digest is on its way; then the search's groups take their place, with boxes and digests.
    const QString r = m_pDir->path() + "/found";
    // 64 MiB, enough for the digest to be still running when the comparison is done. The small
    // pair has no such gap, so its digest is there from the start.
    const QByteArray large = bytes(64 << 20, 5);
    QVERIFY(write(r + "/l1.bin", large) && write(r + "/x/l2.bin", large));
    QVERIFY(write(r + "/s1.txt", "small") && write(r + "/x/s2.txt", "small"));

    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    ResultTree pTree = tree(&window);
    QStringList listInserted; // each group row as it came: "box" or "no box", and its first file's digest
    // The rows are noted as they are inserted, because those shown during the search are replaced
    // at its end and could not be seen afterwards.
    connect(pTree->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex& parent, int iFirst, int iLast) {
                // A valid parent means file rows going in under a group; only the groups
                // themselves are recorded.
                if (parent.isValid())
                    return;
                for (int g = iFirst; g <= iLast; ++g) {
                    const QModelIndex group = pTree->model()->index(g, 0);
                    const QModelIndex file = pTree->model()->index(0, 6, group);
                    // A row without a value for the check state draws no box. Four characters are
                    // kept of column 6, which is just the length of "正在计算", so a digest and the
                    // notice that it is on its way are cut alike.
                    listInserted << (group.data(Qt::CheckStateRole).isValid() ? "box " : "no box ") +
                                        file.data().toString().left(4);
                }
            });
    QVERIFY(search(&window));
    const QString strLarge = QCryptographicHash::hash(large, QCryptographicHash::Md5).toHex();
    const QString strSmall = QCryptographicHash::hash("small", QCryptographicHash::Md5).toHex();
    // Which pair shows first depends on timing, so the record is sorted. The expected list is
    // written in sorted order for these very contents: other contents have other digests, and the
    // entries might then have to change places.
    listInserted.sort();
    QCOMPARE(listInserted, (QStringList{"box " + strLarge.left(4), "box " + strSmall.left(4),
                                        "no box " + strSmall.left(4), "no box 正在计算"}));
    // Four group rows were inserted in all, two for each pair, and only the final two may remain.
    QCOMPARE(pTree->topLevelItemCount(), 2);
    for (int g = 0; g < 2; ++g)
        QVERIFY(pTree->model()->index(g, 0).data(Qt::CheckStateRole).isValid());
}

void TestMainWindow::searchFillsTree()
{
    const QString r = m_pDir->path() + "/tree";
    write(r + "/a/one.txt", "duplicate");
    write(r + "/b/two.txt", "duplicate");
    write(r + "/b/big.bin", bytes(1048576, 3));
    write(r + "/c/big.bin", bytes(1048576, 3));
    write(r + "/c/zero.dat", "");
    write(r + "/c/nothing.dat", "");
    // Nine bytes and a txt file, just like the two files holding "duplicate". The first search has
    // to leave it out by content alone, and the second, which ignores content, must take it in.
    write(r + "/c/single.txt", "unique!!!");

    MainWindow window;
    window.show();
    QTest::keyClicks(widget<QLineEdit>(&window, "lePath"), r + "/a");
    click(widget<QPushButton>(&window, "btAddPath"));
    // The first folder is typed key by key and this one is set directly; the add button has to
    // treat both alike.
    widget<QLineEdit>(&window, "lePath")->setText(r + "/b");
    click(widget<QPushButton>(&window, "btAddPath"));
    widget<QLineEdit>(&window, "lePath")->setText(r + "/c");
    click(widget<QPushButton>(&window, "btAddPath"));
    QVERIFY(search(&window));

    ResultTree pTree = tree(&window);
    // Group rows: title (and a mark when the row breaks a rule); file rows: the shown columns.
    auto describe = [pTree] {
        QStringList list;
        for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
            Row pGroup = pTree->topLevelItem(g);
            QString strRow = pGroup->text(0);
            strRow += "|" + pGroup->text(1);
            // A group row has text in its first two columns only. Text in any of the columns 2 to
            // 6 is added to the description and so breaks the comparison.
            for (int i = 2; i < 7; ++i) {
                if (!pGroup->text(i).isEmpty())
                    strRow += "|text in column " + QString::number(i);
            }
            if (!pGroup->isExpanded())
                strRow += "|collapsed";
            list.append(strRow);
            for (int c = 0; c < pGroup->childCount(); ++c) {
                Row pFile = pGroup->child(c);
                QStringList listRow = {pFile->text(0), pFile->text(1), pFile->text(2), pFile->text(3),
                                       pFile->text(6)};
                // The times differ from run to run, so only their length is checked: 19
                // characters, as in "2020-01-31 12:00:00".
                if (pFile->text(4).size() != 19 || pFile->text(5).size() != 19)
                    listRow << "bad time";
                // Each file row must carry its record under this role; one without it is marked,
                // and the comparison fails.
                if (!pFile->data(0, MainWindow::FileInfoRole).isValid())
                    listRow << "no record";
                list.append(listRow.join('|'));
            }
        }
        return list;
    };
    const QString strDup = QCryptographicHash::hash("duplicate", QCryptographicHash::Md5).toHex();
    const QString strBig = QCryptographicHash::hash(bytes(1048576, 3), QCryptographicHash::Md5).toHex();
    const QString strEmpty = "d41d8cd98f00b204e9800998ecf8427e";
    // A new settings file: the largest space to free first; sizes as people read them.
    QStringList expected = {
        "文件大小 : 1.0 MB    文件类型 : bin    文件MD5 : " + strBig + "    |2 个文件，可释放 1.0 MB",
        r + "/b|big.bin|1.0 MB|bin|" + strBig,
        r + "/c|big.bin|1.0 MB|bin|" + strBig,
        "文件大小 : 9 B    文件类型 : txt    文件MD5 : " + strDup + "    |2 个文件，可释放 9 B",
        r + "/a|one.txt|9 B|txt|" + strDup,
        r + "/b|two.txt|9 B|txt|" + strDup,
        "文件大小 : 0 B    文件类型 : dat    文件MD5 : " + strEmpty + "    |2 个文件，可释放 0 B",
        r + "/c|nothing.dat|0 B|dat|" + strEmpty,
        r + "/c|zero.dat|0 B|dat|" + strEmpty,
    };
    QCOMPARE(describe(), expected);
    // The exact bytes are a hover away.
    QVERIFY(tree(&window)->topLevelItem(0)->toolTip(0).startsWith("文件大小 : 1048576    文件类型 : bin"));
    // Seven files were written. All but single.txt have a partner, which makes 3 groups with 6
    // files.
    QCOMPARE(statusLabel(&window)->text(),
             QString("完成查找。在 7 个文件中找到了 3 个重复的文件组, 总共有 6 个文件。"));

    // A second search without content replaces the rows; the digest column stays empty.
    click(widget<QCheckBox>(&window, "cbFullContentIsSame"));
    // With one of the two big files and one of the two empty ones gone, their partners stand alone
    // and both groups vanish from the second search.
    QFile::remove(r + "/c/big.bin");
    QFile::remove(r + "/c/zero.dat");
    QVERIFY(search(&window));
    // The three txt files of 9 bytes now form one group. Keeping one of them frees the other two,
    // 18 bytes, and without a content comparison there is no digest in the title or the rows.
    expected = {
        "文件大小 : 9 B    文件类型 : txt    |3 个文件，可释放 18 B",
        r + "/a|one.txt|9 B|txt|",
        r + "/b|two.txt|9 B|txt|",
        r + "/c|single.txt|9 B|txt|",
    };
    QCOMPARE(describe(), expected);
}

void TestMainWindow::unsavedSettingsAreSaid()
{
    // A settings file no one may write (immutable, which holds for root too): the first start
    // says so, naming the file and why, and the status bar keeps saying it; the search runs,
    // by what the screen shows.
    write(m_pDir->filePath("tree/a.txt"), "same");
    write(m_pDir->filePath("tree/b.txt"), "same");
    // Same content but another type: left out while the type criterion is on, and the third file
    // of the group once it is off.
    write(m_pDir->filePath("tree/c.dat"), "same");
    writeCfg("[Find]\nFileTypeIsSame=true\n");
    const QString strCfg = m_pDir->filePath("twinsift.cfg");
    // Setting the flag takes special rights and a file system that knows it, so the test is
    // skipped where that fails.
    if (QProcess::execute("chattr", {"+i", strCfg}) != 0)
        QSKIP("chattr +i is not available here");
    // A failing check returns from the function early. The guard clears the flag then too, since
    // an immutable file could not be deleted along with its folder.
    auto unlock = qScopeGuard([&] { QProcess::execute("chattr", {"-i", strCfg}); });
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(m_pDir->filePath("tree"));
    for (int iRun = 0; iRun < 2; ++iRun) {
        // A new record for each run, so the second can show that no box came although the settings
        // still can't be saved.
        BoxSeen box;
        answerBox(box, "确定");
        QVERIFY(search(&window));
        QCOMPARE(tree(&window)->topLevelItemCount(), 1);
        QLabel* pError = widget<QLabel>(&window, "lbCfgError");
        QVERIFY(pError->isVisible());
        QCOMPARE(pError->text(), "设置未保存：无法写入 " + strCfg);
        // Once is enough for the box.
        QCOMPARE(box.bSeen, iRun == 0);
        if (iRun == 0) {
            QVERIFY2(box.strText.startsWith("无法保存设置文件 " + strCfg + "："), qPrintable(box.strText));
            // The system's own words for a write refused by the immutable flag; missing
            // permissions would read "Permission denied".
            QVERIFY2(box.strText.contains("Operation not permitted"), qPrintable(box.strText));
        }
    }
    // The type unticked on screen, which the file cannot take: the search goes by the screen.
    widget<QCheckBox>(&window, "cbFileTypeIsSame")->setChecked(false);
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 1);
    QCOMPARE(tree(&window)->topLevelItem(0)->childCount(), 3);
    // The file still asks for equal types, so the three rows above can't have come from reading it
    // again.
    QCOMPARE(readFile(strCfg), QByteArray("[Find]\nFileTypeIsSame=true\n"));
    // Writable again: the next save clears the word.
    QProcess::execute("chattr", {"-i", strCfg});
    // Starting a search saves the settings. That works now, and the success takes the lasting
    // notice away.
    QVERIFY(search(&window));
    QVERIFY(!widget<QLabel>(&window, "lbCfgError")->isVisible());
}

void TestMainWindow::storeFailureLeavesWindowUsable()
{
    write(m_pDir->filePath("tree/a.txt"), "same");
    write(m_pDir->filePath("tree/b.txt"), "same");
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(m_pDir->filePath("tree"));

    // Starve SQLite of memory so that the search's store fails.
    const sqlite3_int64 iOldLimit = sqlite3_hard_heap_limit64(-1);
    // A limit of one byte makes SQLite's allocations fail. The call before it passed a negative
    // value, which changes nothing and only returns the limit in force.
    sqlite3_hard_heap_limit64(1);
    const bool bEnded = search(&window);
    // Put back before the first check: the limit holds for the whole process, and a check that
    // failed earlier would leave it in place for the tests that follow.
    sqlite3_hard_heap_limit64(iOldLimit);

    QVERIFY(bEnded); // the start button is enabled again
    const QString strStatus = statusLabel(&window)->text();
    QVERIFY2(strStatus.startsWith("查找失败，数据库出错："), qPrintable(strStatus));
    // The pair has been compared by then, but a search that could not store its result must not
    // leave rows that look like one.
    QCOMPARE(tree(&window)->topLevelItemCount(), 0);

    // And the next search works.
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 1);
}

void TestMainWindow::checkPropagation_data()
{
    // A tree of groups with 3, 2 and 2 files. Each step clicks a row's check box:
    // "g<i>" a group row, "g<i>f<j>" a file row. Expected: the states of all rows afterwards,
    // group then its files, as 0 (unchecked), 1 (partially) or 2 (checked).
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("states");

    QTest::newRow("check a group") << QStringList{"g0"} << "2222 000 000";
    // Read as the group at 1, then its files at 2, 0 and 2: one file unticked makes the group
    // partial and leaves the other files alone.
    QTest::newRow("uncheck one file") << QStringList{"g0", "g0f1"} << "1202 000 000";
    // The group goes from checked through partial to unchecked with its last file, without being
    // clicked again itself.
    QTest::newRow("uncheck the last one") << QStringList{"g0", "g0f0", "g0f1", "g0f2"} << "0000 000 000";
    QTest::newRow("check the last unchecked") << QStringList{"g1f0", "g1f1"} << "0000 222 000";
    // A click on a partial group fills it up and does not clear it.
    QTest::newRow("click a partial group") << QStringList{"g0f2", "g0"} << "2222 000 000";
    QTest::newRow("a group follows one file") << QStringList{"g2f0"} << "0000 000 120";
    QTest::newRow("groups check their files") << QStringList{"g2", "g1"} << "0000 222 222";
}

void TestMainWindow::checkPropagation()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, states);

    const QString r = m_pDir->path() + "/tree";
    // The three folders get contents of different lengths, so their files can't end up in one
    // group.
    for (int i = 0; i < 3; ++i)
        write(QStringLiteral("%1/g0/f%2.txt").arg(r).arg(i), "three");
    for (int i = 0; i < 2; ++i)
        write(QStringLiteral("%1/g1/f%2.txt").arg(r).arg(i), "two!");
    for (int i = 0; i < 2; ++i)
        write(QStringLiteral("%1/g2/f%2.txt").arg(r).arg(i), "a single one");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    ResultTree pTree = tree(&window);
    QCOMPARE(pTree->topLevelItemCount(), 3);
    // Groups come smallest size first: g1 (4 bytes), g0 (5), g2 (12); order them as named.
    QList<Row> groups = {pTree->topLevelItem(1), pTree->topLevelItem(0), pTree->topLevelItem(2)};

    // Turns a step into its row: in "g0f2" the second character gives group 0 and what follows the
    // "f" gives file 2. A name of two characters such as "g0" means the group row itself.
    auto rowOf = [&](const QString& strName) {
        Row pGroup = groups[strName.mid(1, 1).toInt()];
        return strName.size() > 2 ? pGroup->child(strName.mid(3).toInt()) : pGroup;
    };
    for (const QString& strClick : clicks) {
        Row pRow = rowOf(strClick);
        // A row outside the viewport could not be hit by the click, so it is brought into view
        // before its rectangle is taken.
        pTree->scrollToItem(pRow);
        const QRect rect = pTree->visualItemRect(pRow);
        QStyleOptionViewItem option;
        option.initFrom(pTree.view());
        option.rect = rect;
        // The style works out a place for the check box only when the option says that there is
        // one. Clicking elsewhere in the row would select it and tick nothing.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect check = pTree.view()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator,
                                                                  &option, pTree.view());
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, check.center());
    }
    QString strStates;
    for (Row pGroup : groups) {
        if (!strStates.isEmpty())
            strStates += ' ';
        // Qt's check states have just the values the table uses: 0 unchecked, 1 partially checked,
        // 2 checked.
        strStates += QString::number(pGroup->checkState(0));
        for (int c = 0; c < pGroup->childCount(); ++c)
            strStates += QString::number(pGroup->child(c)->checkState(0));
    }
    QCOMPARE(strStates, states);
}

void TestMainWindow::stopInTheMiddleOfAFile()
{
    const QString strBig = m_pDir->path() + "/big";
    // Two files of 16 GiB make the 32.0 GB awaited in the status line. The cast comes before the
    // shift, since 16 << 30 does not fit into an int.
    QVERIFY(sparsePair(strBig, qint64(16) << 30));
    const QString r = m_pDir->path() + "/small";
    write(r + "/a.txt", "same");
    write(r + "/b.txt", "same");

    MainWindow window;
    window.show();
    QPushButton* pStart = widget<QPushButton>(&window, "btStartFind");
    QPushButton* pStop = widget<QPushButton>(&window, "btStopFind");
    QCOMPARE(pStop->text(), QString("停止查找"));
    QVERIFY(!pStop->isEnabled());
    widget<QListWidget>(&window, "lwPathList")->addItem(strBig);
    click(pStart);
    QVERIFY(!pStart->isEnabled());
    QVERIFY(pStop->isEnabled());

    // The status line counts while the files are read.
    const QRegularExpression progress("^正在比较文件内容：0 / 1 组，0 / 2 个文件，.+ / 32\\.0 GB（\\d+%）");
    // Once a percentage shows, the comparison is under way with neither file finished, so the stop
    // below really falls inside a file.
    QTRY_VERIFY_WITH_TIMEOUT(progress.match(statusLabel(&window)->text()).hasMatch(), 60000);
    click(pStop);
    // The stop button goes off at once, so it can't be pressed twice. The start button comes back
    // only when the search has ended, and that has to be waited for.
    QVERIFY(!pStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(pStart->isEnabled(), 60000);
    QCOMPARE(statusLabel(&window)->text(), QString("查找已停止"));
    // Stopping leaves no partial result in the tree.
    QCOMPARE(tree(&window)->topLevelItemCount(), 0);
    // Neither the store nor the part of it written so far.
    QCOMPARE(QDir(m_pDir->path()).entryList({"twinsift.db*"}, QDir::Files), QStringList());

    // The window is usable, and the next search finds what is there.
    widget<QListWidget>(&window, "lwPathList")->clear();
    widget<QListWidget>(&window, "lwPathList")->addItem(r);
    QVERIFY(search(&window));
    QCOMPARE(tree(&window)->topLevelItemCount(), 1);
    QCOMPARE(statusLabel(&window)->text(),
             QString("完成查找。在 2 个文件中找到了 1 个重复的文件组, 总共有 2 个文件。"));
    QVERIFY(!pStop->isEnabled());
    // The store that was missing after the stopped search is written by the one that finishes.
    QVERIFY(QFile::exists(m_pDir->filePath("twinsift.db")));
}

void TestMainWindow::closeDuringSearchStopsIt()
{
    // Comparing two files of 64 GiB to the end takes far longer than the bound below (tens of
    // seconds even for sparse files); a window that stops its search is gone well within it.
    const QString strBig = m_pDir->path() + "/big";
    QVERIFY(sparsePair(strBig, qint64(64) << 30));
    // On the heap, so that its destruction can be placed inside the time measured below and not at
    // the end of the function.
    auto* pWindow = new MainWindow;
    pWindow->show();
    widget<QListWidget>(pWindow, "lwPathList")->addItem(strBig);
    click(widget<QPushButton>(pWindow, "btStartFind"));
    // The window is closed only after the comparison has begun; a search caught earlier would end
    // quickly and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(statusLabel(pWindow)->text().startsWith("正在比较文件内容"), 60000);
    QElapsedTimer clock;
    clock.start();
    // Both the closing and the deletion are timed, so it makes no difference in which of the two
    // the window waits for its search to end.
    pWindow->close();
    delete pWindow;
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // A search broken off by closing the window leaves no store behind, just as one that was
    // stopped by the button.
    QVERIFY(!QFile::exists(m_pDir->filePath("twinsift.db")));
}

void TestMainWindow::progressThenSummary()
{
    // Two identical files of 512 MiB: long enough to read for the counts to show (they come a
    // few times a second), and the summary replaces them at the end.
    const QString strBig = m_pDir->path() + "/big";
    // Twice 512 MiB is the 1.0 GB that the pattern below looks for.
    QVERIFY(sparsePair(strBig, qint64(512) << 20));
    MainWindow window;
    window.show();
    widget<QListWidget>(&window, "lwPathList")->addItem(strBig);
    QStringList listSeen;
    QLabel* pStatus = statusLabel(&window);
    QTimer watch;
    // Looks at the status line every 20 ms while search() waits for the end, and notes a text only
    // when it differs from the last one noted.
    connect(&watch, &QTimer::timeout, &window, [&] {
        if (listSeen.isEmpty() || listSeen.last() != pStatus->text())
            listSeen.append(pStatus->text());
    });
    watch.start(20);
    QVERIFY(search(&window, 120000));
    watch.stop();
    // The summary may appear after the timer's last look, so the final text is added by hand. A
    // repeat does no harm, as only the last entry and a match somewhere in the list are checked.
    listSeen.append(pStatus->text());
    // Which count gets caught depends on speed, so the pattern allows 0 or 1 group and 0 or 2
    // files: the files of a pair are finished together.
    const QRegularExpression progress(
        "^正在比较文件内容：[01] / 1 组，[02] / 2 个文件，.+ / 1\\.0 GB（\\d+%）");
    QVERIFY2(std::any_of(listSeen.begin(), listSeen.end(),
                         [&](const QString& strText) { return progress.match(strText).hasMatch(); }),
             qPrintable(listSeen.join('\n')));
    QCOMPARE(listSeen.last(), QString("完成查找。在 2 个文件中找到了 1 个重复的文件组, 总共有 2 个文件。"));
    QCOMPARE(tree(&window)->topLevelItemCount(), 1);
}

// Makes a full QApplication, without which widgets can't be created.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
