#pragma once

#include "CheckRow.h"

// A group's row in the result tree: its title (the search's text for the group), and what
// the group holds, worked out from its file rows by refresh(): the files, their size, and the
// space that removing all but one would free. It shows the title in the first column and that
// summary in the second.
//
// Rows sort by the view's sort column. Groups by the column's own measure (name, largest size,
// type, earliest time, digest); by the group order set with setFirstColumnOrder for the first
// column (the sorter sets it before each sort: one comparison reads it thousands of times). Ties keep the
// order in which the search found the groups.
class CGroupRow : public CCheckRow
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 2;
    // The orders of the first column, as kept in the settings.
    enum Order
    {
        FreeSpace = 0,
        Size,
        Files,
        Name,
        Found
    };
    static void setFirstColumnOrder(Order eOrder) { s_eFirstColumnOrder = eOrder; }

    CGroupRow(const QString& strTitle, int iFound);

    const QString& title() const { return m_strTitle; }
    int found() const { return m_iFound; }
    // Works the summary out again from the file rows; after rows were added or removed.
    void refresh();
    int files() const { return m_iFiles; }
    qint64 bytes() const { return m_iBytes; }
    // The space removing every file but the largest frees; names that are links free nothing.
    qint64 freeable() const { return m_iFreeable; }

    QVariant data(int iColumn, int iRole) const override;
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    // Whether this group comes before other in the first column's order.
    bool before(const CGroupRow& other, Order eOrder) const;

    static inline Order s_eFirstColumnOrder = FreeSpace;

    QString m_strTitle;
    int m_iFound;
    int m_iFiles = 0;
    qint64 m_iBytes = 0;
    qint64 m_iLargest = 0;
    qint64 m_iFreeable = 0;
};
