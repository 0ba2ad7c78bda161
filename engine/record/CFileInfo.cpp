#include "CFileInfo.h"

#include "CFileColumns.h"
#include "CPath.h"
#include "CRecordStatements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

CFileInfo::CFileInfo() : iFileSize(0) {}

CFileInfo::~CFileInfo() = default;

namespace {
int insertInto(SQLite::Database* pDatabase, const QString& strTable, const CFileInfo& record)
{
    SQLite::Statement query(*pDatabase, CRecordStatements::insertRows(strTable).toStdString());
    CRecordStatements::insert(query, record);
    return 0;
}
} // namespace

int CFileInfo::insertFindFile(SQLite::Database* pDatabase) const
{
    return insertInto(pDatabase, QStringLiteral("FindFile"), *this);
}

int CFileInfo::insertResultFile(SQLite::Database* pDatabase) const
{
    return insertInto(pDatabase, QStringLiteral("ResultFile"), *this);
}

int CFileInfo::fromStatement(SQLite::Statement& query)
{
    CRecordStatements::read(query, CRecordStatements::columnIndexes(query), *this);
    return 0;
}

QString CFileInfo::value(const QString& strColumn) const
{
    const CFileColumn* pColumn = CFileColumns::find(strColumn);
    return pColumn ? CFileColumns::text(*this, *pColumn) : QString();
}

QStringView CFileInfo::fileType() const
{
    const qsizetype iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    return iDot < 0 ? QStringView() : QStringView(strFileName).mid(iDot + 1);
}

QString CFileInfo::fullPath() const
{
    return CPath::join(strFilePath, strFileName);
}
