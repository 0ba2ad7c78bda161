#include "CFileCache.h"

#include "CDirLister.h"
#include "CDirPrefetcher.h"
#include "CFileColumns.h"
#include "CFileHash.h"
#include "CFileStat.h"
#include "CPath.h"
#include "CRecordStatements.h"
#include "CRowWriter.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
const QString kFindFile = QStringLiteral("FindFile");
const QString kResultFile = QStringLiteral("ResultFile");

// Texts in the order of the store, which compares their UTF-8 bytes: code point order. UTF-16
// code units have that order too, except that surrogates (U+10000 and above) must come after
// U+E000..U+FFFF.
int compareAsStored(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Threads for the walk and the content comparison: one per core, the calling one included.
int threadCount()
{
    return qBound(1, QThread::idealThreadCount(), 8);
}

std::string toStd(const QString& strText)
{
    return strText.toUtf8().toStdString();
}
} // namespace

CFileCache::CFileCache(QObject* parent) : QObject(parent), m_pDatabase(nullptr), m_iFileCount(0) {}

CFileCache::~CFileCache()
{
    qDeleteAll(m_listRecords);
    delete m_pDatabase;
}

int CFileCache::open()
{
    // Only the searching thread uses the store, so SQLite's own locking is left out.
    m_pDatabase =
        new SQLite::Database(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
    m_pDatabase->exec(toStd(CRecordStatements::createTable(kFindFile)));
    m_pDatabase->exec(toStd(CRecordStatements::createTable(kResultFile)));
    return 0;
}

int CFileCache::fileCount() const
{
    return m_iFileCount;
}

int CFileCache::scanFolder(const QString& strPath)
{
    // An empty entry can only come from a hand-edited settings file; it names no folder.
    if (strPath.isEmpty())
        return 0;
    const CFileStat folder = CFileStat::of(strPath);
    if (!folder.bFolder)
        return 0;
    walkFolder(QDir(strPath).absolutePath(), FolderKey(folder.iDevice, folder.iInode));
    return 0;
}

int CFileCache::folderId(const FolderKey& key)
{
    const auto it = m_hashFolderIds.constFind(key);
    if (it != m_hashFolderIds.constEnd())
        return *it;
    const int iId = int(m_hashFolderIds.size());
    m_hashFolderIds.insert(key, iId);
    return iId;
}

void CFileCache::walkFolder(const QString& strFolder, const FolderKey& key)
{
    // A folder is known by its device and inode, not by a path: one folder reached at two
    // places (a link, a bind mount, a disk mounted twice) is walked once, so that none of its
    // files can be reported as a duplicate of itself. This also ends link loops.
    if (m_setWalkedFolders.contains(key))
        return;
    m_setWalkedFolders.insert(key);

    std::vector<CDirEntry> entries;
    const bool bListed = m_bReference    ? CDirLister::listWithQt(strFolder, entries)
                         : m_pPrefetcher ? m_pPrefetcher->list(strFolder, entries)
                                         : CDirLister::list(strFolder, entries);
    if (!bListed)
        return;
    const int iFolderId = folderId(key);
    for (const CDirEntry& entry : entries) {
        // A file is one directory entry: the folder it is in and its name there. Only a link
        // needs resolving to find that entry.
        QPair<int, QString> fileKey(iFolderId, entry.strName);
        if (entry.bFolder) {
            const QString strPath = CPath::join(strFolder, entry.strName);
            if (entry.iInode != 0) {
                walkFolder(strPath, FolderKey(entry.iDevice, entry.iInode));
            } else {
                const CFileStat folder = CFileStat::of(strPath);
                if (folder.bFolder)
                    walkFolder(strPath, FolderKey(folder.iDevice, folder.iInode));
            }
            continue;
        }
        if (entry.bLink) {
            const QString strTarget = CDirLister::canonicalPath(CPath::join(strFolder, entry.strName));
            if (strTarget.isEmpty())
                continue;
            const QFileInfo target(strTarget);
            const CFileStat targetFolder = CFileStat::of(target.path());
            if (!targetFolder.bFolder)
                continue;
            fileKey =
                qMakePair(folderId(FolderKey(targetFolder.iDevice, targetFolder.iInode)), target.fileName());
        }
        // A file reached again (a folder listed twice, a link) is recorded once, so that it can
        // never be its own duplicate. Two names of one file (hard links) have two canonical
        // paths and stay two records: removing one of them loses no data.
        if (m_setRecordedFiles.contains(fileKey))
            continue;
        m_setRecordedFiles.insert(fileKey);

        // The fast way keeps every record for the grouping; the folder and name texts are
        // shared with the listing, and equal types with each other.
        CFileInfo* pFileInfo = &m_fileInfo;
        if (!m_bReference) {
            pFileInfo = new CFileInfo;
            m_listRecords.append(pFileInfo);
        }
        pFileInfo->strFilePath = strFolder;
        pFileInfo->strFileName = entry.strName;
        pFileInfo->iFileSize = entry.iSize;
        const int iDot = entry.strName.lastIndexOf(QLatin1Char('.'));
        const QStringView type = iDot < 0 ? QStringView() : QStringView(entry.strName).mid(iDot + 1);
        if (type != m_strLastType)
            m_strLastType = type.toString();
        pFileInfo->strFileType = m_strLastType;
        pFileInfo->strCreationTime = m_timeText.format(entry.iCreationTime);
        pFileInfo->strLastAccessTime = m_timeText.format(entry.iLastAccessTime);
        pFileInfo->strLastWriteTime = m_timeText.format(entry.iLastWriteTime);
        pFileInfo->iDevice = entry.iDevice;
        pFileInfo->iInode = entry.iInode;
        pFileInfo->iLastWriteNs = entry.iLastWriteNs;
        if (m_pRowWriter)
            m_pRowWriter->add(pFileInfo);
        else
            pFileInfo->insertFindFile(m_pDatabase);
        ++m_iFileCount;
    }
}

int CFileCache::save(const QString& strFile)
{
    try {
        SQLite::Database target(toStd(strFile), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The file is a copy for inspection, written whole each time: no journal of its old
        // pages, no waiting for the disk, and no cache of the pages it writes.
        target.exec("PRAGMA journal_mode = OFF");
        target.exec("PRAGMA synchronous = OFF");
        target.exec("PRAGMA cache_size = 16");
        SQLite::Backup backup(target, *m_pDatabase);
        backup.executeStep(-1);
    } catch (const std::exception&) {
        // A copy that cannot be made is not reported; the search goes on.
    }
    return 0;
}

int CFileCache::find(const CCfg& cfg)
{
    m_cfg = cfg;
    compareMeta();
    if (m_cfg.bFullContentIsSame)
        compareContent();
    return 0;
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

QString CFileCache::buildOrderBy(const CCfg& cfg)
{
    // Terms joined as they always were: " [A] ASC,  [B] ASC", the outer blanks and commas trimmed.
    QStringList listTerms;
    for (const CFileColumn* pColumn : CFileColumns::keysOf(cfg))
        listTerms.append(QStringLiteral("[%1] ASC").arg(QLatin1String(pColumn->pName)));
    return listTerms.join(QStringLiteral(",  "));
}

QString CFileCache::columnCaption(const QString& strColumn)
{
    const CFileColumn* pColumn = CFileColumns::find(strColumn);
    return pColumn && pColumn->pCaption ? tr(pColumn->pCaption) : QString();
}

QString CFileCache::groupTitle(CFileInfo* pFileInfo)
{
    if (!pFileInfo)
        return QString();
    QString strTitle;
    for (const QString& strColumn : columns)
        strTitle += columnCaption(strColumn) + QStringLiteral(" : ") + pFileInfo->value(strColumn) +
                    QStringLiteral("    ");
    return strTitle;
}

int CFileCache::compareMeta()
{
    emit stepInfo(tr("开始查找文件..."));
    if (m_bReference) {
        for (const QString& strPath : qAsConst(m_cfg.listFindPath))
            scanFolder(strPath);
    } else {
        // One transaction for all rows, written many to a statement on a thread of their own
        // while the walk goes on: the rows, and their order, are the same as with a statement
        // and a commit per row in the walk, only written much faster.
        SQLite::Transaction transaction(*m_pDatabase);
        m_pRowWriter = std::make_unique<CRowWriter>(*m_pDatabase, kFindFile);
        auto stopWriter = qScopeGuard([this] { m_pRowWriter.reset(); }); // before the transaction ends
        m_pPrefetcher = std::make_unique<CDirPrefetcher>(threadCount() - 1);
        auto stopPrefetch = qScopeGuard([this] { m_pPrefetcher.reset(); });
        for (const QString& strPath : qAsConst(m_cfg.listFindPath))
            scanFolder(strPath);
        m_pRowWriter->finish();
        transaction.commit();
    }
    m_setRecordedFiles.clear();
    m_setWalkedFolders.clear();
    m_hashFolderIds.clear();
    emit stepInfo(tr("开始比较文件元信息..."));

    columns = buildColumns(m_cfg);
    if (columns.isEmpty()) {
        qDeleteAll(m_listRecords);
        m_listRecords.clear();
        return -1;
    }
    return m_bReference ? groupTable(kFindFile, metaGroups) : groupRecords(metaGroups);
}

int CFileCache::compareContent()
{
    emit stepInfo(tr("开始比较文件内容..."));
    if (m_bReference) {
        for (QList<CFileInfo*>* pGroup : qAsConst(metaGroups.groups)) {
            CFileHash hash;
            hash.computeReference(*pGroup);
            for (CFileInfo* pFileInfo : qAsConst(hash.files))
                pFileInfo->insertResultFile(m_pDatabase);
        }
    } else {
        compareCandidates();
    }
    return m_bReference ? groupTable(kResultFile, contentGroups) : groupRecords(contentGroups);
}

int CFileCache::groupTable(const QString& strTable, CFileGroup& group)
{
    const QString strOrderBy = buildOrderBy(m_cfg);
    if (strOrderBy.isEmpty())
        return -1;
    return groupQuery(CRecordStatements::selectAll(strTable) + QStringLiteral(" ORDER BY ") + strOrderBy,
                      columns, group);
}

void CFileCache::compareCandidates()
{
    // Candidate groups are independent: they are compared on one thread per core, each
    // result kept under its group's index, and written in group order afterwards, so the
    // rows are the same as when the groups are compared one after another.
    const QList<QList<CFileInfo*>*>& groups = metaGroups.groups;
    std::vector<QList<CFileInfo*>> results(static_cast<size_t>(groups.size()));
    auto freeResults = qScopeGuard([&results] {
        for (QList<CFileInfo*>& files : results)
            qDeleteAll(files);
    });
    const int iThreads = threadCount();
    const int iMaxOpen = qMax(2, CFileHash::maxOpenFiles() / iThreads);
    std::atomic<int> next(0);
    auto compare = [&] {
        for (int i = next++; i < groups.size(); i = next++) {
            CFileHash hash(iMaxOpen, iThreads);
            hash.compute(*groups[i]);
            results[static_cast<size_t>(i)].swap(hash.files);
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < iThreads; ++i)
        helpers.emplace_back(compare);
    compare();
    for (std::thread& helper : helpers)
        helper.join();

    for (QList<CFileInfo*>& files : results) {
        m_listRecords.append(files);
        files.clear();
    }
    SQLite::Transaction transaction(*m_pDatabase);
    {
        CRowWriter writer(*m_pDatabase, kResultFile);
        for (CFileInfo* pFileInfo : qAsConst(m_listRecords))
            writer.add(pFileInfo);
        writer.finish();
    }
    transaction.commit();
}

int CFileCache::groupRecords(CFileGroup& group)
{
    // The order the store gives for "ORDER BY" the key columns: each ascending, sizes by value,
    // texts as stored, and rows with equal keys in the order they were inserted (the store's
    // sort keeps that order, so a stable sort of the rows as inserted gives the same).
    const QList<const CFileColumn*> keys = CFileColumns::keysOf(m_cfg);
    auto compare = [&keys](const CFileInfo* a, const CFileInfo* b) {
        for (const CFileColumn* pKey : keys) {
            int iOrder = 0;
            if (!pKey->pText)
                iOrder = a->iFileSize < b->iFileSize ? -1 : (a->iFileSize > b->iFileSize ? 1 : 0);
            else
                iOrder = compareAsStored(a->*pKey->pText, b->*pKey->pText);
            if (iOrder != 0)
                return iOrder;
        }
        return 0;
    };
    std::stable_sort(m_listRecords.begin(), m_listRecords.end(),
                     [&compare](const CFileInfo* a, const CFileInfo* b) { return compare(a, b) < 0; });
    for (int i = 0; i < m_listRecords.size(); ++i)
        group.add(m_listRecords[i], i > 0 && compare(m_listRecords[i - 1], m_listRecords[i]) == 0);
    group.closeGroup();
    m_listRecords.clear();
    return 0;
}

int CFileCache::groupQuery(const QString& strQuery, const QStringList& listColumns, CFileGroup& group)
{
    SQLite::Statement query(*m_pDatabase, toStd(strQuery));
    std::vector<int> keyIndexes;
    for (const QString& strColumn : listColumns)
        keyIndexes.push_back(query.getColumnIndex(strColumn.toLatin1().constData()));

    const CRecordStatements::ColumnIndexes indexes = CRecordStatements::columnIndexes(query);
    // Keys are compared as the stored UTF-8 bytes, which are equal exactly when the texts are.
    std::vector<std::string> previousKey;
    std::vector<std::string> currentKey;
    while (query.executeStep()) {
        for (int iIndex : keyIndexes) {
            const SQLite::Column column = query.getColumn(iIndex);
            const char* pText = column.isNull() ? "" : column.getText();
            currentKey.emplace_back(pText, column.isNull() ? 0 : column.getBytes());
        }
        CFileInfo* pFileInfo = new CFileInfo;
        CRecordStatements::read(query, indexes, *pFileInfo);
        const bool bSameKey = currentKey == previousKey;
        group.add(pFileInfo, bSameKey);
        previousKey.swap(currentKey);
        currentKey.clear();
    }
    group.closeGroup();
    return 0;
}
