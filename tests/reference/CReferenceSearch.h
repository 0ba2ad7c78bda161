#pragma once

#include "base/CCfg.h"
#include "grouping/CFileGroup.h"
#include "record/CFileInfo.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>

namespace SQLite {
class Database;
} // namespace SQLite

// The search done the plain way, as the yardstick the engine is held to: the walk lists
// folders through QDir, every row is inserted by a statement of its own, the groups are read
// back from the store sorted by SQL, and content is compared by reading all files of a group
// side by side in 2048-byte blocks with a running MD5 each. Slow, and simple enough to trust.
class CReferenceSearch
{
public:
    CReferenceSearch();
    CReferenceSearch(const CReferenceSearch&) = delete;
    CReferenceSearch& operator=(const CReferenceSearch&) = delete;
    virtual ~CReferenceSearch();

    // The store with its two tables, empty.
    SQLite::Database& open();
    void find(const CCfg& cfg);
    CFileGroup& finalGroups() { return m_cfg.bFullContentIsSame ? m_contentGroups : m_metaGroups; }
    QString groupTitle(const CFileInfo* pFileInfo) const;
    SQLite::Database* database() const { return m_pDatabase.get(); }

    // The files of one candidate group that share their content with another, as copies in
    // group order with their MD5 set.
    static QList<CFileInfo*> compareContent(const QList<CFileInfo*>& group);

private:
    void walkFolder(const QString& strFolder, const CFileId& key);
    void insert(const QFileInfo& info, const QString& strFolder);
    void groupTable(const QString& strTable, CFileGroup& group);

    std::unique_ptr<SQLite::Database> m_pDatabase;
    CCfg m_cfg;
    CFileGroup m_metaGroups;
    CFileGroup m_contentGroups;
    CFileInfo m_fileInfo; // refilled for every file
    QSet<CFileId> m_setWalkedFolders;
    QHash<CFileId, qint64> m_hashNames;           // names recorded of each file
    QList<QPair<QString, QFileInfo>> m_listLinks; // links to files, for the end of the walk
};
