#include "FileRow.h"

#include "CFileInfo.h"
#include "CTimeText.h"

#include <QCoreApplication>

CFileRow::CFileRow(CFileInfo* pFileInfo) : QTreeWidgetItem(Type), m_pFileInfo(pFileInfo)
{
    setCheckState(0, Qt::Unchecked);
}

QVariant CFileRow::data(int iColumn, int iRole) const
{
    if (iRole == Qt::DisplayRole) {
        switch (iColumn) {
        case 0:
            return m_pFileInfo->strFilePath;
        case 1:
            // A name that is only a link to the file says so: removing it frees nothing.
            return m_pFileInfo->bLink
                       ? m_pFileInfo->strFileName + QCoreApplication::translate("MainWindow", "（链接）")
                       : m_pFileInfo->strFileName;
        case 2:
            return QString::number(m_pFileInfo->iFileSize);
        case 3:
            return m_pFileInfo->strFileType;
        case 4:
            return CTimeText::text(m_pFileInfo->iCreationTime);
        case 5:
            return CTimeText::text(m_pFileInfo->iLastWriteTime);
        case 6:
            return m_pFileInfo->strFullMD5;
        default:
            break;
        }
    } else if (iRole == Qt::ToolTipRole && m_pFileInfo->bLink) {
        return QCoreApplication::translate(
            "MainWindow", "这是指向文件的链接，文件本身在别处：删除它或移到回收站只去掉链接，不释放空间。");
    } else if (iRole == FileInfoRole && iColumn == 0) {
        return QVariant::fromValue(m_pFileInfo);
    }
    return QTreeWidgetItem::data(iColumn, iRole);
}
