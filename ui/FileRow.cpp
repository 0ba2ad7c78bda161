#include "FileRow.h"

#include "CFileInfo.h"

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
            return m_pFileInfo->strFileName;
        case 2:
            return QString::number(m_pFileInfo->iFileSize);
        case 3:
            return m_pFileInfo->strFileType;
        case 4:
            return m_pFileInfo->strCreationTime;
        case 5:
            return m_pFileInfo->strLastWriteTime;
        case 6:
            return m_pFileInfo->strFullMD5;
        default:
            break;
        }
    } else if (iRole == FileInfoRole && iColumn == 0) {
        return QVariant::fromValue(m_pFileInfo);
    }
    return QTreeWidgetItem::data(iColumn, iRole);
}
