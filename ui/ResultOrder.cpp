/*
 * Keeps the tree's sort and its filter in step with the widgets that set them. The header's sort
 * indicator is the only store of column and direction, and m_eGroupOrder holds what the first
 * column sorts by; a header click or a choice in the combo box ends in sortNow(), which hands all
 * three to the model. Typing runs through a timer to filterNow(), which hides rows in the view and
 * marks the same groups in the model.
 */
#include "ResultOrder.h"

#include "record/CFileInfo.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

ResultOrder::ResultOrder(QTreeView* pView, ResultModel* pModel, QComboBox* pOrder, QLineEdit* pFilter,
                         QObject* pParent)
    : QObject(pParent), m_pView(pView), m_pModel(pModel), m_pOrder(pOrder), m_pFilter(pFilter),
      m_pFilterTimer(new QTimer(this))
{
    // In the order of ResultModel::Order.
    m_pOrder->addItems(
        {tr("按可释放空间"), tr("按文件大小"), tr("按文件数量"), tr("按文件名称"), tr("按查找顺序")});
    QHeaderView* pHeader = m_pView->header();
    pHeader->setSectionsClickable(true);
    pHeader->setSortIndicatorShown(true);
    // Set before the connection below, so building the object sorts nothing.
    pHeader->setSortIndicator(0, Qt::AscendingOrder);
    connect(pHeader, &QHeaderView::sortIndicatorChanged, this, &ResultOrder::onSortIndicatorChanged);
    // activated comes from the user's choice alone, so setGroupOrder() called by the program does
    // not sort. setSort() silences the header, hence the explicit sortNow() and the one
    // orderChanged().
    connect(m_pOrder, qOverload<int>(&QComboBox::activated), this, [this](int iIndex) {
        setGroupOrder(ResultModel::Order(iIndex));
        setSort(0, Qt::AscendingOrder);
        sortNow();
        emit orderChanged();
    });

    // One pass after a pause in the typing, not one per key.
    m_pFilterTimer->setSingleShot(true);
    m_pFilterTimer->setInterval(150);
    connect(m_pFilterTimer, &QTimer::timeout, this, &ResultOrder::filterNow);
    // Each change restarts the 150 ms: keys at 0, 100 and 200 ms give one pass at 350 ms.
    connect(m_pFilter, &QLineEdit::textChanged, m_pFilterTimer, qOverload<>(&QTimer::start));
}

ResultModel::Order ResultOrder::groupOrder() const
{
    return m_eGroupOrder;
}

void ResultOrder::setGroupOrder(ResultModel::Order eOrder)
{
    m_eGroupOrder = eOrder;
    m_pOrder->setCurrentIndex(int(eOrder));
}

int ResultOrder::column() const
{
    return m_pView->header()->sortIndicatorSection();
}

Qt::SortOrder ResultOrder::order() const
{
    return m_pView->header()->sortIndicatorOrder();
}

void ResultOrder::setSort(int iColumn, Qt::SortOrder eOrder)
{
    m_bSorting = true;
    // A column out of range is pulled to the nearest one: with seven columns, 9 becomes 6 and -1
    // becomes 0.
    m_pView->header()->setSortIndicator(qBound(0, iColumn, m_pModel->columnCount() - 1), eOrder);
    m_bSorting = false;
}

bool ResultOrder::restoreHeader(const QByteArray& state)
{
    // Restoring can move the indicator and emit its signal; the flag keeps that from sorting.
    // Callers sort afterwards with sortNow().
    m_bSorting = true;
    const bool bRestored = m_pView->header()->restoreState(state);
    // Sorting stays the program's: the view would sort on every change of the sort column.
    m_pView->header()->setSectionsClickable(true);
    m_pView->header()->setSortIndicatorShown(true);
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
    m_pModel->sortGroups(column(), order(), m_eGroupOrder);
}

ResultOrder::Filter::Filter(const QString& strFilter) : strText(strFilter.trimmed())
{
    bWildcard = strText.contains(QLatin1Char('*')) || strText.contains(QLatin1Char('?'));
    bSeparator = strText.contains(QLatin1Char('/')) || strText.contains(QLatin1Char('\\'));
    // Unanchored, so the pattern may match anywhere in the path; anchored, it would have to cover
    // all of it.
    if (bWildcard)
        wildcard = QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                          strText, QRegularExpression::UnanchoredWildcardConversion),
                                      QRegularExpression::CaseInsensitiveOption);
}

bool ResultOrder::Filter::matches(const ResultGroup& group) const
{
    if (strText.isEmpty())
        return true;
    for (const ResultFile& file : group.files) {
        const CFileInfo* pFileInfo = file.pFileInfo;
        // The folder and the name alone answer most texts without joining them; only a text
        // with a separator can match across the two.
        if (!bWildcard && (pFileInfo->strFilePath.contains(strText, Qt::CaseInsensitive) ||
                           pFileInfo->strFileName.contains(strText, Qt::CaseInsensitive)))
            return true;
        if (!bWildcard && !bSeparator)
            continue;
        // For a file cat.jpg in the folder photos, "cat" was found above, while "photos/cat" is
        // found only in the joined path.
        const QString strPath = pFileInfo->fullPath();
        if (bWildcard ? wildcard.match(strPath).hasMatch() : strPath.contains(strText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ResultOrder::filterNow()
{
    // A pass still waiting for the typing pause would only repeat this one.
    m_pFilterTimer->stop();
    m_iHidden = 0;
    const Filter filter(m_pFilter->text()); // made once for every group
    const QModelIndex root;
    for (int g = 0; g < m_pModel->groupCount(); ++g) {
        ResultGroup& group = m_pModel->group(g);
        group.bHidden = !filter.matches(group);
        // Asks the view, not the group's old flag, since a reset clears only the view's side; rows
        // already right are spared a new layout.
        if (m_pView->isRowHidden(g, root) != group.bHidden)
            m_pView->setRowHidden(g, root, group.bHidden);
        m_iHidden += group.bHidden ? 1 : 0;
    }
    emit filtered();
}
