// Drives the real window offscreen through its widgets and prints what each step took, one
// "name<TAB>value" line per figure, for bench/window_bench.py. Run in a folder whose
// ./twinsift.cfg lists the tree to search.
//
//   twinsift-window-bench rules          search, then each selection rule and select all/none
//   twinsift-window-bench delete         search, "选择最旧修改", then "直接删除"
//   twinsift-window-bench delete-compare the same with "删除前逐字节核对" ticked first
//   twinsift-window-bench move TARGET    search, "选择最旧修改", then "移动到目录" TARGET
//   twinsift-window-bench stop           search, and press "停止查找" while content is compared
//   twinsift-window-bench close          search, and close the window while content is compared
//   twinsift-window-bench hold           search, and end without freeing what the window holds
//   twinsift-window-bench preview        search, show the details pane, and go to the first
//                                        file row: the time until its picture shows
//   twinsift-window-bench photo PATH     writes a 20-megapixel JPEG (5472 x 3648) to PATH

#include "DetailsPane.h"
#include "MainWindow.h"
#include "ResultOrder.h"
#include "WindowDriver.h"
#include "base/CMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace WindowDriver;

namespace {
void report(const char* pName, double fValue)
{
    std::printf("%s\t%.4f\n", pName, fValue);
    std::fflush(stdout);
}

// Resident memory now, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The longest time the event loop went without running a timer, while it is watched: how long
// the window did not answer.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_iLongest = qMax(m_iLongest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    double longestSeconds() const { return double(m_iLongest) / 1000.0; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_iLongest = 0;
};

void settle()
{
    QCoreApplication::processEvents();
}

// The search, click to filled tree; and *pShown: click to the tree first holding as many
// groups as it does at the end (the sets found show while the search runs, the groups then
// take their place).
double timeSearch(QWidget* pWindow, ResultTree pTree, double* pShown)
{
    QElapsedTimer clock;
    std::vector<std::pair<double, int>> counts; // each change of the tree's groups
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int iGroups = pTree->topLevelItemCount();
        if (counts.empty() || counts.back().second != iGroups)
            counts.emplace_back(double(clock.nsecsElapsed()) / 1e9, iGroups);
    });
    clock.start();
    watch.start();
    if (!search(pWindow, 600000))
        qFatal("the search did not end");
    settle();
    const double fSearch = double(clock.nsecsElapsed()) / 1e9;
    watch.stop();
    *pShown = fSearch;
    for (const auto& [fAt, iGroups] : counts) {
        if (iGroups > 0 && iGroups >= pTree->topLevelItemCount()) {
            *pShown = fAt;
            break;
        }
    }
    return fSearch;
}

double timeEntry(QWidget* pWindow, const char* pButton, const QString& strEntry)
{
    QElapsedTimer clock;
    clock.start();
    if (!trigger(pWindow, pButton, strEntry))
        qFatal("no menu entry");
    settle();
    return double(clock.nsecsElapsed()) / 1e9;
}

int tickedFiles(ResultTree pTree)
{
    int iTicked = 0;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        for (int c = 0; c < pTree->topLevelItem(g)->childCount(); ++c)
            iTicked += pTree->topLevelItem(g)->child(c)->checkState(0) == Qt::Checked;
    }
    return iTicked;
}

// Acts on the ticked files: the time from the last "是" to the report (files handled, tree
// updated), and the longest stall of the window meanwhile.
void timeAction(QWidget* pWindow, const QString& strEntry, const QString& strTarget)
{
    DialogSeen dialog;
    if (!strTarget.isEmpty())
        answerFileDialog(dialog, strTarget);
    QElapsedTimer clock;
    std::unique_ptr<StallWatch> pStalls;
    BoxSeen box;
    whenModal(&box.guard, [&](QWidget* pModal) {
        QMessageBox* pBox = qobject_cast<QMessageBox*>(pModal);
        if (!pBox)
            return false;
        for (QAbstractButton* pButton : pBox->buttons()) {
            if (pButton->text() == QStringLiteral("是")) {
                pStalls = std::make_unique<StallWatch>();
                clock.start();
                pButton->click();
                return true;
            }
        }
        return false;
    });
    double fToReport = 0;
    ReportSeen seen;
    whenModal(&seen.guard, [&](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("ActionReportDlg"))
            return false;
        fToReport = double(clock.nsecsElapsed()) / 1e9;
        seen.bSeen = true;
        pModal->findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        return true;
    });
    if (!trigger(pWindow, "tbDelFile", strEntry))
        qFatal("no menu entry");
    if (!seen.bSeen)
        qFatal("no report");
    report("action_seconds", fToReport);
    report("action_longest_stall_seconds", pStalls ? pStalls->longestSeconds() : 0.0);
}

// Waits until the window says it compares content and has read something.
void untilComparing(QWidget* pWindow)
{
    QLabel* pStatus = statusLabel(pWindow);
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const QString strText = pStatus->text();
        if (strText.startsWith(QStringLiteral("正在比较文件内容")) &&
            !strText.contains(QStringLiteral("（0%）")))
            return;
    }
    qFatal("the comparison never showed");
}
// Sorting, filtering and the totals on the filled tree: each from the user's input to the
// tree (or the label) showing the result.
void timeReading(QWidget* pWindow, ResultTree pTree)
{
    QHeaderView* pHeader = pTree->header();
    const int x = pHeader->sectionViewportPosition(2) + pHeader->sectionSize(2) / 2;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, QPoint(x, pHeader->height() / 2));
    settle();
    report("sort_by_size", double(clock.nsecsElapsed()) / 1e9);

    // Three letters typed at a person's pace; the time from the last one to the tree filtered.
    QLineEdit* pFilter = widget<QLineEdit>(pWindow, "leFilter");
    ResultOrder* pOrder = pWindow->findChild<ResultOrder*>();
    bool bFiltered = false;
    QObject::connect(pOrder, &ResultOrder::filtered, pWindow, [&bFiltered] { bFiltered = true; });
    pFilter->setFocus();
    StallWatch stalls;
    for (const char* pKey : {"d", "0", "1"}) {
        QTest::keyClicks(pFilter, QString::fromLatin1(pKey));
        QTest::qWait(60);
    }
    bFiltered = false;
    clock.restart();
    while (!bFiltered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    report("filter_three_letters", double(clock.nsecsElapsed()) / 1e9);
    report("filter_longest_stall", stalls.longestSeconds());
    int iShown = 0;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g)
        iShown += pTree->topLevelItem(g)->isHidden() ? 0 : 1;
    report("filter_groups_shown", iShown);
    pFilter->clear();
    bFiltered = false;
    while (!bFiltered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    // The totals after "选择全部": the rule and the label's new count.
    QLabel* pTotals = widget<QStatusBar>(pWindow, "sbBar")->findChild<QLabel*>(QStringLiteral("lbTotals"));
    timeEntry(pWindow, "tbSelFile", QStringLiteral("取消全部"));
    const QString strBefore = pTotals->text();
    clock.restart();
    if (!trigger(pWindow, "tbSelFile", QStringLiteral("选择全部")))
        qFatal("no menu entry");
    while (pTotals->text() == strBefore)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    report("totals_after_select_all", double(clock.nsecsElapsed()) / 1e9);
}
} // namespace

// A camera's picture in size, with detail everywhere, so that it decodes as a photo does.
bool writePhoto(const QString& strPath)
{
    QImage image(5472, 3648, QImage::Format_RGB32);
    quint32 iNoise = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            iNoise = iNoise * 1103515245u + 12345u;
            const int n = int(iNoise >> 27);
            pLine[x] = qRgb((x / 21 + n) & 0xff, (y / 14 + n) & 0xff, ((x + y) / 36 + n) & 0xff);
        }
    }
    return image.save(strPath, "JPEG", 90);
}

int main(int argc, char* argv[])
{
    CMemory::shareArenas(); // as the program does
    QApplication app(argc, argv);
    const QStringList listArgs = app.arguments();
    const QString strMode = listArgs.value(1);
    if (strMode == QLatin1String("photo"))
        return writePhoto(listArgs.value(2)) ? 0 : 1;
    auto* pWindow = new MainWindow;
    pWindow->show();
    settle();
    report("resident_mib_idle", residentMiB());
#if defined(__GLIBC__)
    report("heap_in_use_mib_idle", double(mallinfo2().uordblks) / 1048576.0);
#endif
    ResultTree pTree = tree(pWindow);

    if (strMode == QLatin1String("stop") || strMode == QLatin1String("close")) {
        click(widget<QPushButton>(pWindow, "btStartFind"));
        untilComparing(pWindow);
        QElapsedTimer clock;
        clock.start();
        if (strMode == QLatin1String("stop")) {
            click(widget<QPushButton>(pWindow, "btStopFind"));
            QPushButton* pStart = widget<QPushButton>(pWindow, "btStartFind");
            while (!pStart->isEnabled())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            report("stop_seconds", double(clock.nsecsElapsed()) / 1e9);
        } else {
            pWindow->close();
            delete pWindow; // as main() ends the program once its window is closed
            report("close_seconds", double(clock.nsecsElapsed()) / 1e9);
            return 0;
        }
        delete pWindow;
        return 0;
    }

    double fShown = 0;
    report("search_seconds", timeSearch(pWindow, pTree, &fShown));
    report("groups_shown_seconds", fShown);
    // Once the window is idle: the search's worker goes on its own thread after the tree shows.
    double fResident = residentMiB();
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        const double fNow = residentMiB();
        if (qAbs(fNow - fResident) < 0.1)
            break;
        fResident = fNow;
    }
    report("resident_mib_after_search", residentMiB());
#if defined(__GLIBC__)
    report("heap_in_use_mib_after_search", double(mallinfo2().uordblks) / 1048576.0);
#endif
    int iFiles = 0;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g)
        iFiles += pTree->topLevelItem(g)->childCount();
    report("groups", pTree->topLevelItemCount());
    report("files", iFiles);

    if (strMode == QLatin1String("rules")) {
        const char* pNames[] = {"rule_newest_created", "rule_oldest_created", "rule_newest_written",
                                "rule_oldest_written", "select_all",          "select_none",
                                "rule_folder_order",   "rule_shortest_path",  "rule_shortest_name"};
        const QStringList listEntries = {QStringLiteral("选择最新创建"),
                                         QStringLiteral("选择最旧创建"),
                                         QStringLiteral("选择最新修改"),
                                         QStringLiteral("选择最旧修改"),
                                         QStringLiteral("选择全部"),
                                         QStringLiteral("取消全部"),
                                         QStringLiteral("按目录顺序保留"),
                                         QStringLiteral("保留路径最短的文件"),
                                         QStringLiteral("保留文件名最短的文件")};
        for (int i = 0; i < 9; ++i)
            report(pNames[i], timeEntry(pWindow, "tbSelFile", listEntries[i]));
        report("rule_invert", timeEntry(pWindow, "tbSelFile", QStringLiteral("反向选择")));
        // A click on one group's box, as a user would, after select all.
        timeEntry(pWindow, "tbSelFile", listEntries[4]);
        QElapsedTimer clock;
        clock.start();
        pTree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        settle();
        report("click_group", double(clock.nsecsElapsed()) / 1e9);
        timeReading(pWindow, pTree);
    } else if (strMode.startsWith(QLatin1String("delete")) || strMode == QLatin1String("move")) {
        // The option is remembered: set it as this run asks, whatever an earlier run left.
        const bool bCompare = strMode == QLatin1String("delete-compare");
        if (menuAction(pWindow, "tbDelFile", QStringLiteral("删除前逐字节核对"))->isChecked() != bCompare)
            trigger(pWindow, "tbDelFile", QStringLiteral("删除前逐字节核对"));
        timeEntry(pWindow, "tbSelFile", QStringLiteral("选择最旧修改"));
        report("ticked", tickedFiles(pTree));
        timeAction(pWindow,
                   strMode == QLatin1String("move") ? QStringLiteral("移动到目录")
                                                    : QStringLiteral("直接删除"),
                   listArgs.value(2));
        iFiles = 0;
        for (int g = 0; g < pTree->topLevelItemCount(); ++g)
            iFiles += pTree->topLevelItem(g)->childCount();
        report("files_left", iFiles);
    }
    if (strMode == QLatin1String("preview")) {
        // From the row made current to its picture on screen, and the longest the window did
        // not answer meanwhile.
        if (!widget<QToolButton>(pWindow, "tbDetails")->isChecked())
            click(widget<QToolButton>(pWindow, "tbDetails"));
        auto* pPane = pWindow->findChild<DetailsPane*>();
        bool bShown = false;
        QObject::connect(pPane, &DetailsPane::previewShown, pWindow, [&bShown] { bShown = true; });
        StallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        pTree.view()->setCurrentIndex(pTree->topLevelItem(0)->child(0).index());
        while (!bShown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        report("preview_seconds", double(clock.nsecsElapsed()) / 1e9);
        report("preview_longest_stall_seconds", stalls.longestSeconds());
        report("preview_width", pPane->shownImage().width());
    }
    if (strMode == QLatin1String("hold")) {
        // Anything freed after the search's own trim goes back too.
        QTest::qWait(500);
        CMemory::returnFreed();
        report("resident_mib_after_trim", residentMiB());
#if defined(__GLIBC__)
        const struct mallinfo2 info = mallinfo2();
        report("heap_in_use_mib_after_trim", double(info.uordblks) / 1048576.0);
        report("heap_free_mib_after_trim", double(info.fordblks) / 1048576.0);
        report("heap_mmapped_mib_after_trim", double(info.hblkhd) / 1048576.0);
#endif
        // Time to look at the process from outside (/proc/PID/smaps), when asked for.
        QTest::qWait(qEnvironmentVariableIntValue("TWINSIFT_HOLD_MS"));
        std::exit(0); // what the window holds stays allocated: a heap profiler shows it as leaked
    }
    delete pWindow;
    return 0;
}
