/*
 * Makes a record's texts on demand from its current fields, keeping none of them, so a changed
 * field shows in the next call.
 */
#include "record/CFileInfo.h"

#include "base/CPath.h"
#include "record/CFileColumns.h"

CFileInfo::CFileInfo() : iFileSize(0) {}

CFileInfo::~CFileInfo() = default;

QString CFileInfo::value(const QString& strColumn) const
{
    const CFileColumn* pColumn = CFileColumns::find(strColumn);
    return pColumn ? CFileColumns::text(*this, *pColumn) : QString();
}

QStringView CFileInfo::fileType() const
{
    const qsizetype iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    // Points into strFileName, so the view must not outlive or survive a change of that name;
    // "a.tar.gz" gives "gz".
    return iDot < 0 ? QStringView() : QStringView(strFileName).mid(iDot + 1);
}

QString CFileInfo::fullPath() const
{
    return CPath::join(strFilePath, strFileName);
}
