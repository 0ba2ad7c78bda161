/*
 * Supplies a file row's texts, tooltips and sort order straight from its record, and keeps ticks
 * off protected files. The view calls data() whenever it needs a cell, so the record must outlive
 * the row and must not be null. Ticks from any source pass through setData(), which setProtected()
 * relies on to keep a protected row unticked. What is displayed can carry added marks, but sorting
 * compares the plain values of the records.
 */
#include "FileRow.h"

#include "base/CSizeText.h"
#include "record/CFileInfo.h"
#include "record/CTimeText.h"

#include <QBrush>
#include <QCoreApplication>
#include <QTreeWidget>

CFileRow::CFileRow(CFileInfo* pFileInfo) : CCheckRow(Type), m_pFileInfo(pFileInfo) {}

QVariant CFileRow::data(int iColumn, int iRole) const
{
    if (iRole == Qt::DisplayRole) {
        switch (iColumn) {
        case 0:
            return m_pFileInfo->strFilePath;
        case 1:
            // A name that is only a link to the file says so: removing it frees nothing.
            return m_pFileInfo->strFileName +
                   (m_pFileInfo->bLink ? QCoreApplication::translate("MainWindow", "（链接）") : QString()) +
                   (m_bProtected ? QCoreApplication::translate("MainWindow", "（保护）") : QString());
        case 2:
            return CSizeText::text(m_pFileInfo->iFileSize);
        case 3:
            return m_pFileInfo->fileType().toString();
        case 4:
            return CTimeText::text(m_pFileInfo->iCreationTime);
        case 5:
            return CTimeText::text(m_pFileInfo->iLastWriteTime);
        case 6:
            return m_pFileInfo->strFullMD5;
        default:
            break;
        }
    } else if (iRole == Qt::TextAlignmentRole && iColumn == 2) {
        // The order of these branches decides which tooltip wins: the size column gives the exact
        // size even for a protected file, and elsewhere protection comes before the link. A
        // protected link therefore explains its protection.
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    } else if (iRole == Qt::ToolTipRole && iColumn == 2) {
        return CSizeText::exact(m_pFileInfo->iFileSize);
    } else if (iRole == Qt::ToolTipRole && m_bProtected) {
        return QCoreApplication::translate(
            "MainWindow", "此文件位于受保护的目录中：只显示，不会被选中，也不会被移动、复制或删除。");
    } else if (iRole == Qt::ToolTipRole && m_pFileInfo->bLink) {
        return QCoreApplication::translate(
            "MainWindow", "这是指向文件的链接，文件本身在别处：删除它或移到回收站只去掉链接，不释放空间。");
    } else if (iRole == FileInfoRole && iColumn == 0) {
        return QVariant::fromValue(m_pFileInfo);
    }
    return CCheckRow::data(iColumn, iRole);
}

void CFileRow::setData(int iColumn, int iRole, const QVariant& value)
{
    // Refuses a partial tick as well as a full one, but lets Unchecked through, so that clearing a
    // row works whether it is protected or not.
    if (m_bProtected && iRole == Qt::CheckStateRole && value.toInt() != Qt::Unchecked)
        return;
    CCheckRow::setData(iColumn, iRole, value);
}

void CFileRow::setProtected(bool bProtected)
{
    // Besides saving work, this keeps rows that were never protected from storing a brush in the
    // base class.
    if (bProtected == m_bProtected)
        return;
    // The tick is lost for good: lifting the protection later makes the row tickable again but
    // does not restore it.
    if (bProtected)
        setCheckState(0, Qt::Unchecked);
    m_bProtected = bProtected;
    setFlags(bProtected ? flags() & ~Qt::ItemIsUserCheckable : flags() | Qt::ItemIsUserCheckable);
    setForeground(1, bProtected ? QBrush(Qt::darkGreen) : QBrush());
}

bool CFileRow::operator<(const QTreeWidgetItem& other) const
{
    // Guards the cast below, which is valid only for another file row.
    if (other.type() != Type)
        return QTreeWidgetItem::operator<(other);
    const CFileInfo& a = *m_pFileInfo;
    const CFileInfo& b = *static_cast<const CFileRow&>(other).m_pFileInfo;
    const QTreeWidget* pTree = treeWidget();
    int c = 0;
    switch (pTree ? pTree->sortColumn() : 0) {
    case 1:
        c = a.strFileName.compare(b.strFileName, Qt::CaseInsensitive);
        break;
    case 2:
        // Compared, not subtracted: 5 GiB minus 1 GiB is 4294967296, which cut down to a 32-bit
        // int would be 0 and make the two files look equal.
        c = a.iFileSize < b.iFileSize ? -1 : (a.iFileSize > b.iFileSize ? 1 : 0);
        break;
    case 3:
        c = a.fileType().compare(b.fileType(), Qt::CaseInsensitive);
        break;
    case 4:
        c = a.iCreationTime < b.iCreationTime ? -1 : (a.iCreationTime > b.iCreationTime ? 1 : 0);
        break;
    case 5:
        c = a.iLastWriteTime < b.iLastWriteTime ? -1 : (a.iLastWriteTime > b.iLastWriteTime ? 1 : 0);
        break;
    case 6:
        c = a.strFullMD5.compare(b.strFullMD5);
        break;
    default:
        break;
    }
    // Equal in the column: by folder, then name, as the search lists them.
    if (c == 0)
        c = a.strFilePath.compare(b.strFilePath, Qt::CaseInsensitive);
    if (c == 0)
        c = a.strFileName.compare(b.strFileName, Qt::CaseInsensitive);
    // Rows equal in the column, folder and name give false both ways round, as a sort requires of
    // its comparison.
    return c < 0;
}
