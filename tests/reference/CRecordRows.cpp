#include "CRecordRows.h"

#include "store/CRecordStatements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {
void insertInto(SQLite::Database* pDatabase, const QString& strTable, const CFileInfo& record)
{
    SQLite::Statement query(*pDatabase, CRecordStatements::insertRows(strTable).toStdString());
    CRecordStatements::RowBuffers buffers;
    CRecordStatements::insert(query, record, buffers);
}
} // namespace

namespace CRecordRows {
void insertFindFile(SQLite::Database* pDatabase, const CFileInfo& record)
{
    insertInto(pDatabase, QStringLiteral("FindFile"), record);
}

void insertResultFile(SQLite::Database* pDatabase, const CFileInfo& record)
{
    insertInto(pDatabase, QStringLiteral("ResultFile"), record);
}

void read(SQLite::Statement& query, CFileInfo& record)
{
    CRecordStatements::read(query, CRecordStatements::columnIndexes(query), record);
}
} // namespace CRecordRows
