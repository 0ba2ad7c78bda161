#include "CFileInfo.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>

namespace {
// Text goes into the store as UTF-8, SQLite's own encoding, so no character is lost. The
// bytes are bound where they are, so they must live until the statement has run; an empty
// text stays an empty text, never NULL.
void bindText(SQLite::Statement& query, int iIndex, const QString& strText, QByteArray& data)
{
    data = strText.toUtf8();
    query.bindNoCopy(iIndex, data.constData());
}

const char* const kColumnNames[9] = {"FilePath",      "FileName",     "FileSize",
                                     "FileType",      "CreationTime", "LastAccessTime",
                                     "LastWriteTime", "PartMD5",      "FullMD5"};

QString columnText(SQLite::Statement& query, int iIndex)
{
    const SQLite::Column column = query.getColumn(iIndex);
    const char* pText = column.getText(); // "" for NULL
    return QString::fromUtf8(pText, column.getBytes());
}
} // namespace

CFileInfo::CFileInfo() : iFileSize(0) {}

CFileInfo::~CFileInfo() = default;

QString CFileInfo::createStatement(const QString& strTable)
{
    return QStringLiteral("CREATE TABLE [%1] ([FilePath] NVARCHAR(10240), [FileName] NVARCHAR(10240), "
                          "[FileSize] INT64(16), [FileType] NVARCHAR(1024), [CreationTime] NVARCHAR(32), "
                          "[LastAccessTime] NVARCHAR(32), [LastWriteTime] NVARCHAR(32), "
                          "[PartMD5] NVARCHAR(64), [FullMD5] NVARCHAR(64))")
        .arg(strTable);
}

QString CFileInfo::insertStatement(const QString& strTable)
{
    return QStringLiteral("INSERT INTO [%1] ([FilePath], [FileName], [FileSize], [FileType], [CreationTime], "
                          "[LastAccessTime], [LastWriteTime], [PartMD5], [FullMD5]) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .arg(strTable);
}

QString CFileInfo::selectStatement(const QString& strTable)
{
    // Ends with a blank: the grouping appends " ORDER BY ...".
    return QStringLiteral("SELECT [FilePath], [FileName], [FileSize], [FileType], [CreationTime], "
                          "[LastAccessTime], [LastWriteTime], [PartMD5], [FullMD5] FROM [%1] ")
        .arg(strTable);
}

int CFileInfo::insertWith(SQLite::Statement& query) const
{
    QByteArray texts[8];
    bindText(query, 1, strFilePath, texts[0]);
    bindText(query, 2, strFileName, texts[1]);
    query.bind(3, static_cast<int64_t>(iFileSize));
    bindText(query, 4, strFileType, texts[2]);
    bindText(query, 5, strCreationTime, texts[3]);
    bindText(query, 6, strLastAccessTime, texts[4]);
    bindText(query, 7, strLastWriteTime, texts[5]);
    bindText(query, 8, strPartMD5, texts[6]);
    bindText(query, 9, strFullMD5, texts[7]);
    query.exec();
    query.reset();
    query.clearBindings(); // nothing may point into texts once they are gone
    return 0;
}

int CFileInfo::insertFindFile(SQLite::Database* pDatabase) const
{
    SQLite::Statement query(*pDatabase, insertStatement(QStringLiteral("FindFile")).toStdString());
    return insertWith(query);
}

int CFileInfo::insertResultFile(SQLite::Database* pDatabase) const
{
    SQLite::Statement query(*pDatabase, insertStatement(QStringLiteral("ResultFile")).toStdString());
    return insertWith(query);
}

CFileInfo::ColumnIndexes CFileInfo::columnIndexes(SQLite::Statement& query)
{
    ColumnIndexes indexes;
    for (int i = 0; i < 9; ++i)
        indexes.iIndex[i] = query.getColumnIndex(kColumnNames[i]);
    return indexes;
}

int CFileInfo::fromStatement(SQLite::Statement& query)
{
    return fromStatement(query, columnIndexes(query));
}

int CFileInfo::fromStatement(SQLite::Statement& query, const ColumnIndexes& indexes)
{
    strFilePath = columnText(query, indexes.iIndex[0]);
    strFileName = columnText(query, indexes.iIndex[1]);
    iFileSize = query.getColumn(indexes.iIndex[2]).getInt64();
    strFileType = columnText(query, indexes.iIndex[3]);
    strCreationTime = columnText(query, indexes.iIndex[4]);
    strLastAccessTime = columnText(query, indexes.iIndex[5]);
    strLastWriteTime = columnText(query, indexes.iIndex[6]);
    strPartMD5 = columnText(query, indexes.iIndex[7]);
    strFullMD5 = columnText(query, indexes.iIndex[8]);
    return 0;
}

QString CFileInfo::value(const QString& strColumn) const
{
    if (strColumn == QLatin1String("FilePath"))
        return strFilePath;
    if (strColumn == QLatin1String("FileName"))
        return strFileName;
    if (strColumn == QLatin1String("FileSize"))
        return QString::number(iFileSize);
    if (strColumn == QLatin1String("FileType"))
        return strFileType;
    if (strColumn == QLatin1String("CreationTime"))
        return strCreationTime;
    if (strColumn == QLatin1String("LastAccessTime"))
        return strLastAccessTime;
    if (strColumn == QLatin1String("LastWriteTime"))
        return strLastWriteTime;
    if (strColumn == QLatin1String("PartMD5"))
        return strPartMD5;
    if (strColumn == QLatin1String("FullMD5"))
        return strFullMD5;
    return QString();
}

QString CFileInfo::fullPath() const
{
    return strFilePath + QLatin1Char('/') + strFileName;
}
