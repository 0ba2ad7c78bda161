#pragma once

#include <QTreeWidgetItem>

// A result row that keeps its check state (column 0) in a byte of its own. The base class
// keeps it in a list of role values allocated per row, about a hundred bytes a row more: at a
// million rows, a hundred megabytes for one byte of state each.
class CCheckRow : public QTreeWidgetItem
{
public:
    explicit CCheckRow(int iType) : QTreeWidgetItem(iType) { setFlags(flags() | Qt::ItemIsUserCheckable); }

    QVariant data(int iColumn, int iRole) const override
    {
        if (iColumn == 0 && iRole == Qt::CheckStateRole)
            return int(m_eCheck);
        return QTreeWidgetItem::data(iColumn, iRole);
    }
    void setData(int iColumn, int iRole, const QVariant& value) override
    {
        if (iColumn != 0 || iRole != Qt::CheckStateRole) {
            QTreeWidgetItem::setData(iColumn, iRole, value);
            return;
        }
        const auto eCheck = static_cast<Qt::CheckState>(value.toInt());
        if (eCheck == m_eCheck)
            return;
        m_eCheck = eCheck;
        emitDataChanged(); // the view repaints it; the tree hears of the change (itemChanged)
    }

private:
    Qt::CheckState m_eCheck = Qt::Unchecked;
};
