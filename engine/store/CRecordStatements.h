#pragma once

#include "record/CFileColumns.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace SQLite {
class Statement;
} // namespace SQLite

class CFileInfo;

// How records go into a table of the store and come back, all from the column table: the
// statements, and the binding of a record to an insert.
class CRecordStatements
{
public:
    // Rows that one insert statement may carry.
    static constexpr int kMaxRowsPerInsert = 64;

    static QString createTable(const QString& strTable);
    // Inserts iRows rows (at most kMaxRowsPerInsert).
    static QString insertRows(const QString& strTable, int iRows = 1);

    // The texts bound to a statement's rows, one set for each row, grown as needed and reused;
    // kept by whoever binds, for as long as the statement may read them.
    class RowBuffers
    {
    public:
        char* reserve(int iRow, int iColumn, size_t iSize);

    private:
        std::unique_ptr<char[]> m_pData[kMaxRowsPerInsert][CFileColumns::kCount];
        size_t m_iCapacity[kMaxRowsPerInsert][CFileColumns::kCount] = {};
    };

    // Binds the record to row iRow (from 0) of a prepared insert. Texts go in as UTF-8 without
    // a copy, from buffers that stay valid until row iRow is bound with them again.
    // Without bDigest the FullMD5 is the empty text, and the record's is not read.
    static void bindRow(SQLite::Statement& query, int iRow, const CFileInfo& record, RowBuffers& buffers,
                        bool bDigest = true);
    // Binds to row 0, runs the statement and makes it ready for the next record.
    static void insert(SQLite::Statement& query, const CFileInfo& record, RowBuffers& buffers,
                       bool bDigest = true);

    // Where each column stands in a statement's result, found by name once for many rows.
    struct ColumnIndexes
    {
        int iIndex[CFileColumns::kCount];
    };
    static ColumnIndexes columnIndexes(SQLite::Statement& query);
    // Every field from the row the statement stands on; a NULL reads as the empty text, a time
    // from its text.
    static void read(SQLite::Statement& query, const ColumnIndexes& indexes, CFileInfo& record);
};
