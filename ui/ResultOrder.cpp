#include "ResultOrder.h"

#include "FileRow.h"
#include "record/CFileInfo.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

ResultOrder::ResultOrder(QTreeWidget* pTree, QComboBox* pOrder, QLineEdit* pFilter, QObject* pParent)
    : QObject(pParent), m_pTree(pTree), m_pOrder(pOrder), m_pFilter(pFilter), m_pFilterTimer(new QTimer(this))
{
    // In the order of CGroupRow::Order.
    m_pOrder->addItems(
        {tr("按可释放空间"), tr("按文件大小"), tr("按文件数量"), tr("按文件名称"), tr("按查找顺序")});
    QHeaderView* pHeader = m_pTree->header();
    pHeader->setSectionsClickable(true);
    pHeader->setSortIndicatorShown(true);
    pHeader->setSortIndicator(0, Qt::AscendingOrder);
    m_pTree->headerItem()->setToolTip(0, tr("按所选的分组顺序排列各组，组内按路径"));
    connect(pHeader, &QHeaderView::sortIndicatorChanged, this, &ResultOrder::onSortIndicatorChanged);
    connect(m_pOrder, qOverload<int>(&QComboBox::activated), this, [this](int iIndex) {
        setGroupOrder(CGroupRow::Order(iIndex));
        setSort(0, Qt::AscendingOrder);
        sortNow();
        emit orderChanged();
    });

    // One pass after a pause in the typing, not one per key.
    m_pFilterTimer->setSingleShot(true);
    m_pFilterTimer->setInterval(150);
    connect(m_pFilterTimer, &QTimer::timeout, this, &ResultOrder::filterNow);
    connect(m_pFilter, &QLineEdit::textChanged, m_pFilterTimer, qOverload<>(&QTimer::start));
}

CGroupRow::Order ResultOrder::groupOrder() const
{
    return m_eGroupOrder;
}

void ResultOrder::setGroupOrder(CGroupRow::Order eOrder)
{
    m_eGroupOrder = eOrder;
    m_pOrder->setCurrentIndex(int(eOrder));
}

int ResultOrder::column() const
{
    return m_pTree->header()->sortIndicatorSection();
}

Qt::SortOrder ResultOrder::order() const
{
    return m_pTree->header()->sortIndicatorOrder();
}

void ResultOrder::setSort(int iColumn, Qt::SortOrder eOrder)
{
    m_bSorting = true;
    m_pTree->header()->setSortIndicator(qBound(0, iColumn, m_pTree->columnCount() - 1), eOrder);
    m_bSorting = false;
}

bool ResultOrder::restoreHeader(const QByteArray& state)
{
    m_bSorting = true;
    const bool bRestored = m_pTree->header()->restoreState(state);
    // Sorting stays the program's: the view would sort on every change of the sort column.
    m_pTree->header()->setSectionsClickable(true);
    m_pTree->header()->setSortIndicatorShown(true);
    m_bSorting = false;
    return bRestored;
}

void ResultOrder::onSortIndicatorChanged(int, Qt::SortOrder)
{
    if (m_bSorting)
        return;
    sortNow();
    emit orderChanged();
}

void ResultOrder::sortNow()
{
    // The model sorts the groups, then the files of each, in one layout change for the view.
    CGroupRow::setFirstColumnOrder(m_eGroupOrder);
    m_pTree->sortItems(column(), order());
}

ResultOrder::Filter::Filter(const QString& strFilter) : strText(strFilter.trimmed())
{
    bWildcard = strText.contains(QLatin1Char('*')) || strText.contains(QLatin1Char('?'));
    bSeparator = strText.contains(QLatin1Char('/')) || strText.contains(QLatin1Char('\\'));
    if (bWildcard)
        wildcard = QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                          strText, QRegularExpression::UnanchoredWildcardConversion),
                                      QRegularExpression::CaseInsensitiveOption);
}

bool ResultOrder::Filter::matches(const QTreeWidgetItem* pGroup) const
{
    if (strText.isEmpty())
        return true;
    for (int i = 0; i < pGroup->childCount(); ++i) {
        const QTreeWidgetItem* pRow = pGroup->child(i);
        if (pRow->type() != CFileRow::Type)
            continue;
        const CFileInfo* pFileInfo = static_cast<const CFileRow*>(pRow)->fileInfo();
        // The folder and the name alone answer most texts without joining them; only a text
        // with a separator can match across the two.
        if (!bWildcard && (pFileInfo->strFilePath.contains(strText, Qt::CaseInsensitive) ||
                           pFileInfo->strFileName.contains(strText, Qt::CaseInsensitive)))
            return true;
        if (!bWildcard && !bSeparator)
            continue;
        const QString strPath = pFileInfo->fullPath();
        if (bWildcard ? wildcard.match(strPath).hasMatch() : strPath.contains(strText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ResultOrder::filterNow()
{
    m_pFilterTimer->stop();
    m_iHidden = 0;
    const Filter filter(m_pFilter->text()); // made once for every group
    const int iGroups = m_pTree->topLevelItemCount();
    for (int g = 0; g < iGroups; ++g) {
        QTreeWidgetItem* pGroup = m_pTree->topLevelItem(g);
        const bool bHide = !filter.matches(pGroup);
        if (pGroup->isHidden() != bHide)
            pGroup->setHidden(bHide);
        m_iHidden += bHide ? 1 : 0;
    }
    emit filtered();
}
