#pragma once

#include <QList>

#include <functional>

class CDigestCache;
class CFileGroup;
class CFileInfo;
class CRecordBin;
class CSearchProgress;
class CWorkerPool;

// Compares the content of each candidate group (CFileHash) on the pool's threads, a group
// per task, each within its share of the open-file limit.
class CContentComparison
{
public:
    // The files whose content another file of their group shares, with their MD5 set: by
    // group, in group order, the same as comparing the groups one after another. Their
    // records leave the candidate groups (the caller owns them now); the records of files that
    // share nothing are freed, and their places in the groups left null. listUnreadable gets
    // the candidates that could not be read (still the groups'), in group order.
    // With pProgress, the work to do and done is counted there, and a stop asked for there
    // ends the comparison at once (CSearchStopped; nothing is returned then).
    // With pCache, files it knows unchanged are settled from it where they can be
    // (CFileHash), and what is read goes into it; the caller finishes it.
    // Records are freed through pBin, when given. Nothing of a record is changed but its
    // digest (strFullMD5), set on the results alone.
    // With found, each set of identical files is told as soon as it is known, on the thread
    // that compared it: with bDigested false while its digest still runs (the records carry
    // none yet, and get it later on another thread: copy what is kept, at once). A set of a
    // group whose files changed meanwhile may be told and not be among the results. found
    // returns false once it wants to hear of no more.
    // With bCounted, the candidates are a part of the search's comparison, whose totals were
    // said to pProgress before: their work is added to those totals instead of setting them.
    using Found = std::function<bool(const QList<CFileInfo*>& listFiles, bool bDigested)>;
    static QList<CFileInfo*> compare(CFileGroup& candidates, CWorkerPool& pool,
                                     QList<CFileInfo*>& listUnreadable, CSearchProgress* pProgress = nullptr,
                                     CDigestCache* pCache = nullptr, CRecordBin* pBin = nullptr,
                                     const Found& found = Found(), bool bCounted = false);
    // The work of comparing a group, as the progress counts it: its bytes, and for files
    // larger than one block one more pass over its largest for the digest.
    static qint64 workOf(qint64 iBytes, qint64 iLargest);
};
