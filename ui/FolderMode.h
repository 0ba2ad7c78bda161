#pragma once

#include "actions/CActionReport.h"
#include "actions/CFileAction.h"
#include "actions/CProtectedFolders.h"

#include <QList>
#include <QObject>

class FolderChoice;
class FolderResultModel;
class QGridLayout;
class QLabel;
class QStatusBar;
class QSplitter;
class QTreeView;
class QWidget;
struct CFolderGroup;

// The window's folder search: its choice beside the criteria, its results in a tree of their
// own that takes the file tree's place while a folder search's results are shown, and acting
// on the folders ticked there.
class FolderMode : public QObject
{
    Q_OBJECT

public:
    // The choice goes in row iRow of the criteria grid, the tree beside the file tree in its
    // splitter.
    FolderMode(QGridLayout* pCriteria, int iRow, QSplitter* pSplitter, QTreeView* pFileTree,
               QWidget* pParent);

    // Its totals in the status bar, in place of the file tree's label while it shows.
    void addTotals(QStatusBar* pBar, QLabel* pFileTotals);

    FolderChoice& choice() { return *m_pChoice; }
    FolderResultModel& model() { return *m_pModel; }
    QTreeView* view() { return m_pView; }

    // A search begins: the folder tree emptied, and shown in place of the file tree when it is
    // a folder search (the file tree back otherwise).
    void begin(bool bFolderSearch);
    void addGroup(const CFolderGroup& group);
    // Whether the results shown are a folder search's.
    bool isShowing() const { return m_bShowing; }
    int tickedFolders() const;
    void setProtected(const CProtectedFolders& folders);
    // Trash, delete or move the ticked folders; the rows of those gone leave the tree. False
    // when nothing was done.
    bool act(QWidget* pBusy, CFileAction::Kind kind, const QString& strTarget,
             const CProtectedFolders& folders, bool bCompareBytes, CActionReport* pReport);

private:
    // "已选中 1 个目录（503 个文件，1.2 GB）；共 3 组目录".
    void showTotals();

    FolderChoice* m_pChoice;
    FolderResultModel* m_pModel;
    QTreeView* m_pView;
    QTreeView* m_pFileTree;
    QWidget* m_pParent;
    QLabel* m_pTotals = nullptr;
    QLabel* m_pFileTotals = nullptr;
    bool m_bShowing = false;
};
