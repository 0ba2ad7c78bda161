#include "search/CFileCache.h"

#include "store/CLastResult.h"

#include "base/CPath.h"
#include "base/CSizeText.h"
#include "base/CThreadScratch.h"
#include "base/CWorkerPool.h"
#include "content/CContentComparison.h"
#include "content/CDigestCache.h"
#include "grouping/CFolderGroups.h"
#include "grouping/CKeyGrouping.h"
#include "images/CPictureCache.h"
#include "images/CPictureGroups.h"
#include "record/CFileColumns.h"
#include "record/CFileNames.h"
#include "record/CPackedRecords.h"
#include "store/CRecordStatements.h"
#include "store/CRowWriter.h"
#include "store/CStoreFile.h"
#include "walk/CFolderWalk.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QCoreApplication>
#include <QScopeGuard>

#include <sqlite3.h>

#include <new>
#include <string>

namespace {
const QString kFindFile = QStringLiteral("FindFile");
const QString kResultFile = QStringLiteral("ResultFile");

QString noMemoryText()
{
    return QCoreApplication::translate("CFileCache", "内存不足。");
}

// Why the store could not be written, in the user's words where SQLite's are only English.
QString storeErrorText(const SQLite::Exception& error)
{
    if ((error.getErrorCode() & 0xff) == SQLITE_NOMEM)
        return noMemoryText();
    return QString::fromUtf8(error.what());
}

std::string toStd(const QString& strText)
{
    return strText.toUtf8().toStdString();
}
// The records of those entries, in their order, made on every thread: one alone takes a second
// and a half for a million, waiting on the allocator while the pool stands idle.
QList<CFileInfo*> makeRecords(const CPackedRecords& packed, const std::vector<quint32>& entries,
                              CWorkerPool& pool)
{
    const size_t iCount = entries.size();
    std::vector<CFileInfo*> made(iCount, nullptr);
    auto freeMade = qScopeGuard([&made] {
        for (CFileInfo* pFileInfo : made)
            delete pFileInfo;
    });
    const int iParts = int(qBound<size_t>(1, iCount / 4096, size_t(pool.threadCount())));
    auto makePart = [&](int iPart) {
        const size_t iTo = iCount * size_t(iPart + 1) / size_t(iParts);
        for (size_t i = iCount * size_t(iPart) / size_t(iParts); i < iTo; ++i)
            made[i] = packed.make(entries[i]);
    };
    {
        CTaskGroup makers(pool);
        for (int t = 1; t < iParts; ++t)
            makers.run([&makePart, t] { makePart(t); });
        makePart(0);
        makers.wait();
    }
    QList<CFileInfo*> listRecords;
    try {
        for (CFileInfo*& pFileInfo : made) {
            listRecords.append(pFileInfo);
            pFileInfo = nullptr;
        }
    } catch (...) {
        qDeleteAll(listRecords);
        throw;
    }
    return listRecords;
}
} // namespace

// The walk's rows: one transaction for all of them, written many to a statement on a thread of
// their own, so that neither the walk nor the stages after it wait for the store. The rows, and
// their order, are the same as with a statement and a commit per row in the walk.
struct CFileCache::Rows
{
    // With bFree the records are the writer's, freed once written (the walk packs its own).
    Rows(SQLite::Database& database, bool bFree)
        : transaction(database), writer(database, kFindFile, false, bFree)
    {
    }
    SQLite::Transaction transaction; // rolled back unless committed, after the writer is gone
    CRowWriter writer;
};

CFileCache::CFileCache(QObject* parent) : QObject(parent), m_iFileCount(0) {}

CFileCache::~CFileCache()
{
    abandonRows();
    qDeleteAll(m_listRecords);
    // Closed before its scratch file goes.
    m_pDatabase.reset();
}

void CFileCache::open(const QString& strStoreFile)
{
    // Only the searching thread uses the store, so SQLite's own locking is left out.
    const int iFlags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;
    if (!strStoreFile.isEmpty()) {
        auto pStoreFile = std::make_unique<CStoreFile>();
        if (pStoreFile->create(strStoreFile) == 0) {
            m_pDatabase = std::make_unique<SQLite::Database>(
                CPath::native(pStoreFile->scratchPath()).toStdString(), iFlags);
            m_pStoreFile = std::move(pStoreFile);
        }
    }
    // No file to keep: a private scratch database on disk, which SQLite removes as it closes
    // (it unlinks it at once), rather than one in memory, whose rows would hold about 190 bytes
    // a file for the whole search: 190 MB at a million files.
    if (!m_pDatabase)
        m_pDatabase = std::make_unique<SQLite::Database>("", iFlags);
    // Either is a new file, written whole by one search and thrown away if it fails: no waiting
    // for the disk, and the journal of the few pages rewritten kept in memory (a stopped search
    // still rolls back cleanly); SQLite's own page cache stays small.
    m_pDatabase->exec("PRAGMA journal_mode = MEMORY");
    m_pDatabase->exec("PRAGMA synchronous = OFF");
    m_pDatabase->exec("PRAGMA cache_size = -256");
    m_pDatabase->exec(toStd(CRecordStatements::createTable(kFindFile)));
    m_pDatabase->exec(toStd(CRecordStatements::createTable(kResultFile)));
}

QString CFileCache::digestCacheNote()
{
    if (!m_pDigests)
        return m_strPictureCacheNote; // a picture search's, if any
    m_pDigests->wait();
    return m_pDigests->note();
}

int CFileCache::fileCount() const
{
    return m_iFileCount;
}

int CFileCache::find(const CCfg& cfg)
{
    // The calling thread helps the pool: the buffers it read through go when the search ends.
    const CThreadScratch::Release release;
    if (m_bFound)
        return -1;
    m_bFound = true;
    m_cfg = cfg.isFolderSearch() ? folderSearchCfg(cfg) : cfg;
    columns = buildColumns(cfg);
    // The folder and picture searches need every record, partnered or not, and keys without
    // the size would group files of other sizes together.
    if (m_cfg.bFullContentIsSame && m_cfg.bFileSizeIsSame && !m_cfg.isFolderSearch() &&
        !m_cfg.bFindSimilarPictures)
        m_pPacked = std::make_unique<CPackedRecords>();
    CWorkerPool pool(CWorkerPool::threadsFor(cfg.listFindPath, m_iThreadsPerCore) - 1);

    // 1. Walk: every file once, its record kept (or packed) and its row written to FindFile.
    m_progress.setStage(CSearchProgress::Walking);
    emit stepInfo(tr("开始查找文件..."));
    walkFolders(m_cfg.listFindPath, &pool);
    m_progress.checkStop();

    if (m_cfg.bFindSimilarPictures) {
        findPictures(pool);
        m_progress.setStage(CSearchProgress::Done);
        return 0;
    }

    // 2. Sort and cut by the key columns: the candidate groups. The rows of the walk are still
    // being written meanwhile: records dropped before they are wait for that (m_bin).
    m_progress.setStage(CSearchProgress::Grouping);
    emit stepInfo(tr("开始比较文件元信息..."));
    if (columns.isEmpty()) {
        finishRows();
        qDeleteAll(m_listRecords);
        m_listRecords.clear();
        m_progress.setStage(CSearchProgress::Done);
        return 0;
    }
    if (m_cfg.bFullContentIsSame && !m_strDigestCacheFile.isEmpty())
        m_pDigests = std::make_unique<CDigestCache>(m_strDigestCacheFile, m_iDigestSettleSecs);
    QList<CSkippedPath> listUnreadable;
    if (m_pPacked) {
        // 2. and 3. together, a batch of size classes at a time.
        m_progress.checkStop();
        m_progress.setStage(CSearchProgress::Comparing);
        emit stepInfo(tr("开始比较文件内容..."));
        compareBySize(pool, listUnreadable);
        m_pPacked.reset();
    } else {
        if (!compareByKeys(pool, listUnreadable))
            return 0;
    }
    if (m_pDigests)
        m_pDigests->finish(); // written and closed on its own thread meanwhile
    finishRows();
    m_listSkipped.append(listUnreadable);
    writeRows(kResultFile, m_listRecords);
    m_progress.checkStop();

    // 4. Group those again, now by their digest too.
    m_progress.setStage(CSearchProgress::Grouping);
    CKeyGrouping::group(m_cfg, m_listRecords, contentGroups);
    // Names of one file share their content with themselves alone: no copy to free.
    if (!m_cfg.bShowNamesOfOneFile)
        contentGroups.dropNamesOfOneFile();
    if (m_cfg.isFolderSearch()) {
        // Files unreadable or changed meanwhile share no content: their folders are no copies.
        emit stepInfo(tr("开始比较目录..."));
        CFolderGroups::Kinds kinds;
        kinds.bSameFiles = m_cfg.bFindFolderCopies && !m_cfg.bFolderContentOnly;
        kinds.bSameContent = m_cfg.bFindFolderCopies && m_cfg.bFolderContentOnly;
        kinds.bKeptElsewhere = m_cfg.bFindKeptFolders;
        m_listFolderGroups = CFolderGroups::find(m_folders, m_listAllRecords, contentGroups.groups(), kinds);
        m_progress.checkStop();
    }
    m_progress.setStage(CSearchProgress::Done);
    return 0;
}

bool CFileCache::compareByKeys(CWorkerPool& pool, QList<CSkippedPath>& listUnreadable)
{
    // The folder search needs every record, partnered or not, to know what each folder holds.
    const bool bFolders = m_cfg.isFolderSearch();
    CRecordBin& bin = bFolders ? m_keptBin : m_bin;
    if (bFolders) {
        m_keptBin.hold();
        m_listAllRecords = m_listRecords;
        contentGroups.setBin(&m_keptBin);
    }
    metaGroups.setBin(&bin);
    CKeyGrouping::group(m_cfg, m_listRecords, metaGroups);
    m_progress.checkStop();
    if (!m_cfg.bFullContentIsSame) {
        finishRows();
        if (!m_cfg.bShowNamesOfOneFile)
            metaGroups.dropNamesOfOneFile();
        m_progress.setStage(CSearchProgress::Done);
        return false;
    }

    // 3. Compare content within each candidate group; the files that share theirs go to ResultFile.
    m_progress.setStage(CSearchProgress::Comparing);
    emit stepInfo(tr("开始比较文件内容..."));
    QList<CFileInfo*> listNotRead;
    m_listRecords = CContentComparison::compare(metaGroups, pool, listNotRead, &m_progress, m_pDigests.get(),
                                                &bin, bFolders ? CContentComparison::Found() : foundTeller());
    listUnreadable.append(unreadable(listNotRead));
    return true;
}

QList<CSkippedPath> CFileCache::unreadable(const QList<CFileInfo*>& listRecords)
{
    QList<CSkippedPath> listSkipped;
    for (const CFileInfo* pFileInfo : listRecords)
        listSkipped.append({pFileInfo->fullPath(), tr("无法读取，或查找中已被修改")});
    return listSkipped;
}

void CFileCache::compareBySize(CWorkerPool& pool, QList<CSkippedPath>& listUnreadable)
{
    // The size classes of two or more files, largest first (the longest reads and digests
    // begin soonest), each in the order of the walk; the rest are never made into records.
    const std::vector<quint32> order = m_pPacked->bySize();
    // A class's place in order and what the progress counts for it, as one candidate group.
    struct SizeClass
    {
        size_t iBegin, iEnd;
        qint64 iBytes, iWork;
    };
    std::vector<SizeClass> classes;
    qint64 iFiles = 0;
    qint64 iBytes = 0;
    qint64 iWork = 0;
    for (size_t iBegin = 0; iBegin < order.size();) {
        const qint64 iSize = m_pPacked->size(order[iBegin]);
        size_t iEnd = iBegin + 1;
        while (iEnd < order.size() && m_pPacked->size(order[iEnd]) == iSize)
            ++iEnd;
        if (iEnd - iBegin > 1) {
            const qint64 iClassBytes = qint64(iEnd - iBegin) * iSize;
            classes.push_back({iBegin, iEnd, iClassBytes, CContentComparison::workOf(iClassBytes, iSize)});
            iFiles += qint64(iEnd - iBegin);
            iBytes += iClassBytes;
            iWork += classes.back().iWork;
        }
        iBegin = iEnd;
    }
    m_progress.startComparing(int(classes.size()), iFiles, iBytes, iWork);
    m_progress.checkStop();

    // Each batch's results and unreadable files, in key order; the batches go from the largest
    // sizes down, and are joined the other way round: the order of one comparison of them all.
    std::vector<QList<CFileInfo*>> results;
    std::vector<QList<CSkippedPath>> notRead;
    auto join = qScopeGuard([&] {
        for (auto it = results.rbegin(); it != results.rend(); ++it)
            m_listRecords.append(*it);
        for (auto it = notRead.rbegin(); it != notRead.rend(); ++it)
            listUnreadable.append(*it);
    });
    for (size_t c = 0; c < classes.size();) {
        const size_t iFirst = c;
        size_t iCount = 0;
        qint64 iBatchBytes = 0;
        qint64 iBatchWork = 0;
        for (; c < classes.size(); ++c) {
            const size_t iClass = classes[c].iEnd - classes[c].iBegin;
            // At least a class for each thread: one group at a time would leave the others idle.
            if (iCount > 0 && qsizetype(iCount + iClass) > m_iBatchFiles &&
                int(c - iFirst) >= pool.threadCount())
                break;
            iCount += iClass;
            iBatchBytes += classes[c].iBytes;
            iBatchWork += classes[c].iWork;
        }
        std::vector<quint32> entries;
        entries.reserve(iCount);
        for (size_t k = iFirst; k < c; ++k)
            entries.insert(entries.end(), order.begin() + qptrdiff(classes[k].iBegin),
                           order.begin() + qptrdiff(classes[k].iEnd));
        QList<CFileInfo*> listBatch = makeRecords(*m_pPacked, entries, pool);
        auto free = qScopeGuard([&listBatch] { qDeleteAll(listBatch); });
        // The other keys (type, name, times) may part a class, or leave some of its files alone:
        // the comparison adds the totals of the groups it is given, and these classes' go.
        CFileGroup candidates;
        CKeyGrouping::group(m_cfg, listBatch, candidates);
        m_progress.checkStop();
        m_progress.reviseComparing(-int(c - iFirst), -qint64(iCount), -iBatchBytes, -iBatchWork);
        QList<CFileInfo*> listNotRead;
        results.push_back(CContentComparison::compare(candidates, pool, listNotRead, &m_progress,
                                                      m_pDigests.get(), nullptr, foundTeller(), true));
        notRead.push_back(unreadable(listNotRead));
    }
}

CContentComparison::Found CFileCache::foundTeller()
{
    if (!m_bTellFound)
        return CContentComparison::Found();
    return [this](const QList<CFileInfo*>& listFiles, bool bDigested) {
        // Names of one file hold no copy: the final groups leave them out too.
        if (!m_cfg.bShowNamesOfOneFile && CFileNames::oneFile(listFiles))
            return true;
        if (m_iFoundRows.fetch_add(int(listFiles.size()) + 1) >= kFoundRows)
            return false;
        QList<CFileInfo> listCopies;
        listCopies.reserve(listFiles.size());
        for (const CFileInfo* pFileInfo : listFiles)
            listCopies.append(*pFileInfo);
        CFileInfo titled = listCopies.first();
        if (!bDigested)
            titled.strFullMD5 = tr("正在计算……");
        emit filesFound(titleOf(columns, titled), listCopies, bDigested);
        return true;
    };
}

void CFileCache::findPictures(CWorkerPool& pool)
{
    // Every record stays (they are the groups' members), freed with this object.
    finishRows();
    m_progress.setStage(CSearchProgress::Comparing);
    emit stepInfo(tr("开始比较图片..."));
    std::unique_ptr<CPictureCache> pCache;
    if (!m_strPictureCacheFile.isEmpty())
        pCache = std::make_unique<CPictureCache>(m_strPictureCacheFile, m_iDigestSettleSecs);
    const CPictureGroups::Settings settings =
        CPictureGroups::settingsOf(m_cfg.iPictureLevel, m_cfg.bPictureTurns);
    m_listPictureGroups = CPictureGroups::find(m_listRecords, settings, pool, &m_progress, pCache.get(),
                                               m_listSkipped, &m_iPictures);
    if (pCache) {
        m_iPictureHits = pCache->hits();
        pCache->finish();
        m_strPictureCacheNote = pCache->note();
    }
    m_progress.checkStop();
}

CCfg CFileCache::folderSearchCfg(const CCfg& cfg)
{
    CCfg folderCfg = cfg;
    folderCfg.bFileTypeIsSame = folderCfg.bFileNameIsSame = false;
    folderCfg.bCreationTimeIsSame = folderCfg.bLastAccessTimeIsSame = folderCfg.bLastWriteTimeIsSame = false;
    folderCfg.bPartContentIsSame = false;
    folderCfg.bFileSizeIsSame = folderCfg.bFullContentIsSame = true;
    folderCfg.iMinFileSize = 0;
    folderCfg.bSkipEmptyFiles = false;
    folderCfg.bIncludeHidden = true;
    folderCfg.bShowNamesOfOneFile = true;
    return folderCfg;
}

void CFileCache::scanFolder(const QString& strPath)
{
    if (!m_pWalk) {
        walkFolders({strPath}, nullptr);
        finishRows();
        return;
    }
    if (m_pWalk->walk(strPath))
        ++m_iFoldersWalked;
}

void CFileCache::walkFolders(const QStringList& listFolders, CWorkerPool* pPool)
{
    try {
        m_pRows = std::make_unique<Rows>(*m_pDatabase, m_pPacked != nullptr);
        m_bin.hold();
        CFolderWalk walk(m_pRows->writer, pPool, m_listRecords, &m_progress);
        walk.setPacked(m_pPacked.get());
        CWalkOptions options;
        options.iMinSize = m_cfg.iMinFileSize;
        options.bSkipEmpty = m_cfg.bSkipEmptyFiles;
        options.bIncludeHidden = m_cfg.bIncludeHidden;
        options.setPatterns(m_cfg.listExcludeNames);
        walk.setOptions(options);
        if (m_cfg.isFolderSearch())
            walk.setFolderRecords(&m_folders);
        m_pWalk = &walk;
        auto count = qScopeGuard([this, &walk] {
            m_iLeftOutFiles = walk.leftOutFiles();
            m_iLeftOutFolders = walk.leftOutFolders();
        });
        auto forget = qScopeGuard([this] { m_pWalk = nullptr; });
        walk.listAhead(listFolders);
        for (const QString& strPath : listFolders)
            scanFolder(strPath);
        walk.finish();
        m_listSkipped.append(walk.skipped());
        m_pRows->writer.finishLater([this] { m_bin.release(); });
    } catch (const SQLite::Exception& e) {
        dropStoreFile(e);
    } catch (...) {
        abandonRows();
        throw;
    }
    m_iFileCount = m_pPacked ? int(m_pPacked->count()) : int(m_listRecords.size());
}

void CFileCache::finishRows()
{
    if (!m_pRows)
        return;
    try {
        m_pRows->writer.finish();
        m_pRows->transaction.commit();
        m_pRows.reset();
    } catch (const SQLite::Exception& e) {
        dropStoreFile(e);
    }
    m_bin.release();
}

void CFileCache::abandonRows()
{
    m_pRows.reset();
    m_bin.release();
}

void CFileCache::writeRows(const QString& strTable, const QList<CFileInfo*>& listRecords)
{
    if (!m_pDatabase)
        return;
    try {
        SQLite::Transaction transaction(*m_pDatabase);
        CRowWriter writer(*m_pDatabase, strTable);
        for (CFileInfo* pFileInfo : listRecords)
            writer.add(pFileInfo);
        writer.finish();
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        dropStoreFile(e);
    }
}

void CFileCache::dropStoreFile(const SQLite::Exception& error)
{
    // A scratch store that fails (no file of its own to give up) is a failed search. One
    // written to its file fails with the disk (full, gone): the search goes on without it, and
    // save() says why there is none.
    // Called from the handler of the error, which it throws on otherwise.
    abandonRows();
    if (!m_pStoreFile)
        throw;
    m_strStoreError = storeErrorText(error);
    m_pDatabase.reset();
    m_pStoreFile.reset();
}

int CFileCache::recordResults()
{
    if (!m_pDatabase) {
        m_strSaveError = m_strStoreError; // the store was given up
        return -1;
    }
    try {
        CLastResult::write(
            *m_pDatabase, finalGroups().groups(),
            [this](CFileInfo* pFileInfo) { return groupTitle(pFileInfo); }, m_cfg.bFullContentIsSame);
    } catch (const SQLite::Exception& e) {
        m_strSaveError = storeErrorText(e);
        return -1;
    }
    return 0;
}

int CFileCache::save(const QString& strFile)
{
    m_strSaveError.clear();
    if (!m_pDatabase) {
        m_strSaveError = m_strStoreError;
        return -1;
    }
    if (m_pStoreFile && m_pStoreFile->file() == strFile) {
        // Written as the search went: closed, then given its name.
        m_pDatabase.reset();
        const int iResult = m_pStoreFile->commit();
        m_strSaveError = m_pStoreFile->error();
        m_pStoreFile.reset();
        return iResult;
    }
    CStoreFile storeFile;
    if (storeFile.create(strFile) != 0) {
        m_strSaveError = storeFile.error();
        return -1;
    }
    try {
        SQLite::Database target(CPath::native(storeFile.scratchPath()).toStdString(), SQLite::OPEN_READWRITE);
        // The file is a copy for inspection, written whole each time: no journal of its old
        // pages, no waiting for the disk, and no cache of the pages it writes.
        target.exec("PRAGMA journal_mode = OFF");
        target.exec("PRAGMA synchronous = OFF");
        target.exec("PRAGMA cache_size = 16");
        SQLite::Backup backup(target, *m_pDatabase);
        backup.executeStep(-1);
    } catch (const SQLite::Exception& e) {
        m_strSaveError = storeErrorText(e);
        return -1;
    } catch (const std::bad_alloc&) {
        m_strSaveError = noMemoryText();
        return -1;
    } catch (const std::exception& e) {
        m_strSaveError = QString::fromUtf8(e.what());
        return -1;
    }
    const int iResult = storeFile.commit();
    m_strSaveError = storeFile.error();
    return iResult;
}

void CFileCache::releaseCandidates()
{
    if (m_cfg.bFullContentIsSame)
        metaGroups.clear();
}

void CFileCache::releaseStore()
{
    abandonRows();
    m_pDatabase.reset();
    m_pStoreFile.reset();
}

CFileGroup& CFileCache::finalGroups()
{
    return m_cfg.bFullContentIsSame ? contentGroups : metaGroups;
}

QStringList CFileCache::buildColumns(const CCfg& cfg)
{
    QStringList listColumns;
    for (const CFileColumn* pColumn : CFileColumns::keysOf(cfg))
        listColumns.append(QLatin1String(pColumn->pName));
    return listColumns;
}

QString CFileCache::columnCaption(const QString& strColumn)
{
    const CFileColumn* pColumn = CFileColumns::find(strColumn);
    return pColumn && pColumn->pCaption ? tr(pColumn->pCaption) : QString();
}

QString CFileCache::groupTitle(CFileInfo* pFileInfo)
{
    return pFileInfo ? titleOf(columns, *pFileInfo) : QString();
}

QString CFileCache::titleOf(const QStringList& listColumns, const CFileInfo& record, bool bSizeInUnits)
{
    QString strTitle;
    for (const QString& strColumn : listColumns) {
        const CFileColumn* pColumn = CFileColumns::find(strColumn);
        const QString strValue = bSizeInUnits && pColumn && pColumn->kind == CFileColumn::Size
                                     ? CSizeText::text(record.iFileSize)
                                     : CFileColumns::text(record, strColumn);
        strTitle += columnCaption(strColumn) + QStringLiteral(" : ") + strValue + QStringLiteral("    ");
    }
    return strTitle;
}
