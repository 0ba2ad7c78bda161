#pragma once

#include "DataFiles.h"
#include "ResultModel.h"
#include "SelectionRules.h"
#include "WindowState.h"
#include "actions/CActionPlan.h"
#include "base/CCfg.h"

#include <QMainWindow>

#include <memory>

class CActionReport;
class DetailsPane;
class QCheckBox;
class QPushButton;
class QAction;
class CFileInfo;
class FolderList;
class FolderMode;
class PictureChoice;
class QLabel;
class QMovie;
class ResultOrder;
class ResultTotals;
class SearchRun;

namespace Ui {
class MainWindow;
}

// The program's only window: folder list and criteria above, the result tree below.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Item data role under which a file row keeps its CFileInfo*.
    static constexpr int FileInfoRole = ResultModel::FileInfoRole;

    // The window keeps its settings and its last results in the files named by files.
    explicit MainWindow(const DataFiles& files = DataFiles(), QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Keeps the window's geometry, columns and order for the next start.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The menu key on the result tree opens the current row's menu.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private slots:
    void on_cbFullContentIsSame_stateChanged(int iState);
    void on_btStartFind_clicked();
    void on_btStopFind_clicked();
    void on_tbFileLocation_clicked();
    void on_tbExplorerFile_clicked();

private:
    // Menu entries, connected to their actions by initMenu. Kept out of the slot list so
    // that the connect-by-name pass does not look for widgets of these names.
    void on_muSelNewCreateFile_clicked();
    void on_muSelOldCreateFile_clicked();
    void on_muSelNewWriteFile_clicked();
    void on_muSelOldWriteFile_clicked();
    void on_muSelAllFile_clicked();
    void on_muSelNoneFile_clicked();
    void on_muKeepByFolderOrder_clicked();
    void on_muKeepByCriteria_clicked();
    void on_muKeepShortestPath_clicked();
    void on_muKeepShortestName_clicked();
    void on_muKeepLargestPicture_clicked();
    void on_muInvertSel_clicked();
    void on_muKeepInFolder_clicked();
    void on_muSelInFolder_clicked();
    // The right-click menu of a row (and the menu key's).
    void showRowMenu(const QPoint& pos);
    // Space: ticks or unticks the selected rows, or the current one.
    void toggleRowTicks();

    void on_muMoveSelToPath_clicked();
    void on_muCopySelToPath_clicked();
    void on_muMoveSelToRecycle_clicked();
    void on_muDelSelFile_clicked();
    void on_muLinkSelFile_clicked();
    void on_muShareSelFile_clicked();
    // "撤销上次处理": the newest journal, asked first.
    void on_muUndoLast_clicked();
    // Undoes the action of a journal (asked first when bAsk) and reports.
    void undoAction(const QString& strJournal, bool bAsk);

    void on_muExportChecked_clicked();
    void on_muExportUnchecked_clicked();
    void on_muExportAll_clicked();

    void on_muAbout_clicked();

    void initCfg();
    void initTreeWidget();
    // Widths that show each file's name, size and times at the window's size.
    void fitColumns();
    void initStatusBar();
    void initPanes();
    // "忽略此组": the group leaves the rows and later searches.
    void ignoreGroup(ResultGroup& group);
    // After a search: how many ignored groups were left out, when any.
    void sayIgnored();
    // A folder as a menu entry names it: its last name, shortened in the middle where long.
    static QString folderName(const QString& strFolder);
    void showCurrentDetails();
    void initMenu();
    // Offers the results of the last search when the store holds them (a line and a button
    // in the status bar); a store that cannot be read is said and left alone.
    void offerLastResult();
    // Shows the last search's groups from the store, in place of the tree.
    void showLastResult();
    // Puts the groups built so far into the tree, sorted, filtered and expanded.
    void showGroups();

    void showInfo(const QString& strText);
    // The settings as the window shows them; what it has no control for as the file holds it.
    CCfg windowCfg() const;
    // Saves windowCfg(), once the window has loaded the settings.
    void saveWindowCfg();
    // The six criteria boxes, and which of them can be changed now.
    QList<QCheckBox*> criteriaBoxes() const;
    void updateCriteria();
    // "查找选项": the dialog, its options saved when it is accepted.
    void editSearchOptions();
    // A folder chooser that opens where the last one for the purpose was left.
    QString chooseFolder(WindowState::Purpose ePurpose, const QString& strTitle);
    // Saves the settings; a failure is said at once, the first time, and stays in the status bar.
    void saveCfg(const CCfg& cfg);
    // Marks the rows of protected folders' files (unticking them) and unmarks the others.
    void applyProtection();

    // Empties the tree, the groups not yet shown included.
    void clearTree();

    void selectByTime(bool bNewest, qint64 CFileInfo::*pTime);
    // Says in the status line what a rule left ticked.
    void showTicks(int iFiles, int iGroups, const QString& strMore = QString());
    // Runs a rule of SelectionRules on the model under one hold and says what it ticked.
    void runRule(const std::function<SelectionRules::Ticks()>& rule);
    // Keeps the files under a folder (and ticks the rest of their groups), or ticks them.
    void runFolderRule(const QString& strFolder, bool bKeep);
    // Protects a folder: ticks its entry in the list, adding the entry when it is not listed.
    void protectFolder(const QString& strFolder);
    // Sets the ticks of one group's files, ticked(index) for each.
    void setGroupTicks(ResultGroup& group, const std::function<bool(int)>& ticked);
    void setAllChecked(bool bChecked);
    // Acts on the ticked files with an action of that kind (a move or copy into strTarget):
    // asks what must be asked, carries the plan out off the window's thread, reports, and drops
    // the rows acted on and the groups left with fewer than two files.
    void handleCheckedFiles(CFileAction::Kind kind, const QString& strTarget);
    void dropHandledRows(const CActionReport& report);
    // The same for the ticked folders of a folder search's tree.
    void handleCheckedFolders(CFileAction::Kind kind, const QString& strTarget);
    // Says "没有选中的文件。" when nothing is ticked, for an action to ask nothing.
    bool saysNothingTicked();
    void exportList(int iCheckState);
    void openSelectedFile(bool bShowInFolder);

    ResultModel* m_pModel = nullptr;
    const DataFiles m_files;
    // The settings as last read or saved: the screen is laid over them for each search and
    // save, and what the window has no control for is kept as the file had it.
    CCfg m_cfg;
    WindowState m_state;
    FolderList* m_pFolders = nullptr;
    SearchRun* m_pRun = nullptr;               // the search and the groups the rows show
    FolderMode* m_pFolderMode = nullptr;       // the folder search's choice, tree and actions
    PictureChoice* m_pPictureChoice = nullptr; // the picture search's choice
    QPushButton* m_pOptionsButton = nullptr;
    QLabel* m_pOptionsLabel = nullptr; // the search options in a few words
    QPushButton* m_pShowLast = nullptr;
    QLabel* m_pEmptyHint = nullptr; // what to do first, until a search begins
    bool m_bFitColumns = false;     // at the first show
    bool m_bCfgLoaded = false;      // saving starts once the window shows the settings
    ResultOrder* m_pOrder = nullptr;
    ResultTotals* m_pTotals = nullptr;
    DetailsPane* m_pDetails = nullptr; // beside the results, for the current row
    QLabel* m_pMovieLabel;
    QMovie* m_pMovie;
    QLabel* m_pStepLabel;
    // Says, for as long as it holds, that the settings could not be saved.
    QLabel* m_pCfgErrorLabel = nullptr;
    bool m_bCfgErrorShown = false; // the message box comes once
    Ui::MainWindow* ui;
    QAction* m_pKeepStructure = nullptr; // moves and copies keep the folders
    QAction* m_pRemoveEmptied = nullptr; // actions remove the folders they empty
    QAction* m_pCompareBytes = nullptr;  // a delete compares every file byte for byte first
};
