#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AboutDlg.h"
#include "ActionFlow.h"
#include "ActionReportDlg.h"
#include "DetailsPane.h"
#include "ElidedLabel.h"
#include "FileOpener.h"
#include "FolderChoice.h"
#include "FolderList.h"
#include "FolderMode.h"
#include "FolderResultModel.h"
#include "IgnoreList.h"
#include "KeepOrderDlg.h"
#include "Messages.h"
#include "PictureChoice.h"
#include "ResultDelegate.h"
#include "ResultExport.h"
#include "ResultOrder.h"
#include "ResultTotals.h"
#include "SearchOptionsDlg.h"
#include "SearchRun.h"
#include "SelectionRules.h"
#include "actions/CActionJournal.h"
#include "actions/CActionRunner.h"
#include "actions/CUndoRunner.h"
#include "base/CCfg.h"
#include "base/CMemory.h"
#include "base/CPath.h"
#include "base/CSizeText.h"
#include "content/CContentDigest.h"
#include "images/CPictureReader.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "search/FindWorker.h"
#include "store/CLastResult.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMovie>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <unordered_set>

MainWindow::MainWindow(const DataFiles& files, QWidget* parent)
    : QMainWindow(parent), m_files(files), m_state(files.strCfgFile), m_pMovieLabel(nullptr),
      m_pMovie(nullptr), m_pStepLabel(nullptr), ui(new Ui::MainWindow)
{
    CContentDigest::prepare(); // here, not amid the first search's memory
    ui->setupUi(this);
    initCfg();
    initTreeWidget();
    initStatusBar();
    initMenu();
    initPanes();
    m_bCfgLoaded = true;
    offerLastResult();
    if (!m_state.geometry.isEmpty())
        restoreGeometry(m_state.geometry);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_bFitColumns) {
        m_bFitColumns = false;
        // Laid out first, so that the view has its width.
        if (QLayout* pLayout = centralWidget()->layout())
            pLayout->activate();
        fitColumns();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_state.geometry = saveGeometry();
    m_state.header = ui->twDupFile->header()->saveState();
    m_state.groupOrder = m_pOrder->groupOrder();
    m_state.folderSplit = ui->spFolders->saveState();
    m_state.detailsSplit = ui->spDetails->saveState();
    m_state.bDetailsShown = m_pDetails->isVisibleTo(this);
    m_state.save();
    QMainWindow::closeEvent(event);
}

MainWindow::~MainWindow()
{
    delete m_pRun; // stops a search under way; the rows it filled go before the tree
    m_pRun = nullptr;
    delete ui;
}

void MainWindow::on_btStopFind_clicked()
{
    if (!m_pRun->isRunning())
        return;
    m_pRun->requestStop();
    ui->btStopFind->setEnabled(false);
    m_pStepLabel->setText(tr("正在停止查找……"));
}

void MainWindow::initCfg()
{
    m_cfg.load(m_files.strCfgFile);
    const CCfg& cfg = m_cfg;
    m_pFolders = new FolderList({ui->lePath, ui->lwPathList, ui->btSelPath, ui->btAddPath, ui->btDelPath,
                                 ui->btPathUp, ui->btPathDown},
                                m_state, this);
    m_pFolders->load(cfg.listFindPath, cfg.listProtectedPath);
    // The entries' boxes say nothing by themselves: what a tick does, under the list.
    auto* pProtectHint = new QLabel(
        tr("勾选列表中的目录即保护它：其中的文件照常查找和显示，但不会被选中，也不会被移动、复制或删除。"),
        ui->wg1);
    pProtectHint->setObjectName(QStringLiteral("lbProtectHint"));
    pProtectHint->setStyleSheet(QStringLiteral("color: gray"));
    ui->verticalLayout_3->insertWidget(1, pProtectHint);
    connect(m_pFolders, &FolderList::changed, this, &MainWindow::saveWindowCfg);
    connect(m_pFolders, &FolderList::protectionChanged, this, &MainWindow::applyProtection);
    auto state = [](bool bFlag) { return bFlag ? Qt::Checked : Qt::Unchecked; };
    ui->cbFileSizeIsSame->setCheckState(state(cfg.bFileSizeIsSame));
    ui->cbFileTypeIsSame->setCheckState(state(cfg.bFileTypeIsSame));
    ui->cbFileNameIsSame->setCheckState(state(cfg.bFileNameIsSame));
    ui->cbCreationTimeIsSame->setCheckState(state(cfg.bCreationTimeIsSame));
    ui->cbLastWriteTimeIsSame->setCheckState(state(cfg.bLastWriteTimeIsSame));
    // Content last: ticking it ticks and disables the size box.
    ui->cbFullContentIsSame->setCheckState(state(cfg.bFullContentIsSame));
    // The search options: a button below the criteria, and what is set in a line beside it.
    m_pOptionsButton = new QPushButton(tr("查找选项"), this);
    m_pOptionsButton->setObjectName(QStringLiteral("btSearchOptions"));
    m_pOptionsButton->setMinimumHeight(28);
    // The summary on one line, cut short with its whole text in the tooltip: a longer one never
    // moves the buttons nor narrows the folder list.
    m_pOptionsLabel = new ElidedLabel(this);
    m_pOptionsLabel->setObjectName(QStringLiteral("lbSearchOptions"));
    m_pOptionsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->glCriteria->addWidget(m_pOptionsButton, 3, 0);
    ui->glCriteria->addWidget(m_pOptionsLabel, 3, 1);
    // The folder search: a choice in the row below, its results beside the file tree.
    m_pFolderMode = new FolderMode(ui->glCriteria, 4, ui->spDetails, ui->twDupFile, this);
    m_pFolderMode->choice().load(cfg);
    connect(&m_pFolderMode->choice(), &FolderChoice::changed, this, [this] {
        updateCriteria();
        saveWindowCfg();
    });
    // The picture search: a choice in the row below that, its groups in the file tree.
    m_pPictureChoice =
        new PictureChoice(ui->glCriteria, 5, findChild<QCheckBox*>(QStringLiteral("cbFindFolders")), this);
    m_pPictureChoice->load(cfg);
    updateCriteria();
    connect(m_pPictureChoice, &PictureChoice::changed, this, [this] {
        updateCriteria();
        saveWindowCfg();
    });
    ui->glCriteria->setRowStretch(7, 1);
    m_pOptionsLabel->setText(SearchOptionsDlg::summary(cfg));
    connect(m_pOptionsButton, &QPushButton::clicked, this, &MainWindow::editSearchOptions);
    // Each change of the criteria is saved: a window closed without a search keeps them.
    for (QCheckBox* pBox : criteriaBoxes())
        connect(pBox, &QCheckBox::toggled, this, &MainWindow::saveWindowCfg);
}

void MainWindow::applyProtection()
{
    const CProtectedFolders& folders = m_pFolders->protection();
    m_pRun->setProtected(folders);
    m_pFolderMode->setProtected(folders);
    ResultModel::Hold hold(m_pModel);
    for (int g = 0; g < m_pModel->groupCount(); ++g) {
        ResultGroup& group = m_pModel->group(g);
        for (ResultFile& file : group.files) {
            file.bProtected = folders.coversAny(group.namesOf(file));
            if (file.bProtected)
                file.eCheck = Qt::Unchecked;
        }
        group.updateCheck();
    }
}

void MainWindow::initTreeWidget()
{
    m_pModel = new ResultModel(this);
    ui->twDupFile->setModel(m_pModel);
    // Two folders that differ at their end ("myapp", "myapp-copy") still read apart.
    ui->twDupFile->setItemDelegate(new ResultDelegate(ui->twDupFile));
    // What to do first, in the empty result area until the first search begins.
    m_pEmptyHint = new QLabel(tr("添加要查找的目录，然后点击“开始查找”。"), ui->twDupFile->viewport());
    m_pEmptyHint->setObjectName(QStringLiteral("lbEmptyHint"));
    m_pEmptyHint->setStyleSheet(QStringLiteral("color: gray"));
    (new QVBoxLayout(ui->twDupFile->viewport()))->addWidget(m_pEmptyHint, 0, Qt::AlignCenter);
    m_pRun = new SearchRun(m_pModel, this);
    m_pRun->setProtected(m_pFolders->protection());
    m_pRun->setIgnored(IgnoreList(m_cfg.listIgnoredGroups));
    connect(m_pRun, &SearchRun::begun, this, [this] {
        m_pEmptyHint->hide();
        m_pShowLast->hide();
        ui->btStartFind->setEnabled(false);
        m_pMovie->start();
    });
    connect(m_pRun, &SearchRun::folderGroup, m_pFolderMode, &FolderMode::addGroup);
    connect(m_pRun, &SearchRun::stepInfo, this,
            [this](const QString& strText) { m_pStepLabel->setText(strText); });
    connect(m_pRun, &SearchRun::progress, this,
            [this](const QString& strText) { m_pStepLabel->setText(strText); });
    connect(m_pRun, &SearchRun::ended, this, [this] {
        showGroups();
        sayIgnored();
        ui->btStopFind->setEnabled(false);
        ui->btStartFind->setEnabled(true);
        m_pMovie->stop();
    });
    ui->twDupFile->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->twDupFile, &QWidget::customContextMenuRequested, this, &MainWindow::showRowMenu);
    ui->twDupFile->installEventFilter(this);
    // Enter and a double click open a file row's file, as "打开文件" does.
    connect(ui->twDupFile, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (ResultModel::fileOf(index))
            openSelectedFile(false);
    });
    m_pOrder = new ResultOrder(ui->twDupFile, m_pModel, ui->cbGroupOrder, ui->leFilter, this);
    m_pOrder->setGroupOrder(m_state.groupOrder);
    // Columns are fitted to the view when it first shows, unless the last run left widths.
    m_bFitColumns = m_state.header.isEmpty() || !m_pOrder->restoreHeader(m_state.header);
    // The pictures' sizes show for the picture search alone (each search sets it again).
    ui->twDupFile->setColumnHidden(ResultModel::ResolutionColumn, true);
    connect(m_pOrder, &ResultOrder::orderChanged, this, [this] {
        m_state.groupOrder = m_pOrder->groupOrder();
        m_state.header = ui->twDupFile->header()->saveState();
        m_state.save();
    });
}

void MainWindow::fitColumns()
{
    // The name, size and times in view at the window's first size; the folder takes what is
    // left, the digest lies beyond the right edge.
    QTreeView* pTree = ui->twDupFile;
    const QFontMetrics metrics(pTree->font());
    const int iTime = metrics.horizontalAdvance(QStringLiteral("2026-12-16 12:34:56")) + 16;
    const int iSize = metrics.horizontalAdvance(QStringLiteral("1023.9 MB")) + 16;
    const int iType = metrics.horizontalAdvance(QStringLiteral("jpeg")) + 24;
    const int iName = metrics.horizontalAdvance(QStringLiteral("IMG_20261216_1234.jpeg")) + 16;
    const int iView = pTree->viewport()->width();
    const int iFolder = qMax(200, iView - iName - iSize - iType - 2 * iTime);
    const int widths[] = {iFolder, iName, iSize, iType, iTime, iTime, 250};
    for (int i = 0; i < 7; ++i)
        pTree->setColumnWidth(i, widths[i]);
}

void MainWindow::initStatusBar()
{
    m_pMovieLabel = new QLabel(this);
    m_pMovieLabel->setFrameStyle(0);
    m_pStepLabel = new ElidedLabel(this);
    m_pStepLabel->setObjectName(QStringLiteral("lbStep"));
    m_pStepLabel->setFrameStyle(0);
    ui->sbBar->addWidget(m_pMovieLabel, 0);
    // The step line gives way to the totals where both do not fit.
    m_pStepLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->sbBar->addWidget(m_pStepLabel, 1);
    m_pCfgErrorLabel = new QLabel(this);
    m_pCfgErrorLabel->setObjectName(QStringLiteral("lbCfgError"));
    m_pCfgErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    m_pCfgErrorLabel->hide();
    ui->sbBar->addPermanentWidget(m_pCfgErrorLabel, 0);
    m_pTotals = new ResultTotals(m_pModel, new QLabel(this), this);
    ui->sbBar->addPermanentWidget(m_pTotals->label(), 0);
    m_pFolderMode->addTotals(ui->sbBar, m_pTotals->label());

    m_pMovie = new QMovie(QStringLiteral(":/pic/load.gif"), QByteArray(), this);
    m_pMovieLabel->setMovie(m_pMovie);
    // Start and stop at once: a still frame while no search runs.
    m_pMovie->start();
    m_pMovie->stop();
    m_pStepLabel->setText(tr("Kelvra重复文件查找"));
}

void MainWindow::initMenu()
{
    // Menu entries are plain actions connected by hand (their handlers are not auto-connected slots).
    struct Entry
    {
        QString strCaption;
        void (MainWindow::*pHandler)();
    };
    // An entry without a handler is a separator between kinds of entries.
    auto build = [this](QToolButton* pButton, const QList<Entry>& entries) {
        QMenu* pMenu = new QMenu(this);
        for (const Entry& entry : entries) {
            if (!entry.pHandler) {
                pMenu->addSeparator();
                continue;
            }
            QAction* pAction = pMenu->addAction(entry.strCaption);
            connect(pAction, &QAction::triggered, this, entry.pHandler);
        }
        pButton->setMenu(pMenu);
    };
    const Entry separator{QString(), nullptr};
    build(ui->tbSelFile, {{tr("选择最新创建"), &MainWindow::on_muSelNewCreateFile_clicked},
                          {tr("选择最旧创建"), &MainWindow::on_muSelOldCreateFile_clicked},
                          {tr("选择最新修改"), &MainWindow::on_muSelNewWriteFile_clicked},
                          {tr("选择最旧修改"), &MainWindow::on_muSelOldWriteFile_clicked},
                          separator,
                          {tr("选择全部"), &MainWindow::on_muSelAllFile_clicked},
                          {tr("取消全部"), &MainWindow::on_muSelNoneFile_clicked},
                          separator,
                          {tr("按目录顺序保留"), &MainWindow::on_muKeepByFolderOrder_clicked},
                          {tr("按条件排序保留…"), &MainWindow::on_muKeepByCriteria_clicked},
                          {tr("保留路径最短的文件"), &MainWindow::on_muKeepShortestPath_clicked},
                          {tr("保留文件名最短的文件"), &MainWindow::on_muKeepShortestName_clicked},
                          {tr("保留分辨率最高的图片"), &MainWindow::on_muKeepLargestPicture_clicked},
                          separator,
                          {tr("保留指定目录中的文件…"), &MainWindow::on_muKeepInFolder_clicked},
                          {tr("选择指定目录中的文件…"), &MainWindow::on_muSelInFolder_clicked},
                          separator,
                          {tr("反向选择"), &MainWindow::on_muInvertSel_clicked}});
    // Ticking all and none from anywhere in the window (the menu shows the keys).
    for (QAction* pAction : ui->tbSelFile->menu()->actions()) {
        if (pAction->text() == tr("选择全部"))
            pAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        else if (pAction->text() == tr("取消全部"))
            pAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        else
            continue;
        addAction(pAction);
    }
    ui->tbSelFile->setToolTip(tr("按时间选择时，时间相同的文件按列表顺序保留一个。"
                                 "要指定保留哪一份，请用“按目录顺序保留”（目录列表中靠前的目录优先，"
                                 "可用“上移”“下移”调整），或在目录列表中勾选要保护的目录。"));
    build(ui->tbDelFile, {{tr("移动到目录"), &MainWindow::on_muMoveSelToPath_clicked},
                          {tr("复制到目录"), &MainWindow::on_muCopySelToPath_clicked},
                          {tr("移到回收站"), &MainWindow::on_muMoveSelToRecycle_clicked},
                          {tr("直接删除"), &MainWindow::on_muDelSelFile_clicked},
                          {tr("替换为硬链接"), &MainWindow::on_muLinkSelFile_clicked},
                          {tr("替换为共享副本"), &MainWindow::on_muShareSelFile_clicked}});
    // Two choices of how the actions go, remembered in the settings.
    const CCfg& cfg = m_cfg;
    QMenu* pActions = ui->tbDelFile->menu();
    pActions->setToolTipsVisible(true);
    const QList<QAction*> listActions = pActions->actions();
    // Delete asks to move the ticked files to the trash, while the results have the focus.
    listActions.at(2)->setShortcut(QKeySequence::Delete);
    listActions.at(2)->setShortcutContext(Qt::WidgetShortcut);
    ui->twDupFile->addAction(listActions.at(2));
    listActions.at(4)->setToolTip(tr("选中的文件成为本组保留文件的硬链接：名字都在，数据只存一份。"));
    listActions.at(5)->setToolTip(
        tr("选中的文件与本组保留的文件共用数据块（btrfs、XFS 等），由内核逐字节比较确认。"));
    pActions->addSeparator();
    QAction* pUndo = pActions->addAction(tr("撤销上次处理"));
    pUndo->setObjectName(QStringLiteral("muUndoLast"));
    pUndo->setToolTip(tr("把最近一次“移到回收站”或“移动到目录”的文件放回原处。"
                         "最多保留最近 %1 次处理的记录，可以依次撤销。")
                          .arg(CActionJournal::kKept));
    connect(pUndo, &QAction::triggered, this, &MainWindow::on_muUndoLast_clicked);
    connect(pActions, &QMenu::aboutToShow, pUndo,
            [pUndo] { pUndo->setEnabled(!CActionJournal::list().isEmpty()); });
    pActions->addSeparator();
    m_pKeepStructure = pActions->addAction(tr("移动和复制时保留目录结构"));
    m_pRemoveEmptied = pActions->addAction(tr("处理后删除变空的目录"));
    m_pCompareBytes = pActions->addAction(tr("删除前逐字节核对"));
    m_pCompareBytes->setObjectName(QStringLiteral("muCompareBytes"));
    m_pCompareBytes->setToolTip(tr("“直接删除”前把每个文件与本组保留的文件逐字节比较，内容不同的不删除。"
                                   "不选时，只核对本次查找没有读过内容的文件（来自摘要缓存或上次的结果），"
                                   "以及查找前不久刚被写过的文件。"));
    for (QAction* pAction : {m_pKeepStructure, m_pRemoveEmptied, m_pCompareBytes}) {
        pAction->setCheckable(true);
        connect(pAction, &QAction::toggled, this, &MainWindow::saveWindowCfg);
    }
    {
        const QSignalBlocker blockKeep(m_pKeepStructure);
        const QSignalBlocker blockRemove(m_pRemoveEmptied);
        const QSignalBlocker blockCompare(m_pCompareBytes);
        m_pKeepStructure->setChecked(cfg.bKeepStructure);
        m_pRemoveEmptied->setChecked(cfg.bRemoveEmptied);
        m_pCompareBytes->setChecked(cfg.bCompareBeforeDelete);
    }
    build(ui->tbExportResult, {{tr("导出已选"), &MainWindow::on_muExportChecked_clicked},
                               {tr("导出未选"), &MainWindow::on_muExportUnchecked_clicked},
                               {tr("导出全部"), &MainWindow::on_muExportAll_clicked}});
    // A plain button: one thing to open.
    connect(ui->tbAbout, &QToolButton::clicked, this, &MainWindow::on_muAbout_clicked);
}

void MainWindow::initPanes()
{
    // The results take the room the folder list does not need; the split is the user's after.
    ui->spFolders->setStretchFactor(0, 0);
    ui->spFolders->setStretchFactor(1, 1);
    m_pDetails = new DetailsPane(ui->spDetails);
    ui->spDetails->addWidget(m_pDetails);
    ui->spDetails->setStretchFactor(0, 3);
    ui->spDetails->setStretchFactor(1, 1);
    // At first, the folders and criteria as small as they can be and the results the rest.
    if (m_state.folderSplit.isEmpty() || !ui->spFolders->restoreState(m_state.folderSplit))
        ui->spFolders->setSizes({ui->wg1->minimumSizeHint().height(), 1 << 20});
    if (!m_state.detailsSplit.isEmpty())
        ui->spDetails->restoreState(m_state.detailsSplit);
    m_pDetails->setVisible(m_state.bDetailsShown);
    // A button and F3 from anywhere in the window.
    auto* pShow = new QAction(tr("详细信息"), this);
    pShow->setCheckable(true);
    pShow->setChecked(m_state.bDetailsShown);
    pShow->setShortcut(QKeySequence(Qt::Key_F3));
    pShow->setToolTip(tr("显示或隐藏当前文件的详细信息和预览（F3）"));
    addAction(pShow);
    auto* pToggle = new QToolButton(this);
    pToggle->setObjectName(QStringLiteral("tbDetails"));
    pToggle->setDefaultAction(pShow);
    pToggle->setMinimumHeight(ui->tbExplorerFile->minimumHeight());
    ui->hbl3->insertWidget(ui->hbl3->indexOf(ui->tbExplorerFile) + 1, pToggle);
    connect(pShow, &QAction::toggled, this, [this](bool bShown) {
        m_pDetails->setVisible(bShown);
        showCurrentDetails();
    });
    connect(ui->twDupFile->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::showCurrentDetails);
    // Rows that go (an action, a new search) take the pane's row with them.
    connect(m_pModel, &QAbstractItemModel::modelReset, this, &MainWindow::showCurrentDetails);
    connect(m_pModel, &QAbstractItemModel::layoutChanged, this, &MainWindow::showCurrentDetails);
}

void MainWindow::showCurrentDetails()
{
    if (!m_pDetails->isVisibleTo(this))
        return;
    const QModelIndex current = ui->twDupFile->currentIndex();
    ResultGroup* pGroup = m_pModel->groupOf(current);
    if (!pGroup) {
        m_pDetails->showRow(nullptr, nullptr);
        return;
    }
    const ResultFile* pFile = current.internalPointer() ? &pGroup->files[size_t(current.row())] : nullptr;
    m_pDetails->showRow(pGroup, pFile, m_pModel->title(*pGroup));
}

void MainWindow::showInfo(const QString& strText)
{
    Messages::inform(this, strText);
}

// ---- Folder list and criteria ----

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> listUrls = event->mimeData()->urls();
    for (const QUrl& url : listUrls) {
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            continue;
        const QString strPath = url.toLocalFile();
        if (!QFileInfo(strPath).isDir())
            continue;
        m_pFolders->addDropped(strPath);
        break; // only the first dropped folder is taken
    }
}

void MainWindow::on_cbFullContentIsSame_stateChanged(int)
{
    updateCriteria();
}

QList<QCheckBox*> MainWindow::criteriaBoxes() const
{
    return {ui->cbFullContentIsSame, ui->cbFileSizeIsSame,     ui->cbFileTypeIsSame,
            ui->cbFileNameIsSame,    ui->cbCreationTimeIsSame, ui->cbLastWriteTimeIsSame};
}

void MainWindow::updateCriteria()
{
    // A folder or a picture search compares by a rule of its own: the criteria say nothing
    // meanwhile, their ticks kept for the file search.
    const bool bOwnRule =
        (m_pFolderMode && m_pFolderMode->choice().isOn()) || (m_pPictureChoice && m_pPictureChoice->isOn());
    for (QCheckBox* pBox : criteriaBoxes())
        pBox->setEnabled(!bOwnRule);
    // Same content implies the same size.
    if (!bOwnRule && ui->cbFullContentIsSame->isChecked()) {
        ui->cbFileSizeIsSame->setCheckState(Qt::Checked);
        ui->cbFileSizeIsSame->setEnabled(false);
    }
}

void MainWindow::on_btStartFind_clicked()
{
    if (m_pFolders->isEmpty()) {
        showInfo(tr("请先添加要查找的目录"));
        return;
    }

    CCfg cfg = windowCfg();
    // The window searches by what it shows; criteria it has no box for are off.
    cfg.bLastAccessTimeIsSame = false;
    cfg.bPartContentIsSame = false;
    // Written before the criteria check, so a refused start still keeps the list.
    saveCfg(cfg);

    if (!cfg.isFolderSearch() && !cfg.bFindSimilarPictures &&
        !(cfg.bFileTypeIsSame || cfg.bFileNameIsSame || cfg.bFileSizeIsSame || cfg.bCreationTimeIsSame ||
          cfg.bLastWriteTimeIsSame || cfg.bFullContentIsSame)) {
        showInfo(tr("请至少选择一个比较的条件"));
        return;
    }

    ui->btStartFind->setEnabled(false);
    ui->btStopFind->setEnabled(true);
    // Qt's image plugins are loaded on the window's own thread, before a search's threads
    // decode pictures side by side (and the details pane's thread shows them).
    if (cfg.bFindSimilarPictures)
        CPictureReader::available();
    m_pFolderMode->begin(cfg.isFolderSearch());
    // The pictures' sizes where the rows are pictures.
    ui->twDupFile->setColumnHidden(ResultModel::ResolutionColumn, !cfg.bFindSimilarPictures);
    m_pRun->start(cfg, m_files.strStoreFile);
}

CCfg MainWindow::windowCfg() const
{
    CCfg cfg = m_cfg; // what the window has no control for stays as it was read
    cfg.bFileTypeIsSame = ui->cbFileTypeIsSame->checkState() == Qt::Checked;
    cfg.bFileNameIsSame = ui->cbFileNameIsSame->checkState() == Qt::Checked;
    cfg.bFileSizeIsSame = ui->cbFileSizeIsSame->checkState() == Qt::Checked;
    cfg.bCreationTimeIsSame = ui->cbCreationTimeIsSame->checkState() == Qt::Checked;
    cfg.bLastWriteTimeIsSame = ui->cbLastWriteTimeIsSame->checkState() == Qt::Checked;
    cfg.bFullContentIsSame = ui->cbFullContentIsSame->checkState() == Qt::Checked;
    cfg.listFindPath = m_pFolders->paths();
    cfg.listProtectedPath = m_pFolders->protectedPaths();
    cfg.bKeepStructure = m_pKeepStructure && m_pKeepStructure->isChecked();
    cfg.bRemoveEmptied = m_pRemoveEmptied && m_pRemoveEmptied->isChecked();
    cfg.bCompareBeforeDelete = m_pCompareBytes && m_pCompareBytes->isChecked();
    if (m_pFolderMode)
        m_pFolderMode->choice().apply(cfg);
    if (m_pPictureChoice)
        m_pPictureChoice->apply(cfg);
    if (cfg.bFindSimilarPictures) {
        // One search at a time: the picture search's choice excludes the folder search's.
        cfg.bFindFolderCopies = cfg.bFindKeptFolders = false;
    }
    return cfg;
}

void MainWindow::editSearchOptions()
{
    CCfg cfg = windowCfg();
    SearchOptionsDlg dlg(cfg, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    dlg.apply(cfg);
    saveCfg(cfg);
    m_pRun->setIgnored(IgnoreList(cfg.listIgnoredGroups));
    m_pOptionsLabel->setText(SearchOptionsDlg::summary(cfg));
}

void MainWindow::saveWindowCfg()
{
    if (m_bCfgLoaded)
        saveCfg(windowCfg());
}

void MainWindow::saveCfg(const CCfg& cfg)
{
    m_cfg = cfg;
    QString strError;
    if (cfg.save(m_files.strCfgFile, &strError) == 0) {
        // With the window's own group, so that the next start reads the file as this
        // window's, not as one of the older form.
        m_state.save();
        m_pCfgErrorLabel->hide();
        return;
    }
    const QString strFile = QFileInfo(m_files.strCfgFile).absoluteFilePath();
    m_pCfgErrorLabel->setText(tr("设置未保存：无法写入 %1").arg(QDir::toNativeSeparators(strFile)));
    m_pCfgErrorLabel->setToolTip(strError);
    m_pCfgErrorLabel->show();
    if (m_bCfgErrorShown)
        return;
    m_bCfgErrorShown = true;
    // The search still runs with what is on screen, but the next start would not know it.
    showInfo(tr("无法保存设置文件 %1：%2\n\n本次查找照常进行，但目录列表和查找条件不会保存，"
                "下次启动和 twinsift-search 仍会使用旧的设置。")
                 .arg(QDir::toNativeSeparators(strFile), strError));
}

// ---- Result tree ----

void MainWindow::clearTree()
{
    m_pRun->clear();
}

void MainWindow::showGroups()
{
    // Sorted and filtered before the rows are expanded: the view lays them out once. The
    // columns keep the widths they have: a search does not undo what the user set.
    m_pOrder->sortNow();
    m_pOrder->filterNow();
    ui->twDupFile->expandAll();
}

void MainWindow::offerLastResult()
{
    m_pShowLast = new QPushButton(tr("显示上次的结果"), this);
    m_pShowLast->setObjectName(QStringLiteral("btShowLast"));
    m_pShowLast->hide();
    ui->sbBar->addWidget(m_pShowLast, 0);
    connect(m_pShowLast, &QPushButton::clicked, this, &MainWindow::showLastResult);
    bool bCanShow = false;
    const QString strOffer = SearchRun::lastResultOffer(m_files.strStoreFile, m_pFolders->paths(),
                                                        m_cfg.bShowNamesOfOneFile, &bCanShow);
    if (!strOffer.isEmpty())
        m_pStepLabel->setText(strOffer);
    m_pShowLast->setVisible(bCanShow);
}

void MainWindow::showLastResult()
{
    m_pShowLast->hide();
    QString strText;
    if (m_pRun->showLastResult(m_files.strStoreFile, m_pFolders->paths(), m_cfg.bShowNamesOfOneFile,
                               &strText)) {
        m_pEmptyHint->hide();
        showGroups();
    }
    if (!strText.isEmpty())
        m_pStepLabel->setText(strText);
    sayIgnored();
}

// ---- Selection rules ----

void MainWindow::selectByTime(bool bNewest, qint64 CFileInfo::*pTime)
{
    ResultModel::Hold hold(m_pModel);
    int iTies = 0;
    const SelectionRules::Ticks ticks = SelectionRules::tickByTime(*m_pModel, pTime, bNewest, &iTies);
    showTicks(ticks.iFiles, ticks.iGroups,
              iTies == 0 ? QString()
                         : tr("其中 %1 组的时间相同，按列表顺序保留了一个文件；要指定保留哪一份，"
                              "请用“按目录顺序保留”或保护目录。")
                               .arg(iTies));
}

void MainWindow::setAllChecked(bool bChecked)
{
    if (m_pFolderMode->isShowing()) {
        m_pFolderMode->model().setAllChecked(bChecked);
        return;
    }
    // Said like every other rule: the status line never keeps the ticks of before.
    runRule([this, bChecked] { return SelectionRules::setAll(*m_pModel, bChecked); });
}

void MainWindow::on_muSelNewCreateFile_clicked()
{
    selectByTime(true, &CFileInfo::iCreationTime);
}

void MainWindow::on_muSelOldCreateFile_clicked()
{
    selectByTime(false, &CFileInfo::iCreationTime);
}

void MainWindow::on_muSelNewWriteFile_clicked()
{
    selectByTime(true, &CFileInfo::iLastWriteTime);
}

void MainWindow::on_muSelOldWriteFile_clicked()
{
    selectByTime(false, &CFileInfo::iLastWriteTime);
}

void MainWindow::on_muSelAllFile_clicked()
{
    setAllChecked(true);
}

void MainWindow::on_muSelNoneFile_clicked()
{
    setAllChecked(false);
}

void MainWindow::showTicks(int iFiles, int iGroups, const QString& strMore)
{
    m_pStepLabel->setText(tr("已选中 %1 个文件，在 %2 组中。").arg(iFiles).arg(iGroups) + strMore);
}

void MainWindow::on_muKeepByFolderOrder_clicked()
{
    // The first listed folder that holds a file ranks it; in one folder the shortest path wins,
    // then the earlier row.
    const QList<CProtectedFolders> listFolders = m_pFolders->eachFolder();
    runRule([&] {
        return SelectionRules::keepBest(*m_pModel, [&listFolders](const CFileInfo& a, const CFileInfo& b) {
            const int iA = SelectionRules::folderRank(listFolders, a);
            const int iB = SelectionRules::folderRank(listFolders, b);
            if (iA != iB)
                return iA < iB;
            return a.fullPath().size() < b.fullPath().size();
        });
    });
}

void MainWindow::on_muKeepLargestPicture_clicked()
{
    if (!m_pRun->pictureResults()) {
        showInfo(tr("“保留分辨率最高的图片”用于查找相似图片的结果。"));
        return;
    }
    runRule([this] { return SelectionRules::keepLargestPicture(*m_pModel); });
}

void MainWindow::on_muKeepByCriteria_clicked()
{
    KeepOrderDlg dlg(KeepOrder(m_state.listKeepOrder), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const KeepOrder order = dlg.order();
    m_state.listKeepOrder = order.text();
    m_state.save();
    const SelectionRules::Better better = order.better(m_pFolders->eachFolder());
    runRule([&] { return SelectionRules::keepBest(*m_pModel, better); });
}

void MainWindow::runRule(const std::function<SelectionRules::Ticks()>& rule)
{
    if (m_pFolderMode->isShowing()) {
        showInfo(tr("目录的查找结果请逐个勾选目录，或用“选择全部”“取消全部”。"));
        return;
    }
    ResultModel::Hold hold(m_pModel);
    const SelectionRules::Ticks ticks = rule();
    showTicks(ticks.iFiles, ticks.iGroups);
}

void MainWindow::on_muKeepShortestPath_clicked()
{
    runRule([this] {
        return SelectionRules::keepBest(*m_pModel, [](const CFileInfo& a, const CFileInfo& b) {
            return a.fullPath().size() < b.fullPath().size();
        });
    });
}

void MainWindow::on_muKeepShortestName_clicked()
{
    runRule([this] {
        return SelectionRules::keepBest(*m_pModel, [](const CFileInfo& a, const CFileInfo& b) {
            return a.strFileName.size() < b.strFileName.size();
        });
    });
}

void MainWindow::on_muInvertSel_clicked()
{
    runRule([this] { return SelectionRules::invert(*m_pModel); });
}

void MainWindow::on_muKeepInFolder_clicked()
{
    const QString strFolder = chooseFolder(WindowState::RuleFolder, tr("请选择要保留其中文件的目录"));
    if (!strFolder.isEmpty())
        runFolderRule(strFolder, true);
}

void MainWindow::on_muSelInFolder_clicked()
{
    const QString strFolder = chooseFolder(WindowState::RuleFolder, tr("请选择要选中其中文件的目录"));
    if (!strFolder.isEmpty())
        runFolderRule(strFolder, false);
}

void MainWindow::runFolderRule(const QString& strFolder, bool bKeep)
{
    const CProtectedFolders folder({strFolder});
    const SelectionRules::Where under = [&folder](const CFileInfo& record) { return folder.covers(record); };
    runRule([&] {
        return bKeep ? SelectionRules::keepWhere(*m_pModel, under)
                     : SelectionRules::tickWhere(*m_pModel, under, true);
    });
}

void MainWindow::protectFolder(const QString& strFolder)
{
    m_pFolders->protect(strFolder);
}

void MainWindow::setGroupTicks(ResultGroup& group, const std::function<bool(int)>& ticked)
{
    runRule([&] { return SelectionRules::setGroup(*m_pModel, group, ticked); });
}

bool MainWindow::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // A menu asked for by the keyboard comes where the widget's middle is, not at a row: it is
    // the current row's.
    if (pWatched == ui->twDupFile && pEvent->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(pEvent)->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = ui->twDupFile->currentIndex();
        if (current.isValid())
            showRowMenu(ui->twDupFile->visualRect(current).center());
        return true;
    }
    // Space ticks or unticks the selected rows (the current one without a selection), whichever
    // column the cursor is in; a protected file refuses the tick as it does a click.
    if (pWatched == ui->twDupFile && pEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(pEvent)->modifiers() == Qt::NoModifier) {
        toggleRowTicks();
        return true;
    }
    return QMainWindow::eventFilter(pWatched, pEvent);
}

void MainWindow::toggleRowTicks()
{
    QTreeView* pTree = ui->twDupFile;
    QModelIndexList listRows = pTree->selectionModel()->selectedRows(ResultModel::PathColumn);
    if (listRows.isEmpty() && pTree->currentIndex().isValid())
        listRows.append(pTree->currentIndex().siblingAtColumn(ResultModel::PathColumn));
    if (listRows.isEmpty())
        return;
    // One state for all, from the first: ticked rows are unticked, the others ticked.
    const bool bTick = listRows.first().data(Qt::CheckStateRole).toInt() != Qt::Checked;
    runRule([&] {
        for (const QModelIndex& row : std::as_const(listRows))
            m_pModel->setData(row, bTick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        return SelectionRules::count(*m_pModel);
    });
}

void MainWindow::showRowMenu(const QPoint& pos)
{
    QTreeView* pTree = ui->twDupFile;
    const QModelIndex index = pTree->indexAt(pos);
    ResultGroup* pGroup = m_pModel->groupOf(index);
    if (!pGroup)
        return;
    pTree->setCurrentIndex(index.siblingAtColumn(0));
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("muRow"));
    const CFileInfo* pFileInfo = ResultModel::fileOf(index);
    if (!pFileInfo) {
        // A group row.
        menu.addAction(tr("选择本组除第一个外的文件"), this,
                       [this, pGroup] { setGroupTicks(*pGroup, [](int c) { return c > 0; }); });
        menu.addAction(tr("取消本组"), this,
                       [this, pGroup] { setGroupTicks(*pGroup, [](int) { return false; }); });
        menu.addSeparator();
        menu.addAction(tr("忽略此组"), this, [this, pGroup] { ignoreGroup(*pGroup); });
    } else {
        const QString strFolder = pFileInfo->strFilePath;
        auto inFolder = [strFolder](const CFileInfo& record) { return record.strFilePath == strFolder; };
        // The listed folder the file was found under, offered too where it lies above.
        const QList<CProtectedFolders> listListed = m_pFolders->eachFolder();
        const int iListed = SelectionRules::folderRank(listListed, *pFileInfo);
        const QString strListed =
            iListed < listListed.size() ? listListed.at(iListed).folders().value(0) : QString();
        const bool bAbove = !strListed.isEmpty() && strListed != strFolder;
        auto underListed = [strListed](const CFileInfo& record) {
            return CProtectedFolders({strListed}).covers(record);
        };
        // Each entry names the folder it acts on; the whole path is its tooltip.
        menu.setToolTipsVisible(true);
        auto add = [&menu, this](const QString& strText, const QString& strPath, auto handler) {
            QAction* pAction = menu.addAction(strText, this, handler);
            pAction->setToolTip(QDir::toNativeSeparators(strPath));
        };
        const QString strName = folderName(strFolder);
        const QString strListedName = folderName(strListed);
        menu.addAction(tr("打开文件"), this, [this] { openSelectedFile(false); });
        menu.addAction(tr("打开文件目录"), this, [this] { openSelectedFile(true); });
        menu.addSeparator();
        menu.addAction(tr("只保留这一个"), this, [this, pGroup, pFileInfo] {
            setGroupTicks(*pGroup, [pGroup, pFileInfo](int c) {
                return pGroup->files[size_t(c)].pFileInfo != pFileInfo;
            });
        });
        add(tr("选择此目录中的所有文件（%1）").arg(strName), strFolder, [this, inFolder] {
            runRule([&] { return SelectionRules::tickWhere(*m_pModel, inFolder, true); });
        });
        if (bAbove) {
            add(tr("选择查找目录“%1”中的所有文件").arg(strListedName), strListed, [this, underListed] {
                runRule([&] { return SelectionRules::tickWhere(*m_pModel, underListed, true); });
            });
        }
        add(tr("取消此目录中的所有文件（%1）").arg(strName), strFolder, [this, inFolder] {
            runRule([&] { return SelectionRules::tickWhere(*m_pModel, inFolder, false); });
        });
        if (bAbove) {
            add(tr("取消查找目录“%1”中的所有文件").arg(strListedName), strListed, [this, underListed] {
                runRule([&] { return SelectionRules::tickWhere(*m_pModel, underListed, false); });
            });
        }
        menu.addSeparator();
        add(tr("将此目录设为保护（%1）").arg(strName), strFolder,
            [this, strFolder] { protectFolder(strFolder); });
        if (bAbove)
            add(tr("将查找目录“%1”设为保护").arg(strListedName), strListed,
                [this, strListed] { protectFolder(strListed); });
    }
    menu.exec(pTree->viewport()->mapToGlobal(pos));
}

QString MainWindow::folderName(const QString& strFolder)
{
    // The last name of the path, as short as a menu wants it; the root as itself.
    const QString strName = QFileInfo(strFolder).fileName();
    const QString strShown = strName.isEmpty() ? QDir::toNativeSeparators(strFolder) : strName;
    return strShown.size() > 40 ? strShown.left(19) + QChar(0x2026) + strShown.right(20) : strShown;
}

void MainWindow::ignoreGroup(ResultGroup& group)
{
    const QString strEntry = IgnoreList::entryOf(group);
    if (strEntry.isEmpty())
        return;
    m_cfg.listIgnoredGroups.append(strEntry);
    saveCfg(windowCfg());
    m_pRun->setIgnored(IgnoreList(m_cfg.listIgnoredGroups));
    // Out of the rows at once, in one change for the view.
    std::unordered_set<const CFileInfo*> setGone;
    for (const ResultFile& file : group.files) {
        for (const CFileInfo* pName : group.namesOf(file))
            setGone.insert(pName); // every name: a row whose own went would go on under another
    }
    m_pModel->removeFiles([&setGone](const CFileInfo* pFileInfo) { return setGone.count(pFileInfo) > 0; });
    m_pStepLabel->setText(tr("已忽略这一组，以后的查找不再显示它；在“查找选项”中可以查看和清空忽略列表。"));
}

void MainWindow::sayIgnored()
{
    if (m_pRun->ignoredGroups() > 0)
        m_pStepLabel->setText(m_pStepLabel->text() +
                              tr(" 另有 %1 个已忽略的组未显示。").arg(m_pRun->ignoredGroups()));
}

// ---- File actions ----

bool MainWindow::saysNothingTicked()
{
    // Nothing to ask about: no question of "0 个文件", no folder to choose.
    if (m_pFolderMode->isShowing()) {
        if (m_pFolderMode->tickedFolders() > 0)
            return false;
        showInfo(tr("没有选中的目录。"));
        return true;
    }
    if (SelectionRules::count(*m_pModel).iFiles > 0)
        return false;
    showInfo(tr("没有选中的文件。"));
    return true;
}

void MainWindow::on_muMoveSelToPath_clicked()
{
    if (saysNothingTicked())
        return;
    const QString strPath = chooseFolder(WindowState::TargetFolder, tr("请选择文件移动的目标目录"));
    if (!strPath.isEmpty())
        handleCheckedFiles(CFileAction::Move, strPath);
}

void MainWindow::on_muCopySelToPath_clicked()
{
    if (saysNothingTicked())
        return;
    const QString strPath = chooseFolder(WindowState::TargetFolder, tr("请选择文件复制的目标目录"));
    if (!strPath.isEmpty())
        handleCheckedFiles(CFileAction::Copy, strPath);
}

void MainWindow::on_muMoveSelToRecycle_clicked()
{
    handleCheckedFiles(CFileAction::Trash, QString());
}

void MainWindow::on_muDelSelFile_clicked()
{
    handleCheckedFiles(CFileAction::Delete, QString());
}

void MainWindow::on_muLinkSelFile_clicked()
{
    handleCheckedFiles(CFileAction::HardLink, QString());
}

void MainWindow::on_muShareSelFile_clicked()
{
    handleCheckedFiles(CFileAction::SharedCopy, QString());
}

void MainWindow::on_muUndoLast_clicked()
{
    const QStringList listJournals = CActionJournal::list();
    if (listJournals.isEmpty()) {
        showInfo(tr("没有可以撤销的处理。"));
        return;
    }
    undoAction(listJournals.first(), true);
}

void MainWindow::undoAction(const QString& strJournal, bool bAsk)
{
    CUndoRunner undo(strJournal);
    QString strWhy;
    if (!undo.load(&strWhy)) {
        showInfo(tr("撤销记录无法读取：%1").arg(QDir::toNativeSeparators(strJournal)) +
                 (strWhy.isEmpty() ? QString() : QStringLiteral("\n") + strWhy));
        return;
    }
    ActionFlow flow(this, ui->wg0);
    if (bAsk && !flow.confirmUndo(undo.contents()))
        return;
    const CActionReport report = flow.run(undo, CFileAction::Restore);
    // The files brought back are not in the tree: a new search shows them again.
    m_pStepLabel->setText(report.summary());
    ActionReportDlg dlg(report, this);
    dlg.exec();
}

void MainWindow::handleCheckedFolders(CFileAction::Kind kind, const QString& strTarget)
{
    if (kind != CFileAction::Trash && kind != CFileAction::Delete && kind != CFileAction::Move) {
        showInfo(tr("目录的查找结果只能移到回收站、直接删除或移动到目录。"));
        return;
    }
    CActionReport report;
    if (!m_pFolderMode->act(ui->wg0, kind, strTarget, m_pFolders->protection(), m_pCompareBytes->isChecked(),
                            &report))
        return;
    m_pStepLabel->setText(report.summary() +
                          tr(" 剩余 %1 组目录。").arg(m_pFolderMode->model().groupCount()));
    ActionReportDlg dlg(report, this);
    dlg.exec();
    if (dlg.undoRequested())
        undoAction(report.journal(), true);
}

void MainWindow::handleCheckedFiles(CFileAction::Kind kind, const QString& strTarget)
{
    if (saysNothingTicked())
        return;
    if (m_pFolderMode->isShowing()) {
        handleCheckedFolders(kind, strTarget);
        return;
    }
    if (m_pRun->pictureResults() && CFileAction::sharesData(kind)) {
        showInfo(tr("相似的图片内容并不相同，不能替换为硬链接或共享副本。"));
        return;
    }
    CActionPlan plan(kind, strTarget);
    ActionFlow::fillPlan(plan, *m_pModel, m_pFolders->protection(), m_pFolders->paths(),
                         {m_pKeepStructure->isChecked(), m_pRemoveEmptied->isChecked(),
                          m_pCompareBytes->isChecked(), m_pRun->pictureResults()});
    ActionFlow flow(this, ui->wg0);
    if (!flow.ask(plan, m_pRun->contentCompared()))
        return;

    const CActionReport report = flow.run(plan);
    dropHandledRows(report);
    const ResultTotals::Counts counts = ResultTotals::count(*m_pModel);
    m_pStepLabel->setText(
        report.summary() +
        tr(" 剩余 %1 个重复的文件组, 总共有 %2 个文件。").arg(counts.iGroups).arg(counts.iFiles));
    ActionReportDlg dlg(report, this);
    dlg.exec();
    if (dlg.undoRequested())
        undoAction(report.journal(), true); // asked, as from the menu
}

void MainWindow::dropHandledRows(const CActionReport& report)
{
    QSet<const CFileInfo*> setDone;
    for (const CActionReport::Entry& entry : report.entries()) {
        if (entry.result.isDone())
            setDone.insert(entry.pFileInfo);
    }
    if (setDone.isEmpty())
        return;
    // Rows acted on leave the tree, and so does a group left with fewer than two files, in one
    // change for the view; the rows left keep their place in view.
    const int iScroll = ui->twDupFile->verticalScrollBar()->value();
    m_pModel->removeFiles([&setDone](const CFileInfo* pFileInfo) { return setDone.contains(pFileInfo); });
    ui->twDupFile->verticalScrollBar()->setValue(iScroll);
}

// ---- Export ----

void MainWindow::on_muExportChecked_clicked()
{
    exportList(Qt::Checked);
}

void MainWindow::on_muExportUnchecked_clicked()
{
    exportList(Qt::Unchecked);
}

void MainWindow::on_muExportAll_clicked()
{
    exportList(-1);
}

void MainWindow::exportList(int iCheckState)
{
    if (m_pFolderMode->isShowing()) {
        showInfo(tr("目录的查找结果不能导出为列表；命令行 twinsift-search --json 可以写出全部结果。"));
        return;
    }
    // What a search under way shows is not its result yet: some digests are still computed.
    if (m_pRun->showsFound()) {
        showInfo(tr("查找还在进行，结果尚未完成：请在查找结束后再导出。"));
        return;
    }
    // A name proposed in the folder of the last export.
    const QString strProposed =
        QDir(m_state.startFolder(WindowState::ExportFolder))
            .filePath(tr("重复文件列表-%1.txt").arg(QDate::currentDate().toString(Qt::ISODate)));
    const QString strFile =
        QFileDialog::getSaveFileName(this, QStringLiteral("请选择保存的文件"), strProposed,
                                     QStringLiteral("文本文件(*.txt);;所有文件(*.*)"));
    if (strFile.isEmpty())
        return;
    m_state.remember(WindowState::ExportFolder, strFile);

    if (!ResultExport::write(*m_pModel, iCheckState, strFile)) {
        // Saying nothing here would look like success.
        showInfo(tr("导出到文件失败，数据没保存完整！"));
        return;
    }
    m_pStepLabel->setText(tr("列表已导出到 %1").arg(QDir::toNativeSeparators(strFile)));
}

QString MainWindow::chooseFolder(WindowState::Purpose ePurpose, const QString& strTitle)
{
    const QString strFolder = QFileDialog::getExistingDirectory(this, strTitle, m_state.startFolder(ePurpose),
                                                                QFileDialog::ShowDirsOnly);
    if (!strFolder.isEmpty())
        m_state.remember(ePurpose, strFolder);
    return strFolder;
}

// ---- Open file and its folder ----

void MainWindow::openSelectedFile(bool bShowInFolder)
{
    if (m_pFolderMode->isShowing()) {
        // A folder row: the folder itself, or shown in the folder it lies in.
        const QString strFolder = m_pFolderMode->model().folderOf(m_pFolderMode->view()->currentIndex());
        if (strFolder.isEmpty())
            return;
        const QFileInfo folder(strFolder);
        const CFileOpener::Platform platform = CFileOpener::currentPlatform();
        CFileOpener::run(
            bShowInFolder ? CFileOpener::showInFolder(folder.path(), folder.fileName(), platform)
                          : CFileOpener::openFile(folder.path(), folder.fileName(), platform),
            this, [this, strFolder](const QString& strReason) {
                showInfo(tr("无法打开目录 %1：%2").arg(QDir::toNativeSeparators(strFolder), strReason));
            });
        return;
    }
    const QModelIndexList listSelected = ui->twDupFile->selectionModel()->selectedRows(0);
    for (const QModelIndex& row : listSelected) {
        const CFileInfo* pFileInfo = ResultModel::fileOf(row);
        if (!pFileInfo)
            continue;
        const CFileOpener::Platform platform = CFileOpener::currentPlatform();
        const QString strPath = QDir::toNativeSeparators(pFileInfo->fullPath());
        CFileOpener::run(
            bShowInFolder
                ? CFileOpener::showInFolder(pFileInfo->strFilePath, pFileInfo->strFileName, platform)
                : CFileOpener::openFile(pFileInfo->strFilePath, pFileInfo->strFileName, platform),
            this, [this, bShowInFolder, strPath](const QString& strReason) {
                showInfo((bShowInFolder ? tr("无法打开文件所在的目录（%1）：%2") : tr("无法打开文件 %1：%2"))
                             .arg(strPath, strReason));
            });
    }
}

void MainWindow::on_tbFileLocation_clicked()
{
    openSelectedFile(true);
}

void MainWindow::on_tbExplorerFile_clicked()
{
    openSelectedFile(false);
}

// ---- About ----

void MainWindow::on_muAbout_clicked()
{
    AboutDlg dlg(this);
    dlg.setModal(true);
    dlg.exec();
}
