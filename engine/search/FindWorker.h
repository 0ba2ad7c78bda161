#pragma once

#include "base/CCfg.h"
#include "grouping/CFolderGroup.h"
#include "images/CPictureGroup.h"
#include "search/CFileCache.h"

#include <QObject>
#include <QString>

class CFileInfo;

// Runs one search on the thread it lives on, by the settings and into the store its caller
// hands it (it reads no settings file of its own), and reports it through signals:
// resultInit, progress texts, one resultGroup per group with its files (one queued call for
// the group: one per file made delivering a large result cost as much as finding it), the
// closing summary, and resultFini last in every run. A worker runs
// one search: its records live as long as it does, and a second doWork is refused (a failed
// run with a message), so that no run's groups mix with another's.
class FindWorker : public QObject
{
    Q_OBJECT

public:
    // cfg: what makes two files duplicates and where to look. strStoreFile: the scan store the
    // run writes, put in place only when the search is complete; none when empty (the store is
    // then a scratch database for the run alone).
    FindWorker(const CCfg& cfg, const QString& strStoreFile, QObject* parent = nullptr);
    ~FindWorker() override;

    // Whether the store also keeps the groups as they are sent (CLastResult), for a window to
    // show them again at its next start; off by default: a run without a window to reopen
    // them spares the writing (5 % of a search of 100,000 files).
    void setRecordResults(bool bRecord) { m_bRecordResults = bRecord; }
    // Whether the run says each set of identical files as soon as it is known (resultFound),
    // before the groups; off by default. For a window, to show what is found as it is found.
    void setTellFound(bool bTell) { m_fileCache.setTellFound(bTell); }
    // Whether the content comparison uses the user's digest cache (CDigestCache); on by default.
    void setUseDigestCache(bool bUse) { m_bUseDigestCache = bUse; }
    // Threads per core for the search (one by default). More than one keeps a core busy while
    // another thread waits on the disk (a cold search of 100,000 small files a fifth faster
    // with two), at no cost warm; but each extra thread leaves memory in the allocator's
    // arenas, which a process that lives on after the search keeps (the window: 5 MiB).
    void setThreadsPerCore(int iPerCore) { m_fileCache.setThreadsPerCore(iPerCore); }
    // The columns of the last run's criteria, which its group titles show (CFileCache::titleOf);
    // read once the run has ended.
    const QStringList& titleColumns() const { return m_fileCache.titleColumns(); }

    // Why the last run failed (the search, or the copy of its store), or "查找已停止"; empty
    // after a run that finished.
    QString lastError() const { return m_strError; }
    // Whether the last run ended because a stop was asked for. Such a run sends no groups and
    // writes no ./twinsift.db.
    bool wasStopped() const { return m_bStopped; }

    // Asks the run under way (or the next one) to stop; it ends within a block read, with its
    // summary "查找已停止" and resultFini. Safe from any thread and from a signal handler.
    void requestStop() noexcept { m_fileCache.progress().requestStop(); }
    // The counts of the run under way; safe to read from any thread.
    const CSearchProgress& progress() { return m_fileCache.progress(); }
    // The folders and files the last run could not take in, with the reasons.
    const QList<CSkippedPath>& skipped() const { return m_fileCache.skipped(); }

signals:
    void resultInit();
    void resultGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles);
    // With setTellFound: a set of identical files as the comparison finds it (copies of the
    // records), sent from the search's threads before the groups; bDigested false while its
    // digest is computed. The groups that follow are the results: these only show the way.
    void resultFound(const QString& strTitle, const QList<CFileInfo>& listFiles, bool bDigested);
    // The folder search's groups (CCfg::isFolderSearch) in place of resultGroup; their records
    // live as long as this worker.
    void resultFolderGroup(const CFolderGroup& group);
    // The picture search's groups (CCfg::bFindSimilarPictures), likewise.
    void resultPictureGroup(const CPictureGroup& group);
    void resultFini();
    void stepInfo(const QString& strGroup);

public slots:
    void doWork();

private:
    QString skippedText() const;
    // The folder search's groups and summary, in place of the files'.
    void reportFolders(const QString& strSaveError);
    void reportPictures(const QString& strSaveError);
    // The closing summary with what else is to be said, and resultFini.
    void finish(const QString& strSummary, const QString& strSaveError);
    // What the search options left out, for the summary; empty when nothing.
    QString leftOutText() const;

    const CCfg m_cfg;
    const QString m_strStoreFile;
    CFileCache m_fileCache;
    QString m_strError;
    bool m_bStopped = false;
    bool m_bRecordResults = false;
    bool m_bUseDigestCache = true;
    bool m_bUsed = false;
};
