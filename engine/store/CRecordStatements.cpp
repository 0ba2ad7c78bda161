/*
 * Turns records into SQL rows and back, driven by the CFileColumns table, so that statement text,
 * parameter numbers and reading follow one column order. bindRow puts the texts into RowBuffers
 * and binds pointers to them, which ties the buffers to the statement until it has run. For
 * reading, columnIndexes looks the names up once and read then fills one record per row.
 */
#include "store/CRecordStatements.h"

#include "record/CFileInfo.h"
#include "record/CTimeText.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace {
QString columnText(SQLite::Statement& query, int iIndex)
{
    // getText below comes before getBytes because it may convert the value, and the byte count
    // must be that of the UTF-8 text.
    const SQLite::Column column = query.getColumn(iIndex);
    const char* pText = column.getText(); // "" for NULL
    return QString::fromUtf8(pText, column.getBytes());
}

// "[A], [B], ..." of every column, with each name's declared type after it when bTypes.
QString columnList(bool bTypes)
{
    QStringList list;
    for (int i = 0; i < CFileColumns::kCount; ++i) {
        const CFileColumn& column = CFileColumns::at(i);
        QString strItem = QStringLiteral("[%1]").arg(QLatin1String(column.pName));
        if (bTypes)
            strItem += QLatin1Char(' ') + QLatin1String(column.pType);
        list.append(strItem);
    }
    return list.join(QStringLiteral(", "));
}
} // namespace

QString CRecordStatements::createTable(const QString& strTable)
{
    return QStringLiteral("CREATE TABLE [%1] (%2)").arg(strTable, columnList(true));
}

QString CRecordStatements::insertRows(const QString& strTable, int iRows)
{
    QStringList listMarks;
    for (int i = 0; i < CFileColumns::kCount; ++i)
        listMarks.append(QStringLiteral("?"));
    const QString strRow = QStringLiteral("(%1)").arg(listMarks.join(QStringLiteral(", ")));
    QStringList listRows;
    for (int i = 0; i < iRows; ++i)
        listRows.append(strRow);
    return QStringLiteral("INSERT INTO [%1] (%2) VALUES %3")
        .arg(strTable, columnList(false), listRows.join(QStringLiteral(", ")));
}

// Growing throws away the old contents and makes earlier pointers to this row and column invalid;
// the other slots are untouched. A buffer does not shrink.
char* CRecordStatements::RowBuffers::reserve(int iRow, int iColumn, size_t iSize)
{
    std::unique_ptr<char[]>& pData = m_pData[iRow][iColumn];
    size_t& iCapacity = m_iCapacity[iRow][iColumn];
    if (iCapacity < iSize) {
        pData.reset(new char[iSize]);
        iCapacity = iSize;
    }
    return pData.get();
}

void CRecordStatements::bindRow(SQLite::Statement& query, int iRow, const CFileInfo& record,
                                RowBuffers& buffers, bool bDigest)
{
    // An empty text stays an empty text, never NULL.
    const int iFirst = CFileColumns::kCount * iRow + 1; // parameters count from 1
    // With k columns, row 0 takes parameters 1 to k and row 2 starts at 2k + 1.
    for (int i = 0; i < CFileColumns::kCount; ++i) {
        const CFileColumn& column = CFileColumns::at(i);
        if (column.kind == CFileColumn::Size) {
            query.bind(iFirst + i, static_cast<int64_t>(record.iFileSize));
            continue;
        }
        // Each text made straight into its buffer: a row is bound for every file the walk finds.
        const bool bLeftOut = !bDigest && column.pText == &CFileInfo::strFullMD5;
        // One byte more than the room for the text, for the closing zero; a digest left out needs
        // that byte alone.
        char* pData = buffers.reserve(iRow, i, bLeftOut ? 1 : CFileColumns::utf8Room(record, column) + 1);
        char* const pEnd = bLeftOut ? pData : CFileColumns::utf8(record, column, pData);
        *pEnd = '\0';
        // SQLite keeps the pointer and finds the text's end by its zero, so the buffer must stay
        // as it is until the statement has run.
        query.bindNoCopy(iFirst + i, pData);
    }
}

void CRecordStatements::insert(SQLite::Statement& query, const CFileInfo& record, RowBuffers& buffers,
                               bool bDigest)
{
    // Only row 0 is bound, so the statement must be one that insertRows made for a single row.
    bindRow(query, 0, record, buffers, bDigest);
    query.exec();
    query.reset();
    query.clearBindings(); // nothing may point into the buffers once they are reused
}

// A column name the result lacks makes getColumnIndex throw, so a table with other columns fails
// here and not in read.
CRecordStatements::ColumnIndexes CRecordStatements::columnIndexes(SQLite::Statement& query)
{
    ColumnIndexes indexes;
    for (int i = 0; i < CFileColumns::kCount; ++i)
        indexes.iIndex[i] = query.getColumnIndex(CFileColumns::at(i).pName);
    return indexes;
}

// Type and Empty columns are passed over, and fields without a column keep what the record held
// before.
void CRecordStatements::read(SQLite::Statement& query, const ColumnIndexes& indexes, CFileInfo& record)
{
    for (int i = 0; i < CFileColumns::kCount; ++i) {
        const CFileColumn& column = CFileColumns::at(i);
        switch (column.kind) {
        case CFileColumn::Text:
            record.*column.pText = columnText(query, indexes.iIndex[i]);
            break;
        case CFileColumn::Size:
            record.iFileSize = query.getColumn(indexes.iIndex[i]).getInt64();
            break;
        case CFileColumn::Time:
            // Only texts this program wrote are read back; any other leaves the time at zero.
            if (!CTimeText::parse(columnText(query, indexes.iIndex[i]), record.*column.pTime))
                record.*column.pTime = 0;
            break;
        case CFileColumn::Type: // made from the name
        case CFileColumn::Empty:
            break;
        }
    }
}
