#pragma once

#include "CCfg.h"
#include "CFileGroup.h"
#include "CFileInfo.h"
#include "CTimeText.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <memory>

namespace SQLite {
class Database;
} // namespace SQLite

class CDirPrefetcher;
class CRowWriter;

// The scan store of one search: an in-memory SQLite database with the tables FindFile
// (every file the walk recorded) and ResultFile (files whose content another file
// shares), the folder walk that fills it, and the grouping that turns it into groups.

class CFileCache : public QObject
{
    Q_OBJECT

public:
    explicit CFileCache(QObject* parent = nullptr);
    ~CFileCache() override;

    int open();
    int scanFolder(const QString& strPath);
    int save(const QString& strFile);
    int fileCount() const;

    int find(const CCfg& cfg);
    CFileGroup& finalGroups();
    QString groupTitle(CFileInfo* pFileInfo);

    static QStringList buildColumns(const CCfg& cfg);
    static QString buildOrderBy(const CCfg& cfg);
    static QString columnCaption(const QString& strColumn);

    SQLite::Database* database() const { return m_pDatabase; }

    // The plain way for everything that is only faster otherwise: the walk through QDir,
    // a statement and a commit per row, one thread, the plain content comparison. Gives
    // the same rows and groups; the tests hold the fast way to it.
    void setReferenceMode(bool bReference) { m_bReference = bReference; }

signals:
    void stepInfo(const QString& strGroup);

private:
    int compareMeta();
    int compareContent();
    void compareCandidates();
    // All rows of a table, sorted by the key columns, cut into groups.
    int groupTable(const QString& strTable, CFileGroup& group);
    int groupQuery(const QString& strQuery, const QStringList& listColumns, CFileGroup& group);
    // The same groups from m_listRecords, the rows just inserted, without reading the table back.
    int groupRecords(CFileGroup& group);
    // A folder's device and inode.
    using FolderKey = QPair<quint64, quint64>;
    void walkFolder(const QString& strFolder, const FolderKey& key);

    SQLite::Database* m_pDatabase;
    CCfg m_cfg;
    int m_iFileCount;
    CFileGroup metaGroups;
    CFileGroup contentGroups;
    QStringList columns;
    CFileInfo m_fileInfo;
    // The fast way: the rows of the table being filled, as records in row order, until grouped.
    QList<CFileInfo*> m_listRecords;
    QString m_strLastType;

    // Per search: what the walk has already reached, so that no file is recorded twice and
    // no folder is entered twice. Folders are known by device and inode; a file by the number
    // given to its folder and its name there.
    int folderId(const FolderKey& key);
    QSet<FolderKey> m_setWalkedFolders;
    QHash<FolderKey, int> m_hashFolderIds;
    QSet<QPair<int, QString>> m_setRecordedFiles;
    CTimeText m_timeText;
    std::unique_ptr<CDirPrefetcher> m_pPrefetcher;
    std::unique_ptr<CRowWriter> m_pRowWriter;
    bool m_bReference = false;
};
