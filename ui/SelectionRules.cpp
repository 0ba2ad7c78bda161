#include "SelectionRules.h"

#include "FileRow.h"
#include "actions/CProtectedFolders.h"
#include "record/CFileInfo.h"

#include <QTreeWidget>

namespace {
CFileRow* fileRow(QTreeWidgetItem* pItem)
{
    return pItem->type() == CFileRow::Type ? static_cast<CFileRow*>(pItem) : nullptr;
}
} // namespace

namespace SelectionRules {

Ticks keepBest(QTreeWidget* pTree, const Better& better, const GroupDone& onGroup)
{
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        if (pGroup->isHidden())
            continue; // the filter hides it
        CFileRow* pKeep = nullptr;
        bool bProtected = false;
        for (int c = 0; c < pGroup->childCount(); ++c) {
            CFileRow* pRow = fileRow(pGroup->child(c));
            if (!pRow)
                continue;
            bProtected = bProtected || pRow->isProtected();
            if (!pKeep || better(*pRow->fileInfo(), *pKeep->fileInfo()))
                pKeep = pRow;
        }
        for (int c = 0; c < pGroup->childCount(); ++c) {
            CFileRow* pRow = fileRow(pGroup->child(c));
            if (pRow)
                pRow->setCheckState(0, pRow == pKeep && !bProtected ? Qt::Unchecked : Qt::Checked);
        }
        onGroup(pGroup);
    }
    return count(pTree);
}

Ticks tickWhere(QTreeWidget* pTree, const Where& where, bool bTick, const GroupDone& onGroup)
{
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        if (pGroup->isHidden())
            continue; // the filter hides it
        QList<CFileRow*> listHit;
        bool bOtherStays = false; // a file of the group stays unticked whatever this does
        for (int c = 0; c < pGroup->childCount(); ++c) {
            CFileRow* pRow = fileRow(pGroup->child(c));
            if (!pRow)
                continue;
            if (where(*pRow->fileInfo()) && !pRow->isProtected())
                listHit.append(pRow);
            else if (pRow->checkState(0) != Qt::Checked)
                bOtherStays = true;
        }
        if (listHit.isEmpty())
            continue;
        for (int i = 0; i < listHit.size(); ++i) {
            const bool bLastCopy = bTick && !bOtherStays && i == 0;
            listHit[i]->setCheckState(0, bTick && !bLastCopy ? Qt::Checked : Qt::Unchecked);
        }
        onGroup(pGroup);
    }
    return count(pTree);
}

Ticks keepWhere(QTreeWidget* pTree, const Where& where, const GroupDone& onGroup)
{
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        if (pGroup->isHidden())
            continue; // the filter hides it
        bool bHit = false;
        for (int c = 0; c < pGroup->childCount() && !bHit; ++c) {
            CFileRow* pRow = fileRow(pGroup->child(c));
            bHit = pRow && where(*pRow->fileInfo());
        }
        if (!bHit)
            continue;
        for (int c = 0; c < pGroup->childCount(); ++c) {
            CFileRow* pRow = fileRow(pGroup->child(c));
            if (pRow)
                pRow->setCheckState(0, where(*pRow->fileInfo()) ? Qt::Unchecked : Qt::Checked);
        }
        onGroup(pGroup);
    }
    return count(pTree);
}

Ticks invert(QTreeWidget* pTree, const GroupDone& onGroup)
{
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        if (pGroup->isHidden())
            continue; // the filter hides it
        for (int c = 0; c < pGroup->childCount(); ++c) {
            QTreeWidgetItem* pRow = pGroup->child(c);
            pRow->setCheckState(0, pRow->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        onGroup(pGroup);
    }
    return count(pTree);
}

Ticks count(QTreeWidget* pTree)
{
    Ticks ticks;
    for (int g = 0; g < pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        int iTicked = 0;
        for (int c = 0; c < pGroup->childCount(); ++c)
            iTicked += pGroup->child(c)->checkState(0) == Qt::Checked ? 1 : 0;
        ticks.iFiles += iTicked;
        ticks.iGroups += iTicked > 0 ? 1 : 0;
    }
    return ticks;
}

int folderRank(const QList<CProtectedFolders>& listFolders, const CFileInfo& record)
{
    for (int i = 0; i < listFolders.size(); ++i) {
        if (listFolders[i].covers(record))
            return i;
    }
    return int(listFolders.size());
}

} // namespace SelectionRules
