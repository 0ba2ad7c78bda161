/*
 * Builds the folder search's widgets into the window's layout and switches the window between file
 * and folder results. A search starts with begin(), which empties the model and shows one of the
 * two trees; groups then come in through addGroup(), and the model's signals drive the expanding
 * of groups and the totals. act() hands the ticked folders to FolderActions and afterwards drops
 * the rows of those that are gone.
 */
#include "FolderMode.h"

#include "FolderActions.h"
#include "FolderChoice.h"
#include "FolderResultModel.h"
#include "base/CSizeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

FolderMode::FolderMode(QGridLayout* pCriteria, int iRow, QSplitter* pSplitter, QTreeView* pFileTree,
                       QWidget* pParent)
    : QObject(pParent), m_pFileTree(pFileTree), m_pParent(pParent)
{
    auto* pOn = new QCheckBox(tr("查找重复目录"), pParent);
    pOn->setObjectName(QStringLiteral("cbFindFolders"));
    pOn->setToolTip(tr("查找整个重复的目录，或其中每个文件在别处都有副本、可以整体删除的目录"));
    auto* pKind = new QComboBox(pParent);
    pKind->setObjectName(QStringLiteral("cbFolderKind"));
    pCriteria->addWidget(pOn, iRow, 0);
    pCriteria->addWidget(pKind, iRow, 1);
    m_pChoice = new FolderChoice(pOn, pKind, this);

    m_pModel = new FolderResultModel(this);
    m_pView = new QTreeView(pParent);
    m_pView->setObjectName(QStringLiteral("tvFolders"));
    m_pView->setModel(m_pModel);
    m_pView->setUniformRowHeights(true);
    m_pView->setAlternatingRowColors(true);
    m_pView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pView->header()->setStretchLastSection(false);
    m_pView->header()->setSectionResizeMode(FolderResultModel::PathColumn, QHeaderView::Stretch);
    // Both trees in one place of the splitter, one of them shown: the splitter's panes and
    // their saved sizes stay as they were.
    auto* pTrees = new QWidget(pParent);
    pTrees->setObjectName(QStringLiteral("wgTrees"));
    auto* pLayout = new QVBoxLayout(pTrees);
    pLayout->setContentsMargins(0, 0, 0, 0);
    // The order matters: replaceWidget() takes the file tree out of the splitter and clears its
    // parent, after which the layout can adopt it. Put into the layout first, it would have left
    // the splitter and indexOf() would not find it. Losing its parent also hides it, hence the
    // show() below.
    pSplitter->replaceWidget(pSplitter->indexOf(pFileTree), pTrees);
    pLayout->addWidget(pFileTree);
    pLayout->addWidget(m_pView);
    pFileTree->show();
    m_pView->hide();
    // Each group shows its folders.
    connect(m_pModel, &QAbstractItemModel::rowsInserted, m_pView,
            [this](const QModelIndex& parent, int iFirst, int iLast) {
                // An invalid parent means group rows. A group arrives with its children in place,
                // so expanding it here shows them.
                if (!parent.isValid()) {
                    for (int i = iFirst; i <= iLast; ++i)
                        m_pView->expand(m_pModel->index(i, 0));
                }
            });
    // A reset makes the view forget what was expanded. Connected after setModel(), this runs when
    // the view has dealt with the reset itself.
    connect(m_pModel, &QAbstractItemModel::modelReset, m_pView, &QTreeView::expandAll);
}

void FolderMode::addTotals(QStatusBar* pBar, QLabel* pFileTotals)
{
    m_pFileTotals = pFileTotals;
    m_pTotals = new QLabel(m_pParent);
    m_pTotals->setObjectName(QStringLiteral("lbFolderTotals"));
    m_pTotals->hide();
    pBar->addPermanentWidget(m_pTotals, 0);
    // Three signals are needed: addGroup() and clear() do not emit ticksChanged(), yet both alter
    // the totals.
    connect(m_pModel, &FolderResultModel::ticksChanged, this, &FolderMode::showTotals);
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, &FolderMode::showTotals);
    connect(m_pModel, &QAbstractItemModel::modelReset, this, &FolderMode::showTotals);
}

void FolderMode::showTotals()
{
    if (!m_pTotals)
        return;
    int iFiles = 0;
    qint64 iBytes = 0;
    const QList<const CFolderGroup::Member*> listTicked = m_pModel->ticked();
    // Ticked folders of 3 and 5 files with 100 and 200 bytes give 2 folders, 8 files and 300
    // bytes; the group count takes in groups without a tick.
    for (const CFolderGroup::Member* pMember : listTicked) {
        iFiles += pMember->iFiles;
        iBytes += pMember->iBytes;
    }
    m_pTotals->setText(tr("已选中 %1 个目录（%2 个文件，%3）；共 %4 组目录")
                           .arg(listTicked.size())
                           .arg(iFiles)
                           .arg(CSizeText::text(iBytes))
                           .arg(m_pModel->groupCount()));
}

void FolderMode::begin(bool bFolderSearch)
{
    // Emptied for a file search as well, so that no ticked folder stays behind in the hidden tree.
    m_pModel->clear();
    m_bShowing = bFolderSearch;
    m_pView->setVisible(bFolderSearch);
    m_pFileTree->setVisible(!bFolderSearch);
    // addTotals() sets both labels together, so one check serves for the two.
    if (m_pTotals) {
        m_pTotals->setVisible(bFolderSearch);
        m_pFileTotals->setVisible(!bFolderSearch);
    }
}

void FolderMode::addGroup(const CFolderGroup& group)
{
    m_pModel->addGroup(group);
}

int FolderMode::tickedFolders() const
{
    return int(m_pModel->ticked().size());
}

void FolderMode::setProtected(const CProtectedFolders& folders)
{
    m_pModel->setProtected(folders);
}

bool FolderMode::act(QWidget* pBusy, CFileAction::Kind kind, const QString& strTarget,
                     const CProtectedFolders& folders, bool bCompareBytes, CActionReport* pReport)
{
    if (!FolderActions::act(m_pParent, pBusy, *m_pModel, kind, strTarget, folders, bCompareBytes, pReport))
        return false;
    // pReport is read here and must not be null. Folders that are not in wholeFolders() keep their
    // rows and ticks, unless removeFolders() drops their group.
    const QStringList& listGone = pReport->wholeFolders();
    m_pModel->removeFolders(QSet<QString>(listGone.begin(), listGone.end()));
    return true;
}
