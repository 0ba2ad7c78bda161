#pragma once

#include "base/CCfg.h"
#include "base/CSearchProgress.h"
#include "base/CWriteback.h"
#include "content/CContentComparison.h"
#include "grouping/CFileGroup.h"
#include "grouping/CFolderGroup.h"
#include "images/CPictureGroup.h"
#include "record/CFileInfo.h"
#include "record/CFolderRecord.h"
#include "record/CRecordBin.h"
#include "record/CSkippedPath.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace SQLite {
class Database;
class Exception;
} // namespace SQLite

class CDigestCache;
class CFolderWalk;
class CPackedRecords;
class CStoreFile;
class CWorkerPool;

// The scan store of one search, and the search itself: an SQLite database with the tables
// FindFile (every file the walk recorded) and ResultFile (files whose content
// another file shares), filled by the stages that find() runs in turn:
//   1. walk (CFolderWalk): every file once, a record each, rows written beside the walk;
//   2. sort and cut (CKeyGrouping): candidate groups of equal keys;
//   3. compare content (CContentComparison, CFileHash): the files that share theirs;
//   4. sort and cut again, with the digests, into the final groups.
// The stages share one pool of threads (CWorkerPool).
class CFileCache : public QObject
{
    Q_OBJECT

public:
    explicit CFileCache(QObject* parent = nullptr);
    ~CFileCache() override;

    // With a file (twinsift.db) the store is written to disk as the search goes, under a
    // scratch name beside the file, and save() to that file only renames it into place: the
    // rows never take the search's memory. Without one, or where the scratch file cannot be
    // made, it is a private scratch database of SQLite's own, on disk too and gone as it
    // closes; save() then copies it, or says why it fails.
    void open(const QString& strStoreFile = QString());
    // Walks one folder into the store (find walks each listed folder this way).
    void scanFolder(const QString& strPath);
    // Adds the final groups to the store (CLastResult), for the window's next start; -1 with
    // the reason in saveError when the store could not take them.
    int recordResults();
    // Copies the store into the file; -1 when it could not, with the reason in saveError.
    int save(const QString& strFile);
    QString saveError() const { return m_strSaveError; }
    int fileCount() const;

    // The digest cache the content comparison uses (CDigestCache), by its file; none when
    // empty, as by default. Files changed less than iSettleSecs before the search are not
    // recorded in it (the writeback window; CDigestCache).
    void setDigestCacheFile(const QString& strFile, qint64 iSettleSecs = CWriteback::windowSecs())
    {
        m_strDigestCacheFile = strFile;
        m_iDigestSettleSecs = iSettleSecs;
    }
    // Whether a file search says each set of identical files it finds as it finds it
    // (filesFound), before the final groups; off by default.
    void setTellFound(bool bTell) { m_bTellFound = bTell; }
    // Rows (a set and its files) said so at most: past them, the final groups alone.
    static constexpr int kFoundRows = 5000;
    // Threads per core for the search's pool (CWorkerPool::threadsFor); 1 by default.
    void setThreadsPerCore(int iPerCore) { m_iThreadsPerCore = iPerCore; }
    // Where size and content decide, how many files are made into records at once, whole size
    // classes, and at least a class for each thread: about 25 MB by default.
    void setBatchFiles(qsizetype iFiles) { m_iBatchFiles = iFiles; }
    // What went wrong with the digest cache in the last find, once; empty when nothing. Waits
    // for the cache, which is written and closed while the search's last steps run.
    QString digestCacheNote();

    // Throws CSearchStopped when a stop is asked for on progress() meanwhile; the store then
    // holds no groups. One search per object: a second call does nothing and returns -1, so
    // that no run's groups ever mix with another's.
    int find(const CCfg& cfg);
    CFileGroup& finalGroups();
    // The folder search's groups (CCfg::isFolderSearch), the most space first; their records
    // stay with this object. Empty after a file search.
    const QList<CFolderGroup>& folderGroups() const { return m_listFolderGroups; }
    // The picture search's groups (CCfg::bFindSimilarPictures), and how many pictures it read.
    const QList<CPictureGroup>& pictureGroups() const { return m_listPictureGroups; }
    int pictureCount() const { return m_iPictures; }
    // Of those, the pictures whose fingerprint the cache gave (none decoded).
    int pictureCacheHits() const { return m_iPictureHits; }
    // Where the picture search keeps fingerprints (the digest cache's file); none by default.
    void setPictureCacheFile(const QString& strFile) { m_strPictureCacheFile = strFile; }
    // The folders the last find walked.
    int folderCount() const { return int(m_folders.size()); }
    // What the folder search takes from the settings: the same content (and size), every file
    // (hidden ones and empty ones among them: removing a folder removes them too), names of one
    // file kept as copies; the exclusion patterns stay, and a folder they left something out
    // of is no one's copy.
    static CCfg folderSearchCfg(const CCfg& cfg);
    // Before the results go out: frees the candidate groups when the content was compared.
    // The final records stay where the search made them; the window copies those it shows
    // together and lets the search go whole.
    void releaseCandidates();
    // Once it is saved: frees the store.
    void releaseStore();
    QString groupTitle(CFileInfo* pFileInfo);
    // A group's title: each column's caption and the record's value in it; with bSizeInUnits,
    // the size as a reader takes it in ("200.0 MB"), else exact in bytes.
    static QString titleOf(const QStringList& listColumns, const CFileInfo& record,
                           bool bSizeInUnits = false);
    // The columns of the criteria of the last find().
    const QStringList& titleColumns() const { return columns; }

    static QStringList buildColumns(const CCfg& cfg);
    static QString columnCaption(const QString& strColumn);

    SQLite::Database* database() const { return m_pDatabase.get(); }

    // What the search could not take in, with the reasons: folders it could not walk, files it
    // could not read. And how many of the listed folders it walked.
    const QList<CSkippedPath>& skipped() const { return m_listSkipped; }
    int foldersWalked() const { return m_iFoldersWalked; }
    // The files and folders the search options left out (hidden ones among them).
    int leftOutFiles() const { return m_iLeftOutFiles; }
    int leftOutFolders() const { return m_iLeftOutFolders; }
    // The counts of the search under way, and its stop; safe from any thread.
    CSearchProgress& progress() { return m_progress; }

signals:
    void stepInfo(const QString& strGroup);
    // A set of identical files, as the content comparison found it (copies of their records),
    // on one of the search's threads; bDigested false while their digest is still computed
    // (the title says so). The final groups come after, and may differ: a file can change
    // meanwhile, and a stopped search has no groups.
    void filesFound(const QString& strTitle, const QList<CFileInfo>& listFiles, bool bDigested);

private:
    struct Rows;
    // What the content comparison is given to say the sets it finds, when they are told.
    CContentComparison::Found foundTeller();
    // Leaves the walk's rows being written on their own thread (m_pRows) while the search goes
    // on; the records freed meanwhile wait in m_bin until the rows are written.
    void walkFolders(const QStringList& listFolders, CWorkerPool* pPool);
    // Waits for the walk's rows and commits them; a failure gives up a store file.
    void finishRows();
    // Drops the rows not written yet, rolling the walk's rows back.
    void abandonRows();
    void writeRows(const QString& strTable, const QList<CFileInfo*>& listRecords);
    // The content comparison of the packed records (m_pPacked): size classes made into records
    // a batch at a time, grouped by the keys and compared, the files that share content kept
    // in m_listRecords; the files that could not be read go to listUnreadable.
    void compareBySize(CWorkerPool& pool, QList<CSkippedPath>& listUnreadable);
    // Steps 2 and 3 of records kept whole; false when the search ends with the candidates (no
    // content compared).
    bool compareByKeys(CWorkerPool& pool, QList<CSkippedPath>& listUnreadable);
    static QList<CSkippedPath> unreadable(const QList<CFileInfo*>& listRecords);
    void dropStoreFile(const SQLite::Exception& error);

    std::unique_ptr<SQLite::Database> m_pDatabase;
    std::unique_ptr<CStoreFile> m_pStoreFile; // where m_pDatabase is written, when it is a file
    CCfg m_cfg;
    int m_iFileCount;
    CFileGroup metaGroups;
    CFileGroup contentGroups;
    QStringList columns;
    // The records between two stages, owned here until grouped.
    QList<CFileInfo*> m_listRecords;
    // Where size and content decide, the walk packs its records here instead of keeping them
    // in m_listRecords: a million files cost a fifth of the memory until they are compared.
    std::unique_ptr<CPackedRecords> m_pPacked;
    CFolderWalk* m_pWalk = nullptr; // the walk under way in walkFolders
    CRecordBin m_bin;
    // The folder search: every folder walked, every record (those no group holds are kept in
    // m_keptBin until this object goes), and the groups found.
    std::vector<CFolderRecord> m_folders;
    QList<CFileInfo*> m_listAllRecords;
    CRecordBin m_keptBin;
    QList<CFolderGroup> m_listFolderGroups;
    QList<CPictureGroup> m_listPictureGroups;
    int m_iPictures = 0;
    int m_iPictureHits = 0;
    QString m_strPictureCacheFile;
    QString m_strPictureCacheNote; // why the picture search could not use its cache
    // Finds the similar pictures among the walk's records (which stay with this object).
    void findPictures(CWorkerPool& pool);
    std::unique_ptr<Rows> m_pRows;
    QString m_strSaveError;
    QString m_strStoreError; // why the store file was given up during the search
    QList<CSkippedPath> m_listSkipped;
    int m_iFoldersWalked = 0;
    int m_iLeftOutFiles = 0;
    int m_iLeftOutFolders = 0;
    QString m_strDigestCacheFile;
    qint64 m_iDigestSettleSecs = 0;
    int m_iThreadsPerCore = 1;
    qsizetype m_iBatchFiles = 100000;
    bool m_bTellFound = false;
    std::atomic<int> m_iFoundRows{0};         // rows told by filesFound
    std::unique_ptr<CDigestCache> m_pDigests; // until its note is asked for
    bool m_bFound = false;                    // find has run
    CSearchProgress m_progress;
};
