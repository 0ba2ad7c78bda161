#pragma once

#include "CheckRow.h"

class CFileInfo;

// A file's row in the result tree. Its texts are read from its record when the view asks for
// them, not kept in the row: a large result then costs the rows little memory and little
// time to build. Only its check state is kept in the row itself.
class CFileRow : public CCheckRow
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    // The item data role under which the row gives its CFileInfo* (column 0).
    static constexpr int FileInfoRole = Qt::UserRole + 10;

    explicit CFileRow(CFileInfo* pFileInfo);

    CFileInfo* fileInfo() const { return m_pFileInfo; }
    QVariant data(int iColumn, int iRole) const override;
    // A row of a protected folder's file: marked, unticked, and no tick is ever taken, whoever
    // sets it (a click, a rule, its group).
    void setData(int iColumn, int iRole, const QVariant& value) override;
    // By the view's sort column; equal rows by folder and name.
    bool operator<(const QTreeWidgetItem& other) const override;
    bool isProtected() const { return m_bProtected; }
    void setProtected(bool bProtected);

private:
    CFileInfo* m_pFileInfo; // owned by the search's worker
    bool m_bProtected = false;
};
