#pragma once

#include "IgnoreList.h"
#include "ResultRecords.h"
#include "actions/CProtectedFolders.h"
#include "base/CCfg.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <deque>
#include <memory>
#include <vector>

class CFileInfo;
class CLastResult;
class FindWorker;
class QTimer;
struct CFolderGroup;
struct CPictureGroup;
class ResultModel;
struct ResultGroup;

// The window's searches and the groups its rows show: one search at a time on a thread of its
// own, its progress, its groups put into the model in batches as they come, and, once it has
// ended, the rows pointed at copies of their records while the worker goes with the search's
// memory; or the last search's groups read back from the store.
//
// While a file search runs, the sets of identical files it finds show as it finds them, from
// copies of their records, without ticks; its groups take their place when it ends (and a
// stopped or failed search leaves none).
//
// A run says begun() when the rows were emptied for it, stepInfo() with each text of the search
// and progress() with its counts (four times a second), and ended() once every group is in the
// model (then sorted, filtered and expanded by the window).
class SearchRun : public QObject
{
    Q_OBJECT

public:
    explicit SearchRun(ResultModel* pModel, QObject* pParent = nullptr);
    ~SearchRun() override;

    // Searches by cfg, writing the store to strStoreFile (with the groups, offered again at the
    // next start).
    void start(const CCfg& cfg, const QString& strStoreFile);
    // The search ends within a block read, as stopped: no rows, no store.
    void requestStop();
    bool isRunning() const { return m_pWorker != nullptr; }
    // Files of these folders are marked in the rows that come and never take a tick; groups of
    // such files alone are not shown.
    void setProtected(const CProtectedFolders& folders) { m_protected = folders; }
    // Groups the user chose not to see again are not shown; ignoredGroups() counts those left
    // out of the rows now.
    void setIgnored(const IgnoreList& ignored) { m_ignored = ignored; }
    int ignoredGroups() const { return m_iIgnored; }
    // Whether the search behind the rows compared the files' content.
    bool contentCompared() const { return m_bContentCompared; }
    // Whether the rows are the picture search's: groups of pictures alike, not identical.
    bool pictureResults() const { return m_bPictures; }
    // Whether the rows are the sets a search under way has found so far.
    bool showsFound() const { return m_bShowingFound; }

    // What the store holds of the last search, as the status line says it, counted as it would
    // be shown (under listFolders, still on disk), with *pCanShow true; or why it cannot be
    // read; empty when there is nothing to say. Groups of names of one file alone are left out
    // unless bNamesOfOneFile (the search shows them then).
    static QString lastResultOffer(const QString& strStoreFile, const QStringList& listFolders,
                                   bool bNamesOfOneFile, bool* pCanShow);
    // Shows the last search's groups (under listFolders, still on disk) in place of the rows;
    // false when none could be shown. *pText: what the status line says either way.
    bool showLastResult(const QString& strStoreFile, const QStringList& listFolders, bool bNamesOfOneFile,
                        QString* pText);

    // Empties the rows and what they point at.
    void clear();

signals:
    void begun();
    void stepInfo(const QString& strText);
    void progress(const QString& strText);
    void ended();
    // A group of a folder search, in place of rows of the model; its records are the search's,
    // gone once it has ended: a receiver copies what it keeps.
    void folderGroup(const CFolderGroup& group);

private:
    void onGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles);
    void onFound(const QString& strTitle, const QList<CFileInfo>& listFiles, bool bDigested);
    // Takes away the rows of the sets found, before the groups come (or none do).
    void dropFound();
    void onPictureGroup(const CPictureGroup& group);
    // A group of the run joins the pending ones (unless the ignore list or protection hides it).
    ResultGroup* addGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles, bool bTitleFromFile);
    void onFinished();
    // Puts the groups built so far into the model, all in one insertion.
    void flushGroups();
    // Points the rows at copies of their records and lets the worker go with its memory.
    void keepResults();
    static QString lastResultText(const QDateTime& finished, int iGroups, int iFiles);

    ResultModel* m_pModel;
    QThread m_thread;
    FindWorker* m_pWorker = nullptr;
    QTimer* m_pProgressTimer;
    CProtectedFolders m_protected;
    IgnoreList m_ignored;
    int m_iIgnored = 0; // groups of the rows now that the ignore list left out
    bool m_bContentCompared = true;
    bool m_bPictures = false;
    // Groups of the run under way, built off the model and put into it in batches.
    std::vector<std::unique_ptr<ResultGroup>> m_pendingGroups;
    int m_iPendingRows = 0;
    int m_iFoundGroups = 0;  // the groups of the run so far, in the order they came
    ResultRecords m_records; // what the rows show once the search has gone
    // The records of the sets found, while their rows show; a deque: they stay in place.
    std::deque<CFileInfo> m_foundRecords;
    bool m_bShowingFound = false;
    QTimer* m_pFoundTimer;      // puts the sets found into the model, at most every 50 ms
    QElapsedTimer m_sinceFound; // since it last did
    // The groups of the last search read back from the store, while the rows show them.
    std::unique_ptr<CLastResult> m_pLastResult;
};
