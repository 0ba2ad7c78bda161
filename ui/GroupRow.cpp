/*
 * Sums up the file rows under a group and orders the groups against each other. refresh() walks
 * the children and stores the totals; data() and the comparisons then use those stored numbers, so
 * refresh() has to run after the children change and before the group is shown or sorted. Type,
 * name, times and digest are not stored but looked up in the children during a comparison. The
 * order of the first column is one static setting shared by all groups, so it must not change
 * during a sort.
 */
#include "GroupRow.h"

#include "FileRow.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>

// The totals stay zero until refresh() is called. iFound settles ties, so each group needs its own
// number for a definite order.
CGroupRow::CGroupRow(const QString& strTitle, int iFound)
    : CCheckRow(Type), m_strTitle(strTitle), m_iFound(iFound)
{
}

void CGroupRow::refresh()
{
    m_iFiles = 0;
    m_iBytes = 0;
    m_iLargest = 0;
    qint64 iHeld = 0; // bytes of the names that hold their own data
    for (int i = 0; i < childCount(); ++i) {
        QTreeWidgetItem* pChild = child(i);
        if (pChild->type() != CFileRow::Type)
            continue;
        const CFileInfo* pFileInfo = static_cast<CFileRow*>(pChild)->fileInfo();
        ++m_iFiles;
        m_iBytes += pFileInfo->iFileSize;
        m_iLargest = qMax(m_iLargest, pFileInfo->iFileSize);
        if (!pFileInfo->bLink)
            iHeld += pFileInfo->iFileSize;
    }
    // The largest file is taken as the one kept. Two real files of 10 bytes and a link of 10 give
    // 30 bytes in total, 20 held and 10 freeable. If all are links, 0 - 10 would be negative,
    // hence the lower bound of 0.
    m_iFreeable = qMax<qint64>(0, iHeld - m_iLargest);
}

QVariant CGroupRow::data(int iColumn, int iRole) const
{
    // The title stays as the search gave it; what the group holds reads beside it, in the
    // name column, which is in view at any window size.
    if (iRole == Qt::DisplayRole && iColumn == 0)
        return m_strTitle;
    if (iRole == Qt::DisplayRole && iColumn == 1)
        return QCoreApplication::translate("MainWindow", "%1 个文件，可释放 %2")
            .arg(m_iFiles)
            .arg(CSizeText::text(m_iFreeable));
    if (iRole == Qt::ToolTipRole && (iColumn == 0 || iColumn == 1))
        return QCoreApplication::translate("MainWindow", "%1\n%2 个文件，共 %3；只保留一个可释放 %4")
            .arg(m_strTitle.trimmed())
            .arg(m_iFiles)
            .arg(CSizeText::exact(m_iBytes))
            .arg(CSizeText::exact(m_iFreeable));
    return CCheckRow::data(iColumn, iRole);
}

namespace {
// The group's representative for comparisons by name, type and digest; null when the group has no
// file rows, which callers must check.
const CFileInfo* firstFile(const QTreeWidgetItem& group)
{
    for (int i = 0; i < group.childCount(); ++i) {
        if (group.child(i)->type() == CFileRow::Type)
            return static_cast<CFileRow*>(group.child(i))->fileInfo();
    }
    return nullptr;
}

// The member pointer lets one loop serve both creation and write time. A group with no file rows
// yields the largest qint64 and so sorts after the dated ones in ascending order.
qint64 earliest(const QTreeWidgetItem& group, qint64 CFileInfo::*pTime)
{
    qint64 iEarliest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < group.childCount(); ++i) {
        if (group.child(i)->type() == CFileRow::Type)
            iEarliest = qMin(iEarliest, static_cast<CFileRow*>(group.child(i))->fileInfo()->*pTime);
    }
    return iEarliest;
}
} // namespace

// Sizes and counts put the larger first, names go alphabetically, and whatever is still equal
// falls through to the order of discovery.
bool CGroupRow::before(const CGroupRow& other, Order eOrder) const
{
    switch (eOrder) {
    case FreeSpace:
        if (m_iFreeable != other.m_iFreeable)
            return m_iFreeable > other.m_iFreeable;
        break;
    case Size:
        if (m_iLargest != other.m_iLargest)
            return m_iLargest > other.m_iLargest;
        break;
    case Files:
        if (m_iFiles != other.m_iFiles)
            return m_iFiles > other.m_iFiles;
        // Recurses only once, as FreeSpace does not call back. Of two groups with 3 files each,
        // one freeing 50 bytes comes before one freeing 20.
        return before(other, FreeSpace); // of as many files, the larger first
    case Name: {
        const CFileInfo* a = firstFile(*this);
        const CFileInfo* b = firstFile(other);
        // Groups without a file, or with equal first names, keep the order of discovery.
        if (a && b) {
            if (const int c = a->strFileName.compare(b->strFileName, Qt::CaseInsensitive))
                return c < 0;
        }
        break;
    }
    case Found:
        break;
    }
    return m_iFound < other.m_iFound;
}

bool CGroupRow::operator<(const QTreeWidgetItem& other) const
{
    if (other.type() != Type)
        return QTreeWidgetItem::operator<(other);
    const CGroupRow& group = static_cast<const CGroupRow&>(other);
    const QTreeWidget* pTree = treeWidget();
    // A row outside a tree has no sort column and is compared as if by the first.
    const int iColumn = pTree ? pTree->sortColumn() : 0;
    const CFileInfo* a = firstFile(*this);
    const CFileInfo* b = firstFile(group);
    int c = 0;
    switch (iColumn) {
    case 0:
        return before(group, s_eFirstColumnOrder);
    case 1:
        return before(group, Name);
    case 2:
        // Smaller first: the header's arrow reads as it does for the files.
        if (m_iLargest != group.m_iLargest)
            return m_iLargest < group.m_iLargest;
        break;
    case 3:
        if (a && b)
            c = a->fileType().compare(b->fileType(), Qt::CaseInsensitive);
        break;
    case 4:
    case 5: {
        // Both time columns share this code; a group counts as old as its earliest file.
        const auto pTime = iColumn == 4 ? &CFileInfo::iCreationTime : &CFileInfo::iLastWriteTime;
        const qint64 x = earliest(*this, pTime);
        const qint64 y = earliest(group, pTime);
        if (x != y)
            return x < y;
        break;
    }
    case 6:
        if (a && b)
            c = a->strFullMD5.compare(b->strFullMD5);
        break;
    default:
        break;
    }
    // c is still 0 when the values are equal or a group has no file to compare, and then the group
    // found earlier comes first.
    return c != 0 ? c < 0 : m_iFound < group.m_iFound;
}
