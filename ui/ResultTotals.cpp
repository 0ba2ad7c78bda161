#include "ResultTotals.h"

#include "FileRow.h"
#include "GroupRow.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

ResultTotals::ResultTotals(QTreeWidget* pTree, QLabel* pLabel, QObject* pParent)
    : QObject(pParent), m_pTree(pTree), m_pLabel(pLabel)
{
    m_pLabel->setObjectName(QStringLiteral("lbTotals"));
    // Ticks by hand reach the model; the program's own ticks are held back from it and say so
    // by schedule().
    QAbstractItemModel* pModel = pTree->model();
    connect(pModel, &QAbstractItemModel::dataChanged, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::rowsInserted, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::rowsRemoved, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::modelReset, this, &ResultTotals::schedule);
    recount();
}

void ResultTotals::schedule()
{
    if (m_bDue)
        return;
    m_bDue = true;
    QTimer::singleShot(0, this, &ResultTotals::recount);
}

void ResultTotals::recount()
{
    m_bDue = false;
    m_counts = count(m_pTree);
    m_pLabel->setText(text(m_counts));
}

ResultTotals::Counts ResultTotals::count(const QTreeWidget* pTree)
{
    Counts counts;
    const int iGroups = pTree->topLevelItemCount();
    for (int g = 0; g < iGroups; ++g) {
        const QTreeWidgetItem* pGroup = pTree->topLevelItem(g);
        if (pGroup->type() == CGroupRow::Type)
            counts.iFreeable += static_cast<const CGroupRow*>(pGroup)->freeable();
        ++counts.iGroups;
        for (int i = 0; i < pGroup->childCount(); ++i) {
            const QTreeWidgetItem* pRow = pGroup->child(i);
            if (pRow->type() != CFileRow::Type)
                continue;
            ++counts.iFiles;
            if (pRow->checkState(0) != Qt::Checked)
                continue;
            const CFileInfo* pFileInfo = static_cast<const CFileRow*>(pRow)->fileInfo();
            ++counts.iTicked;
            counts.iTickedBytes += pFileInfo->iFileSize;
            if (!pFileInfo->bLink)
                counts.iTickedFreed += pFileInfo->iFileSize;
        }
    }
    return counts;
}

QString ResultTotals::text(const Counts& counts)
{
    // What the ticked files would free is said apart only where links make it less.
    const QString strTicked =
        counts.iTickedFreed == counts.iTickedBytes
            ? CSizeText::text(counts.iTickedBytes)
            : tr("%1，可释放 %2")
                  .arg(CSizeText::text(counts.iTickedBytes), CSizeText::text(counts.iTickedFreed));
    return tr("已选中 %1 个文件（%2）；共 %3 组 %4 个文件，可释放 %5")
        .arg(counts.iTicked)
        .arg(strTicked)
        .arg(counts.iGroups)
        .arg(counts.iFiles)
        .arg(CSizeText::text(counts.iFreeable));
}
