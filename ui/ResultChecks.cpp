#include "ResultChecks.h"

#include "FileRow.h"
#include "ResultTotals.h"

#include <QTreeWidget>

namespace ResultChecks {

void setChecked(QTreeWidgetItem* pItem, bool bChecked)
{
    const int iCount = pItem->childCount();
    for (int i = 0; i < iCount; ++i)
        setChecked(pItem->child(i), bChecked);
    // A group's state comes from its files, which a protected one may have refused.
    if (iCount > 0)
        updateGroup(pItem);
    else
        pItem->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
}

void updateGroup(QTreeWidgetItem* pGroup)
{
    // A group without files is left as it is.
    if (pGroup->childCount() > 0)
        pGroup->setCheckState(0, siblingState(pGroup->child(0)));
}

Qt::CheckState siblingState(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* pParent = pItem->parent();
    if (!pParent)
        return pItem->checkState(0);
    // Protected files never take a tick: the group counts the others.
    int iChecked = 0;
    int iUnchecked = 0;
    for (int i = 0; i < pParent->childCount(); ++i) {
        QTreeWidgetItem* pChild = pParent->child(i);
        if (pChild->type() == CFileRow::Type && static_cast<CFileRow*>(pChild)->isProtected())
            continue;
        switch (pChild->checkState(0)) {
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
    return iUnchecked > 0 || iChecked == 0 ? Qt::Unchecked : Qt::Checked;
}

void updateParents(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* pRow = pItem;
    while (QTreeWidgetItem* pParent = pRow->parent()) {
        pParent->setCheckState(0, siblingState(pRow));
        pRow = pParent;
    }
}

CheckHold::CheckHold(QTreeWidget* pTree, ResultTotals* pTotals)
    : m_pTree(pTree), m_pTotals(pTotals), m_blocker(pTree->model())
{
}

CheckHold::~CheckHold()
{
    m_blocker.unblock();
    m_pTree->viewport()->update();
    m_pTotals->schedule(); // the model said nothing of the ticks
}

} // namespace ResultChecks
