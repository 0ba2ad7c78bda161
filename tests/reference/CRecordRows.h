#pragma once

#include <QString>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class CCfg;
class CFileInfo;

// One record as one row, a statement prepared for the one call: the plain way the reference
// search and the tests write and read the store. The search itself writes many rows to a
// statement (CRowWriter).
namespace CRecordRows {
void insertFindFile(SQLite::Database* pDatabase, const CFileInfo& record);
void insertResultFile(SQLite::Database* pDatabase, const CFileInfo& record);
// Fills every field of the record from the row the statement stands on; columns by name.
void read(SQLite::Statement& query, CFileInfo& record);
// Every column of a table's rows; ends with a blank, for " ORDER BY ..." to follow.
QString selectAll(const QString& strTable);
// The sort of the criteria cfg ticks: " [A] ASC,  [B] ASC", the outer blanks and commas trimmed.
QString orderBy(const CCfg& cfg);
} // namespace CRecordRows
