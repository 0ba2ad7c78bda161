/*
 * Keeps the folders and their ticks in the list widget itself, with m_protected as a ready-made
 * set of the ticked ones. Whatever alters the ticked entries has to rebuild that set before it
 * emits protectionChanged(), since listeners may read protection() at once. Adding and moving
 * leave the ticked set alone and say changed() only. Blocked signals mark the places where entries
 * are put in whole, and the rebuild is then done by hand.
 */
#include "FolderList.h"

#include "Messages.h"
#include "WindowState.h"
#include "record/CFileStat.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

FolderList::FolderList(const Widgets& widgets, WindowState& state, QWidget* pParent)
    : QObject(pParent), m_widgets(widgets), m_state(state), m_pParent(pParent)
{
    connect(m_widgets.pChoose, &QAbstractButton::clicked, this, &FolderList::choose);
    connect(m_widgets.pAdd, &QAbstractButton::clicked, this, &FolderList::addTyped);
    connect(m_widgets.pRemove, &QAbstractButton::clicked, this, &FolderList::removeSelected);
    connect(m_widgets.pUp, &QAbstractButton::clicked, this, [this] { move(-1); });
    connect(m_widgets.pDown, &QAbstractButton::clicked, this, [this] { move(1); });
    // Entries change only by their tick.
    connect(m_widgets.pList, &QListWidget::itemChanged, this, &FolderList::onItemChanged);
}

void FolderList::load(const QStringList& listPaths, const QStringList& listProtected)
{
    // Entries made whole before they join the list: adding them says nothing.
    const QSignalBlocker block(m_widgets.pList);
    m_widgets.pList->clear();
    for (const QString& strPath : listPaths)
        m_widgets.pList->addItem(newItem(strPath, listProtected.contains(strPath)));
    // The blocked itemChanged cannot do this, so the set is rebuilt here, once for the whole list.
    m_protected = CProtectedFolders(protectedPaths());
}

QListWidgetItem* FolderList::newItem(const QString& strPath, bool bProtected)
{
    auto* pItem = new QListWidgetItem(strPath);
    pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
    pItem->setCheckState(bProtected ? Qt::Checked : Qt::Unchecked);
    pItem->setToolTip(
        tr("勾选即保护此目录：其中的文件照常查找和显示，但不会被选中，也不会被移动、复制或删除。"));
    return pItem;
}

QStringList FolderList::paths() const
{
    QStringList listPaths;
    for (int i = 0; i < m_widgets.pList->count(); ++i)
        listPaths.append(m_widgets.pList->item(i)->text());
    return listPaths;
}

QStringList FolderList::protectedPaths() const
{
    QStringList listPaths;
    for (int i = 0; i < m_widgets.pList->count(); ++i) {
        if (m_widgets.pList->item(i)->checkState() == Qt::Checked)
            listPaths.append(m_widgets.pList->item(i)->text());
    }
    return listPaths;
}

// Takes every entry, ticked or not: CProtectedFolders serves here as a set of one folder, not as a
// protection.
QList<CProtectedFolders> FolderList::eachFolder() const
{
    QList<CProtectedFolders> listFolders;
    for (const QString& strPath : paths())
        listFolders.append(CProtectedFolders({strPath}));
    return listFolders;
}

bool FolderList::isEmpty() const
{
    return m_widgets.pList->count() == 0;
}

void FolderList::showInfo(const QString& strText)
{
    Messages::inform(m_pParent, strText);
}

// Only fills the line; the folder joins the list through addTyped(). A cancelled dialog gives an
// empty path, and then neither the line nor the remembered folder changes.
void FolderList::choose()
{
    const QString strStart = m_widgets.pPath->text().isEmpty()
                                 ? m_state.startFolder(WindowState::SearchFolder)
                                 : m_widgets.pPath->text();
    const QString strPath = QFileDialog::getExistingDirectory(m_pParent, tr("请选择要查找的目录"), strStart,
                                                              QFileDialog::ShowDirsOnly);
    if (!strPath.isEmpty()) {
        m_state.remember(WindowState::SearchFolder, strPath);
        m_widgets.pPath->setText(strPath);
    }
}

bool FolderList::add(const QString& strPath)
{
    const CFileStat added = CFileStat::of(strPath);
    if (!added.bFolder) {
        showInfo(tr("目录不存在，请重新选择"));
        return false;
    }
    // The same folder as the file system tells it, by its identity: letter case then counts
    // exactly where the file system makes it count, and another spelling of one folder
    // ("photos/", a link) is still the same folder.
    for (const QString& strListed : paths()) {
        const CFileStat listed = CFileStat::of(strListed);
        // A listed path that is no folder now can match by its text alone, as its id is not
        // compared.
        if (strListed == strPath || (listed.bFolder && listed.id == added.id)) {
            showInfo(tr("请不要重复添加目录"));
            return false;
        }
    }
    // Added without a tick, so m_protected stays right as it is.
    m_widgets.pList->addItem(newItem(strPath, false));
    emit changed();
    return true;
}

void FolderList::addTyped()
{
    const QString strPath = m_widgets.pPath->text();
    if (strPath.isEmpty()) {
        showInfo(tr("请选择一个要添加的目录"));
        return;
    }
    add(strPath);
}

void FolderList::addDropped(const QString& strPath)
{
    m_widgets.pPath->setText(strPath);
    add(strPath);
}

void FolderList::move(int iBy)
{
    // The order is the priority of "按目录顺序保留".
    QListWidget* pList = m_widgets.pList;
    const int iRow = pList->currentRow();
    // No current entry gives row -1. At either end nothing moves: of 3 entries, row 2 moved by 1
    // would be 3, which is not below the count.
    if (iRow < 0 || iRow + iBy < 0 || iRow + iBy >= pList->count())
        return;
    // takeItem() hands the item over undeleted, its tick included, and insertItem() gives it back
    // to the list. Setting the current row again lets repeated clicks move the same entry on.
    QListWidgetItem* pItem = pList->takeItem(iRow);
    pList->insertItem(iRow + iBy, pItem);
    pList->setCurrentRow(iRow + iBy);
    emit changed();
}

void FolderList::removeSelected()
{
    if (m_widgets.pList->count() == 0) {
        showInfo(tr("列表中没有目录"));
        return;
    }
    const QList<QListWidgetItem*> listSelected = m_widgets.pList->selectedItems();
    if (listSelected.isEmpty()) {
        showInfo(tr("请选择要删除的目录"));
        return;
    }
    // One entry at a time (the list selects one); a protection is dropped only when asked for.
    QListWidgetItem* pItem = listSelected.first();
    // Read before the item is deleted, as the rebuild and the signal below still depend on it.
    const bool bProtected = pItem->checkState() == Qt::Checked;
    if (bProtected && !Messages::confirm(m_pParent,
                                         tr("“%1”是受保护的目录。从列表中删除后，其中的文件不再受保护，"
                                            "可以被选中和处理。\n\n确定要删除吗？")
                                             .arg(pItem->text()),
                                         false))
        return;
    // Deleting an item also takes it out of its list widget, so protectedPaths() below no longer
    // sees it.
    delete pItem;
    if (bProtected) {
        m_protected = CProtectedFolders(protectedPaths());
        emit protectionChanged();
    }
    emit changed();
}

void FolderList::protect(const QString& strFolder)
{
    // Compared as cleaned text, without asking the disk as add() does: "/a/b/" and "/a/./b" both
    // become "/a/b", while a link to that folder does not match and gets an entry of its own.
    const QString strClean = QDir(strFolder).absolutePath();
    for (int i = 0; i < m_widgets.pList->count(); ++i) {
        QListWidgetItem* pItem = m_widgets.pList->item(i);
        if (QDir(pItem->text()).absolutePath() == strClean) {
            // For an entry ticked already nothing changes, so no signal goes out.
            pItem->setCheckState(Qt::Checked); // itemChanged does the rest
            return;
        }
    }
    // Listed as well: the walk records each file once, however its folders are listed.
    {
        const QSignalBlocker block(m_widgets.pList);
        m_widgets.pList->addItem(newItem(strFolder, true));
    }
    // Called by hand once the blocker is gone, since a new entry is not a changed item.
    onItemChanged();
}

void FolderList::onItemChanged()
{
    // Rebuilt first, so that a listener to either signal finds the new set in protection().
    m_protected = CProtectedFolders(protectedPaths());
    emit protectionChanged();
    emit changed();
}
