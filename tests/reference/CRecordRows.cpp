/*
 * Turns a CFileInfo into a table row and back, one call at a time. Both inserts go through
 * insertInto and differ in the table name alone, while selectAll and orderBy build SQL text from
 * the names in CFileColumns, which a caller joins into one query.
 */
#include "CRecordRows.h"

#include "record/CFileColumns.h"
#include "store/CRecordStatements.h"

#include <QStringList>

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

QString selectAll(const QString& strTable)
{
    QStringList listColumns;
    for (int i = 0; i < CFileColumns::kCount; ++i)
        listColumns.append(QStringLiteral("[%1]").arg(QLatin1String(CFileColumns::at(i).pName)));
    // SQL cannot bind a table name as a parameter, so it goes into the text, in brackets.
    return QStringLiteral("SELECT %1 FROM [%2] ").arg(listColumns.join(QStringLiteral(", ")), strTable);
}

// Without key columns the result is empty, which cannot stand after ORDER BY.
QString orderBy(const CCfg& cfg)
{
    QStringList listTerms;
    for (const CFileColumn* pColumn : CFileColumns::keysOf(cfg))
        listTerms.append(QStringLiteral("[%1] ASC").arg(QLatin1String(pColumn->pName)));
    return listTerms.join(QStringLiteral(",  "));
}

void read(SQLite::Statement& query, CFileInfo& record)
{
    // Positions are looked up again for every row, so nothing is kept between calls.
    CRecordStatements::read(query, CRecordStatements::columnIndexes(query), record);
}
} // namespace CRecordRows
