#pragma once

#include <QMetaType>
#include <QString>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// One scanned file as the search, the window and the file actions handle it.
class CFileInfo
{
public:
    CFileInfo();
    CFileInfo(const CFileInfo& other) = default;
    CFileInfo& operator=(const CFileInfo& other) = default;
    virtual ~CFileInfo();

    // Insert the record as a new row, preparing the statement for this one call.
    int insertFindFile(SQLite::Database* pDatabase) const;
    int insertResultFile(SQLite::Database* pDatabase) const;
    // Insert through a prepared insert statement of the store (see insertStatement), reset afterwards.
    int insertWith(SQLite::Statement& query) const;
    // Bind the fields to row iRow (from 0) of a prepared insert statement of several rows. The
    // bound texts stay valid until this thread binds row iRow again.
    void bindRow(SQLite::Statement& query, int iRow) const;
    static constexpr int kMaxRowsPerInsert = 64;
    // Fill every field from the row the statement stands on; columns are found by name.
    int fromStatement(SQLite::Statement& query);
    // The same with the columns' indexes found beforehand (columnIndexes), for many rows.
    struct ColumnIndexes
    {
        int iIndex[9];
    };
    static ColumnIndexes columnIndexes(SQLite::Statement& query);
    int fromStatement(SQLite::Statement& query, const ColumnIndexes& indexes);
    // The field of a column, by its exact name; an unknown name gives the empty text.
    QString value(const QString& strColumn) const;

    // "folder/name", the path the file operations and the content comparison use.
    QString fullPath() const;

    // Inserts iRows rows (at most kMaxRowsPerInsert) into the table.
    static QString insertStatement(const QString& strTable, int iRows = 1);
    static QString selectStatement(const QString& strTable);
    static QString createStatement(const QString& strTable);

    QString strFilePath;
    QString strFileName;
    qint64 iFileSize;
    QString strFileType;
    QString strCreationTime;
    QString strLastAccessTime;
    QString strLastWriteTime;
    QString strPartMD5;
    QString strFullMD5;

    // Which file the walk recorded (device and inode) and its exact modification time, so that
    // an action can tell whether the file is still the one the search compared. Kept with the
    // record only, not in the store; zero where the walk could not tell.
    quint64 iDevice = 0;
    quint64 iInode = 0;
    qint64 iLastWriteNs = 0;
};

Q_DECLARE_METATYPE(CFileInfo*)
