#pragma once

// The result view as the tests read and tick it: a row is an index of the view's model (kept
// across sorts), with the calls the tests use on it, so that a test says what a user sees
// (texts, ticks, hidden and expanded groups) and ticks through the model as a click does.

#include <QAbstractItemModel>
#include <QBrush>
#include <QHeaderView>
#include <QList>
#include <QPersistentModelIndex>
#include <QTreeView>

namespace WindowDriver {

class Row
{
public:
    Row() = default;
    Row(QTreeView* pView, const QModelIndex& index) : m_pView(pView), m_index(index) {}
    // Rows are values; -> lets a test read like one that holds items.
    Row* operator->() { return this; }
    const Row* operator->() const { return this; }
    explicit operator bool() const { return m_index.isValid(); }
    bool operator==(const Row& other) const { return m_index == other.m_index; }
    bool operator!=(const Row& other) const { return !(*this == other); }

    QModelIndex index(int iColumn = 0) const { return QModelIndex(m_index).siblingAtColumn(iColumn); }
    int childCount() const { return m_index.model()->rowCount(index()); }
    Row child(int i) const { return Row(m_pView, m_index.model()->index(i, 0, index())); }
    Row parent() const { return Row(m_pView, m_index.parent()); }
    Qt::CheckState checkState(int iColumn) const
    {
        return Qt::CheckState(index(iColumn).data(Qt::CheckStateRole).toInt());
    }
    void setCheckState(int iColumn, Qt::CheckState eState)
    {
        m_pView->model()->setData(index(iColumn), int(eState), Qt::CheckStateRole);
    }
    QString text(int iColumn) const { return index(iColumn).data().toString(); }
    QVariant data(int iColumn, int iRole) const { return index(iColumn).data(iRole); }
    QString toolTip(int iColumn) const { return data(iColumn, Qt::ToolTipRole).toString(); }
    QBrush foreground(int iColumn) const { return data(iColumn, Qt::ForegroundRole).value<QBrush>(); }
    Qt::ItemFlags flags() const { return index().flags(); }
    bool isHidden() const { return m_pView->isRowHidden(m_index.row(), m_index.parent()); }
    bool isExpanded() const { return m_pView->isExpanded(index()); }

private:
    QTreeView* m_pView = nullptr;
    QPersistentModelIndex m_index;
};

class ResultTree
{
public:
    ResultTree() = default;
    explicit ResultTree(QTreeView* pView) : m_pView(pView) {}
    ResultTree* operator->() { return this; }
    const ResultTree* operator->() const { return this; }

    QTreeView* view() const { return m_pView; }
    QAbstractItemModel* model() const { return m_pView->model(); }
    int topLevelItemCount() const { return model()->rowCount(); }
    Row topLevelItem(int g) const { return Row(m_pView, model()->index(g, 0)); }
    int columnCount() const { return model()->columnCount(); }
    QString headerText(int iColumn) const { return model()->headerData(iColumn, Qt::Horizontal).toString(); }
    QString headerToolTip(int iColumn) const
    {
        return model()->headerData(iColumn, Qt::Horizontal, Qt::ToolTipRole).toString();
    }
    QHeaderView* header() const { return m_pView->header(); }
    QWidget* viewport() const { return m_pView->viewport(); }
    int columnWidth(int iColumn) const { return m_pView->columnWidth(iColumn); }
    void setColumnWidth(int iColumn, int iWidth) { m_pView->setColumnWidth(iColumn, iWidth); }
    // The first row whose text in a column is strText.
    Row findRow(const QString& strText, int iColumn) const
    {
        for (const Row& row : allRows()) {
            if (row.text(iColumn) == strText)
                return row;
        }
        return Row();
    }
    QRect visualItemRect(const Row& row) const { return m_pView->visualRect(row.index()); }
    void scrollToItem(const Row& row) { m_pView->scrollTo(row.index()); }
    void setCurrentItem(const Row& row) { m_pView->setCurrentIndex(row.index()); }
    Row currentItem() const { return Row(m_pView, m_pView->currentIndex().siblingAtColumn(0)); }
    // Every row in the tree's order: each group, then its files.
    QList<Row> allRows() const
    {
        QList<Row> list;
        for (int g = 0; g < topLevelItemCount(); ++g) {
            const Row group = topLevelItem(g);
            list.append(group);
            for (int c = 0; c < group.childCount(); ++c)
                list.append(group.child(c));
        }
        return list;
    }
    // The row at a point of the viewport.
    Row itemAt(const QPoint& pos) const { return Row(m_pView, m_pView->indexAt(pos).siblingAtColumn(0)); }

private:
    QTreeView* m_pView = nullptr;
};

} // namespace WindowDriver
