/*
 * Moves a file record between its fields and a row of the SQLite store. The statement builders,
 * bindRow() and the column name table share one order of nine columns, so a change to one must be
 * made in the others too. Writing goes through bindRow(), which encodes the texts into buffers of
 * the calling thread and binds them without a copy; reading goes through fromStatement(), with
 * column indexes that can be looked up once and used for many rows. value() gives the same fields
 * as text by column name.
 */
#include "CFileInfo.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace {
// The UTF-8 form of a text exactly as QString::toUtf8() gives it (a surrogate without its
// partner becomes '?'), written to pOut, which has room for three bytes per UTF-16 unit.
char* appendUtf8(char* pOut, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const pEnd = p + text.size();
    while (p < pEnd) {
        // Each unit takes at most three bytes, and a surrogate pair takes four for two units, so
        // the room of three per unit is enough.
        char32_t u = *p++;
        if (u < 0x80) {
            *pOut++ = char(u);
        } else if (u < 0x800) {
            *pOut++ = char(0xC0 | (u >> 6));
            *pOut++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p < pEnd && QChar::isLowSurrogate(*p)) {
            // Both halves are consumed here: D83D DE00 becomes U+1F600 and is written as F0 9F 98
            // 80.
            u = QChar::surrogateToUcs4(char16_t(u), *p++);
            *pOut++ = char(0xF0 | (u >> 18));
            *pOut++ = char(0x80 | ((u >> 12) & 0x3F));
            *pOut++ = char(0x80 | ((u >> 6) & 0x3F));
            *pOut++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            *pOut++ = '?';
        } else {
            *pOut++ = char(0xE0 | (u >> 12));
            *pOut++ = char(0x80 | ((u >> 6) & 0x3F));
            *pOut++ = char(0x80 | (u & 0x3F));
        }
    }
    return pOut;
}

// The position in this table is the position in ColumnIndexes::iIndex, which fromStatement() reads
// by number; reordering it would put texts into the wrong fields.
const char* const kColumnNames[9] = {"FilePath",      "FileName",     "FileSize",
                                     "FileType",      "CreationTime", "LastAccessTime",
                                     "LastWriteTime", "PartMD5",      "FullMD5"};

QString columnText(SQLite::Statement& query, int iIndex)
{
    const SQLite::Column column = query.getColumn(iIndex);
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form
    // SQLite has just handed out.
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

QString CFileInfo::insertStatement(const QString& strTable, int iRows)
{
    QString strStatement =
        QStringLiteral("INSERT INTO [%1] ([FilePath], [FileName], [FileSize], [FileType], [CreationTime], "
                       "[LastAccessTime], [LastWriteTime], [PartMD5], [FullMD5]) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(strTable);
    // The first row is already in the text, so iRows = 3 adds two more and gives 27 placeholders.
    // With iRows of 1 or less, the single row stays.
    for (int i = 1; i < iRows; ++i)
        strStatement += QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return strStatement;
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
    // Uses the buffers of row 0, so a text bound earlier by this thread for row 0 of another
    // statement is overwritten.
    bindRow(query, 0);
    query.exec();
    query.reset();
    query.clearBindings(); // nothing may point into the buffers once they are reused
    return 0;
}

void CFileInfo::bindRow(SQLite::Statement& query, int iRow) const
{
    // Text goes into the store as UTF-8, SQLite's own encoding, so no character is lost; an
    // empty text stays an empty text, never NULL. The texts are encoded into buffers of this
    // thread, one set for each row of a statement, reused for every statement, and bound
    // where they are.
    struct Buffer
    {
        std::unique_ptr<char[]> pData;
        size_t iCapacity = 0;
    };
    // The row number picks the buffers, so iRow must be from 0 to kMaxRowsPerInsert - 1; it is not
    // checked here. Rows of one statement need separate buffers because all of them stay bound
    // until it is executed.
    thread_local Buffer buffers[kMaxRowsPerInsert][8];
    const QString* const texts[8] = {&strFilePath,       &strFileName,      &strFileType, &strCreationTime,
                                     &strLastAccessTime, &strLastWriteTime, &strPartMD5,  &strFullMD5};
    // Placeholder numbers of the eight texts within a row, counted from 1; 3 is left out because
    // the size is bound as a number below.
    const int columns[8] = {1, 2, 4, 5, 6, 7, 8, 9};
    // Row 2 starts after 18 placeholders: its path is number 19 and its size number 21.
    const int iFirst = 9 * iRow;
    for (int i = 0; i < 8; ++i) {
        Buffer& buffer = buffers[iRow][i];
        // Three bytes per UTF-16 unit plus the terminator: a name of 10 units needs 31. Buffers
        // only grow, so after some rows hardly any insert allocates.
        const size_t iNeeded = 3 * static_cast<size_t>(texts[i]->size()) + 1;
        if (buffer.iCapacity < iNeeded) {
            buffer.pData.reset(new char[iNeeded]);
            buffer.iCapacity = iNeeded;
        }
        *appendUtf8(buffer.pData.get(), *texts[i]) = '\0';
        // Bound as a C string, so its length is found by the terminator written above.
        query.bindNoCopy(iFirst + columns[i], buffer.pData.get());
    }
    query.bind(iFirst + 3, static_cast<int64_t>(iFileSize));
}

int CFileInfo::insertFindFile(SQLite::Database* pDatabase) const
{
    // Preparing costs a parse for every call; many rows are better written through insertWith() or
    // bindRow() on one prepared statement. SQLite errors come as exceptions, not through the
    // returned 0.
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
    // A name the query does not deliver makes getColumnIndex throw, so a statement must select all
    // nine columns.
    for (int i = 0; i < 9; ++i)
        indexes.iIndex[i] = query.getColumnIndex(kColumnNames[i]);
    return indexes;
}

int CFileInfo::fromStatement(SQLite::Statement& query)
{
    return fromStatement(query, columnIndexes(query));
}

// The row's nine columns are replaced; iDevice, iInode and iLastWriteNs are not in the store and
// keep whatever this object held before.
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
    // The size comes as plain decimal digits, so comparing two of these texts does not order them
    // by number: "1000" sorts before "999".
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
