#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AboutDlg.h"
#include "CCfg.h"
#include "CFileInfo.h"
#include "FileOpener.h"
#include "FindWorker.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QUrl>

// The images are compiled into a static library; the reference keeps them in the program.
static void initResources()
{
    Q_INIT_RESOURCE(twinsift);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_pGroupItem(nullptr), m_pMovieLabel(nullptr), m_pMovie(nullptr),
      m_pStepLabel(nullptr), ui(new Ui::MainWindow), m_pFindWorker(nullptr)
{
    initResources();
    qRegisterMetaType<CFileInfo*>("CFileInfo*");
    ui->setupUi(this);
    initCfg();
    initTreeWidget();
    initStatusBar();
    initMenu();
}

MainWindow::~MainWindow()
{
    stopFindWork();
    m_pGroupItem = nullptr;
    delete ui;
}

void MainWindow::stopFindWork()
{
    // A running search is one long call on the thread: quitting waits for it to end.
    m_thread.quit();
    m_thread.wait();
    delete m_pFindWorker;
    m_pFindWorker = nullptr;
}

void MainWindow::initCfg()
{
    CCfg cfg;
    cfg.load();
    auto state = [](bool bFlag) { return bFlag ? Qt::Checked : Qt::Unchecked; };
    ui->cbFileSizeIsSame->setCheckState(state(cfg.bFileSizeIsSame));
    ui->cbFileTypeIsSame->setCheckState(state(cfg.bFileTypeIsSame));
    ui->cbFileNameIsSame->setCheckState(state(cfg.bFileNameIsSame));
    ui->cbCreationTimeIsSame->setCheckState(state(cfg.bCreationTimeIsSame));
    ui->cbLastWriteTimeIsSame->setCheckState(state(cfg.bLastWriteTimeIsSame));
    // Content last: ticking it ticks and disables the size box.
    ui->cbFullContentIsSame->setCheckState(state(cfg.bFullContentIsSame));
    for (const QString& strPath : qAsConst(cfg.listFindPath))
        ui->lwPathList->addItem(strPath);
}

void MainWindow::initTreeWidget()
{
    const int widths[] = {300, 150, 100, 100, 150, 150, 250};
    for (int i = 0; i < 7; ++i)
        ui->twDupFile->setColumnWidth(i, widths[i]);
}

void MainWindow::initStatusBar()
{
    m_pMovieLabel = new QLabel(this);
    m_pMovieLabel->setFrameStyle(0);
    m_pStepLabel = new QLabel(this);
    m_pStepLabel->setFrameStyle(0);
    ui->sbBar->addWidget(m_pMovieLabel, 0);
    ui->sbBar->addWidget(m_pStepLabel, 0);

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
    auto build = [this](QToolButton* pButton, const QList<Entry>& entries) {
        QMenu* pMenu = new QMenu(this);
        for (const Entry& entry : entries) {
            QAction* pAction = pMenu->addAction(entry.strCaption);
            connect(pAction, &QAction::triggered, this, entry.pHandler);
        }
        pButton->setMenu(pMenu);
    };
    build(ui->tbSelFile, {{tr("选择最新创建"), &MainWindow::on_muSelNewCreateFile_clicked},
                          {tr("选择最旧创建"), &MainWindow::on_muSelOldCreateFile_clicked},
                          {tr("选择最新修改"), &MainWindow::on_muSelNewWriteFile_clicked},
                          {tr("选择最旧修改"), &MainWindow::on_muSelOldWriteFile_clicked},
                          {tr("选择全部"), &MainWindow::on_muSelAllFile_clicked},
                          {tr("取消全部"), &MainWindow::on_muSelNoneFile_clicked}});
    build(ui->tbDelFile, {{tr("移动到目录"), &MainWindow::on_muMoveSelToPath_clicked},
                          {tr("复制到目录"), &MainWindow::on_muCopySelToPath_clicked},
                          {tr("移到回收站"), &MainWindow::on_muMoveSelToRecycle_clicked},
                          {tr("直接删除"), &MainWindow::on_muDelSelFile_clicked}});
    build(ui->tbExportResult, {{tr("导出以选"), &MainWindow::on_muExportChecked_clicked},
                               {tr("导出未选"), &MainWindow::on_muExportUnchecked_clicked},
                               {tr("导出全部"), &MainWindow::on_muExportAll_clicked}});
    build(ui->tbAbout, {{tr("关于"), &MainWindow::on_muAbout_clicked}});
}

void MainWindow::showInfo(const QString& strText)
{
    QMessageBox box(QMessageBox::Information, tr("提示"), strText, QMessageBox::NoButton, this);
    box.addButton(tr("确定"), QMessageBox::AcceptRole);
    box.exec();
}

bool MainWindow::confirm(const QString& strText)
{
    QMessageBox box(QMessageBox::Question, tr("确认"), strText, QMessageBox::NoButton, this);
    QPushButton* pYes = box.addButton(tr("是"), QMessageBox::YesRole);
    box.addButton(tr("否"), QMessageBox::NoRole);
    box.setDefaultButton(pYes);
    box.exec();
    return box.clickedButton() == pYes;
}

// ---- Folder list and criteria ----

void MainWindow::on_btSelPath_clicked()
{
    const QString strPath = QFileDialog::getExistingDirectory(this, tr("请选择要查找的目录"),
                                                              ui->lePath->text(), QFileDialog::ShowDirsOnly);
    if (!strPath.isEmpty())
        ui->lePath->setText(strPath);
}

bool MainWindow::addPath(const QString& strPath)
{
    for (int i = 0; i < ui->lwPathList->count(); ++i) {
        if (ui->lwPathList->item(i)->text().compare(strPath, Qt::CaseInsensitive) == 0) {
            showInfo(tr("请不要重复添加目录"));
            return false;
        }
    }
    ui->lwPathList->addItem(strPath);
    return true;
}

void MainWindow::on_btAddPath_clicked()
{
    const QString strPath = ui->lePath->text();
    if (strPath.isEmpty()) {
        showInfo(tr("请选择一个要添加的目录"));
        return;
    }
    addPath(strPath);
}

void MainWindow::on_btDelPath_clicked()
{
    if (ui->lwPathList->count() == 0) {
        showInfo(tr("列表中没有目录"));
        return;
    }
    const QList<QListWidgetItem*> listSelected = ui->lwPathList->selectedItems();
    if (listSelected.isEmpty()) {
        showInfo(tr("请选择要删除的目录"));
        return;
    }
    qDeleteAll(listSelected);
}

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
        ui->lePath->setText(strPath);
        addPath(strPath);
        break; // only the first dropped folder is taken
    }
}

void MainWindow::on_cbFullContentIsSame_stateChanged(int iState)
{
    if (iState == Qt::Checked) {
        ui->cbFileSizeIsSame->setCheckState(Qt::Checked);
        ui->cbFileSizeIsSame->setEnabled(false);
    } else {
        ui->cbFileSizeIsSame->setEnabled(true);
    }
}

void MainWindow::on_btStartFind_clicked()
{
    if (ui->lwPathList->count() == 0) {
        showInfo(tr("请先添加要查找的目录"));
        return;
    }

    CCfg cfg;
    cfg.bFileTypeIsSame = ui->cbFileTypeIsSame->checkState() == Qt::Checked;
    cfg.bFileNameIsSame = ui->cbFileNameIsSame->checkState() == Qt::Checked;
    cfg.bFileSizeIsSame = ui->cbFileSizeIsSame->checkState() == Qt::Checked;
    cfg.bCreationTimeIsSame = ui->cbCreationTimeIsSame->checkState() == Qt::Checked;
    cfg.bLastAccessTimeIsSame = false;
    cfg.bLastWriteTimeIsSame = ui->cbLastWriteTimeIsSame->checkState() == Qt::Checked;
    cfg.bPartContentIsSame = false;
    cfg.bFullContentIsSame = ui->cbFullContentIsSame->checkState() == Qt::Checked;
    for (int i = 0; i < ui->lwPathList->count(); ++i)
        cfg.listFindPath.append(ui->lwPathList->item(i)->text());
    // Written before the criteria check, so a refused start still keeps the list.
    cfg.save();

    if (!(cfg.bFileTypeIsSame || cfg.bFileNameIsSame || cfg.bFileSizeIsSame || cfg.bCreationTimeIsSame ||
          cfg.bLastWriteTimeIsSame || cfg.bFullContentIsSame)) {
        showInfo(tr("请至少选择一个比较的条件"));
        return;
    }

    ui->btStartFind->setEnabled(false);

    if (m_pFindWorker) {
        // The rows point at the old worker's records: drop them before the worker goes.
        ui->twDupFile->clear();
        m_pGroupItem = nullptr;
        m_pFindWorker->deleteLater();
        m_pFindWorker = nullptr;
    }

    m_pFindWorker = new FindWorker;
    m_pFindWorker->moveToThread(&m_thread);
    connect(this, &MainWindow::doFindWork, m_pFindWorker, &FindWorker::doWork);
    connect(m_pFindWorker, &FindWorker::resultInit, this, &MainWindow::handleFindInit);
    connect(m_pFindWorker, &FindWorker::resultGroup, this, &MainWindow::handleFindGroup);
    connect(m_pFindWorker, &FindWorker::resultItem, this, &MainWindow::handleFindItem);
    connect(m_pFindWorker, &FindWorker::resultFini, this, &MainWindow::handleFindFini);
    connect(m_pFindWorker, &FindWorker::stepInfo, this, &MainWindow::handleStepInfo);
    m_thread.start();
    emit doFindWork();
}

// ---- Result tree ----

void MainWindow::handleFindInit()
{
    ui->twDupFile->clear();
    m_pGroupItem = nullptr;
    ui->btStartFind->setEnabled(false);
    m_pMovie->start();
}

void MainWindow::handleFindGroup(QString strGroup)
{
    m_pGroupItem = addGroupItem(strGroup, nullptr);
}

void MainWindow::handleFindItem(CFileInfo* pFileInfo)
{
    if (m_pGroupItem)
        addFileItem(pFileInfo, m_pGroupItem);
}

void MainWindow::handleFindFini()
{
    ui->twDupFile->expandAll();
    for (int i = 0; i < ui->twDupFile->columnCount(); ++i)
        ui->twDupFile->resizeColumnToContents(i);
    ui->btStartFind->setEnabled(true);
    m_pMovie->stop();
}

void MainWindow::handleStepInfo(QString strInfo)
{
    m_pStepLabel->setText(strInfo);
}

QTreeWidgetItem* MainWindow::addGroupItem(QString strGroup, QTreeWidgetItem* pParent)
{
    QTreeWidgetItem* pItem = new QTreeWidgetItem;
    pItem->setCheckState(0, Qt::Unchecked);
    pItem->setText(0, strGroup);
    if (pParent)
        pParent->addChild(pItem);
    else
        ui->twDupFile->addTopLevelItem(pItem);
    return pItem;
}

QTreeWidgetItem* MainWindow::addFileItem(CFileInfo* pFileInfo, QTreeWidgetItem* pParent)
{
    QTreeWidgetItem* pItem = new QTreeWidgetItem;
    pItem->setCheckState(0, Qt::Unchecked);
    pItem->setText(0, pFileInfo->strFilePath);
    pItem->setText(1, pFileInfo->strFileName);
    pItem->setText(2, QString::number(pFileInfo->iFileSize));
    pItem->setText(3, pFileInfo->strFileType);
    pItem->setText(4, pFileInfo->strCreationTime);
    pItem->setText(5, pFileInfo->strLastWriteTime);
    pItem->setText(6, pFileInfo->strFullMD5);
    pItem->setData(0, FileInfoRole, QVariant::fromValue(pFileInfo));
    pParent->addChild(pItem);
    return pItem;
}

CFileInfo* MainWindow::itemFileInfo(QTreeWidgetItem* pItem)
{
    const QVariant data = pItem->data(0, FileInfoRole);
    return data.canConvert<CFileInfo*>() ? data.value<CFileInfo*>() : nullptr;
}

void MainWindow::on_twDupFile_itemChanged(QTreeWidgetItem* item, int column)
{
    if (!item || column < 0)
        return;
    const Qt::CheckState state = item->checkState(0);
    if (state != Qt::PartiallyChecked)
        setItemChecked(item, state == Qt::Checked);
    updateParentCheckState(item);
}

void MainWindow::setItemChecked(QTreeWidgetItem* pItem, bool bChecked)
{
    const int iCount = pItem->childCount();
    for (int i = 0; i < iCount; ++i)
        setItemChecked(pItem->child(i), bChecked);
    pItem->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
}

Qt::CheckState MainWindow::siblingCheckState(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* pParent = pItem->parent();
    if (!pParent)
        return pItem->checkState(0);
    int iChecked = 0;
    int iUnchecked = 0;
    for (int i = 0; i < pParent->childCount(); ++i) {
        switch (pParent->child(i)->checkState(0)) {
        case Qt::Checked:
            ++iChecked;
            break;
        case Qt::Unchecked:
            ++iUnchecked;
            break;
        default:
            return Qt::PartiallyChecked;
        }
        if (iChecked > 0 && iUnchecked > 0)
            return Qt::PartiallyChecked;
    }
    return iUnchecked > 0 ? Qt::Unchecked : Qt::Checked;
}

void MainWindow::updateParentCheckState(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* pRow = pItem;
    while (QTreeWidgetItem* pParent = pRow->parent()) {
        pParent->setCheckState(0, siblingCheckState(pRow));
        pRow = pParent;
    }
}

void MainWindow::deleteItem(QTreeWidgetItem* pItem)
{
    while (pItem->childCount() > 0)
        deleteItem(pItem->child(0));
    delete pItem;
}

// ---- Selection rules ----

void MainWindow::selectByTime(bool bNewest, QString strColumn)
{
    QTreeWidget* pTree = ui->twDupFile;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        QString strBest;
        QTreeWidgetItem* pKeep = nullptr;
        for (int c = 0; c < pGroup->childCount(); ++c) {
            QTreeWidgetItem* pChild = pGroup->child(c);
            const CFileInfo* pFileInfo = itemFileInfo(pChild);
            if (!pFileInfo)
                continue;
            const QString strValue = pFileInfo->value(strColumn);
            if (strBest.isEmpty()) {
                strBest = strValue;
                pKeep = pChild;
            } else if (bNewest) {
                if (strBest < strValue) {
                    pChild->setCheckState(0, Qt::Checked);
                } else {
                    pKeep->setCheckState(0, Qt::Checked);
                    strBest = strValue;
                    pKeep = pChild;
                }
            } else {
                if (strBest < strValue) {
                    pKeep->setCheckState(0, Qt::Checked);
                    strBest = strValue;
                    pKeep = pChild;
                } else {
                    pChild->setCheckState(0, Qt::Checked);
                }
            }
        }
        if (pKeep)
            pKeep->setCheckState(0, Qt::Unchecked);
    }
}

void MainWindow::setAllChecked(bool bChecked)
{
    for (QTreeWidgetItemIterator it(ui->twDupFile); *it; ++it)
        (*it)->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
}

void MainWindow::on_muSelNewCreateFile_clicked()
{
    selectByTime(true, QStringLiteral("CreationTime"));
}

void MainWindow::on_muSelOldCreateFile_clicked()
{
    selectByTime(false, QStringLiteral("CreationTime"));
}

void MainWindow::on_muSelNewWriteFile_clicked()
{
    selectByTime(true, QStringLiteral("LastWriteTime"));
}

void MainWindow::on_muSelOldWriteFile_clicked()
{
    selectByTime(false, QStringLiteral("LastWriteTime"));
}

void MainWindow::on_muSelAllFile_clicked()
{
    setAllChecked(true);
}

void MainWindow::on_muSelNoneFile_clicked()
{
    setAllChecked(false);
}

// ---- File actions ----

void MainWindow::on_muMoveSelToPath_clicked()
{
    const QString strPath = QFileDialog::getExistingDirectory(this, tr("请选择文件移动的目标目录"), QString(),
                                                              QFileDialog::ShowDirsOnly);
    if (!strPath.isEmpty())
        handleCheckedFiles(ui->twDupFile, 1, strPath);
}

void MainWindow::on_muCopySelToPath_clicked()
{
    const QString strPath = QFileDialog::getExistingDirectory(this, tr("请选择文件复制的目标目录"), QString(),
                                                              QFileDialog::ShowDirsOnly);
    if (!strPath.isEmpty())
        handleCheckedFiles(ui->twDupFile, 2, strPath);
}

void MainWindow::on_muMoveSelToRecycle_clicked()
{
    if (confirm(tr("你确认要选中的文件删除到回收站吗？")))
        handleCheckedFiles(ui->twDupFile, 3, QString());
}

void MainWindow::on_muDelSelFile_clicked()
{
    if (confirm(tr("你确认要直接删除选中的文件吗？文件删除后无法找回。")))
        handleCheckedFiles(ui->twDupFile, 4, QString());
}

void MainWindow::handleCheckedFiles(QTreeWidget* pTree, int iOperation, QString strPath)
{
    // The list is complete before the first file is touched.
    QList<QTreeWidgetItem*> listRows;
    for (QTreeWidgetItemIterator it(pTree, QTreeWidgetItemIterator::Checked); *it; ++it)
        listRows.append(*it);

    for (QTreeWidgetItem* pRow : qAsConst(listRows)) {
        const CFileInfo* pFileInfo = itemFileInfo(pRow);
        if (!pFileInfo)
            continue;
        const QString strSource = pFileInfo->strFilePath + QLatin1Char('/') + pFileInfo->strFileName;
        const QString strTarget = strPath + QLatin1Char('/') + pFileInfo->strFileName;
        bool bDone = false;
        switch (iOperation) {
        case 1: // fails when the target exists, so nothing is overwritten
            bDone = QFile::rename(strSource, strTarget);
            break;
        case 2:
            bDone = QFile::copy(strSource, strTarget);
            break;
        case 3:
            bDone = QFile::moveToTrash(strSource);
            break;
        case 4:
            bDone = QFile::remove(strSource);
            break;
        default:
            break;
        }
        if (bDone)
            deleteItem(pRow);
    }

    for (QTreeWidgetItemIterator it(pTree); *it; ++it)
        updateParentCheckState(*it);
}

// ---- Export ----

void MainWindow::on_muExportChecked_clicked()
{
    exportList(ui->twDupFile, Qt::Checked);
}

void MainWindow::on_muExportUnchecked_clicked()
{
    exportList(ui->twDupFile, Qt::Unchecked);
}

void MainWindow::on_muExportAll_clicked()
{
    exportList(ui->twDupFile, -1);
}

void MainWindow::exportList(QTreeWidget* pTree, int iCheckState)
{
    const QString strFile =
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("请选择保存的文件"), QString(),
                                     QStringLiteral("文本文件(*.txt);;所有文件(*.*)"));
    if (strFile.isEmpty())
        return;

    QFile file(strFile);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        // Saying nothing here would look like success.
        showInfo(tr("导出到文件失败，数据没保存完整！"));
        return;
    }

    const int iColumns = pTree->columnCount();
    QString strText;
    for (int i = 0; i < iColumns; ++i)
        strText += pTree->headerItem()->text(i) + QLatin1Char('\t');
    for (QTreeWidgetItemIterator it(pTree); *it; ++it) {
        QTreeWidgetItem* pRow = *it;
        if (iCheckState >= 0 && pRow->checkState(0) != iCheckState)
            continue;
        strText += QStringLiteral("\r\n");
        for (int i = 0; i < iColumns; ++i)
            strText += pRow->text(i) + QLatin1Char('\t');
    }

    // QFile buffers writes: a full disk shows only when the buffer is flushed, so that counts too.
    const QByteArray data = strText.toUtf8();
    const bool bComplete = file.write(data) == data.size() && file.flush();
    file.close();
    if (!bComplete)
        showInfo(tr("导出到文件失败，数据没保存完整！"));
}

// ---- Open file and its folder ----

void MainWindow::openSelectedFile(bool bShowInFolder)
{
    const QList<QTreeWidgetItem*> listSelected = ui->twDupFile->selectedItems();
    for (QTreeWidgetItem* pRow : listSelected) {
        const CFileInfo* pFileInfo = itemFileInfo(pRow);
        if (!pFileInfo)
            continue;
        const CFileOpener::Platform platform = CFileOpener::currentPlatform();
        CFileOpener::run(
            bShowInFolder
                ? CFileOpener::showInFolder(pFileInfo->strFilePath, pFileInfo->strFileName, platform)
                : CFileOpener::openFile(pFileInfo->strFilePath, pFileInfo->strFileName, platform));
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
