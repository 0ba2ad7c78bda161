/*
 * Derives a record's type and full path from its stored folder and name.
 */
#include "record/CFileInfo.h"

#include "base/CPath.h"

CFileInfo::CFileInfo() : iFileSize(0) {}

CFileInfo::~CFileInfo() = default;

QStringView CFileInfo::fileType() const
{
    // "a.tar.gz" gives "gz", ".profile" gives "profile" and "a." an empty type. The view is valid
    // only while strFileName is unchanged.
    const qsizetype iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    return iDot < 0 ? QStringView() : QStringView(strFileName).mid(iDot + 1);
}

QString CFileInfo::fullPath() const
{
    return CPath::join(strFilePath, strFileName);
}
