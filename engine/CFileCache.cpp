#include "CFileCache.h"

#include "CDirLister.h"
#include "CDirPrefetcher.h"
#include "CFileHash.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
const QString kFindFile = QStringLiteral("FindFile");
const QString kResultFile = QStringLiteral("ResultFile");

struct Criterion
{
    bool CCfg::*pFlag;
    const char* pColumn;
    const char* pSortTerm;
};

// The order in which criteria enter the key, the sort and the title.
const Criterion kCriteria[] = {
    {&CCfg::bFileSizeIsSame, "FileSize", " [FileSize] ASC, "},
    {&CCfg::bFileTypeIsSame, "FileType", " [FileType] ASC, "},
    {&CCfg::bFileNameIsSame, "FileName", " [FileName] ASC, "},
    {&CCfg::bFullContentIsSame, "FullMD5", " [FullMD5] ASC, "},
    {&CCfg::bPartContentIsSame, "PartMD5", " [PartMD5] ASC, "},
    {&CCfg::bCreationTimeIsSame, "CreationTime", " [CreationTime] ASC, "},
    {&CCfg::bLastAccessTimeIsSame, "LastAccessTime", " [LastAccessTime] ASC, "},
    {&CCfg::bLastWriteTimeIsSame, "LastWriteTime", " [LastWriteTime] ASC, "},
};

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
    m_pInsertFind.reset();
    delete m_pDatabase;
}

int CFileCache::open()
{
    // Only the searching thread uses the store, so SQLite's own locking is left out.
    m_pDatabase =
        new SQLite::Database(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
    m_pDatabase->exec(toStd(CFileInfo::createStatement(kFindFile)));
    m_pDatabase->exec(toStd(CFileInfo::createStatement(kResultFile)));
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
    const QString strCanonical = CDirLister::canonicalPath(strPath);
    if (strCanonical.isEmpty())
        return 0;
    if (!m_pInsertFind)
        m_pInsertFind =
            std::make_unique<SQLite::Statement>(*m_pDatabase, toStd(CFileInfo::insertStatement(kFindFile)));
    walkFolder(QDir(strPath).absolutePath(), strCanonical);
    return 0;
}

void CFileCache::walkFolder(const QString& strFolder, const QString& strCanonical)
{
    if (m_setWalkedFolders.contains(strCanonical))
        return;
    m_setWalkedFolders.insert(strCanonical);

    std::vector<CDirEntry> entries;
    const bool bListed = m_bReference    ? CDirLister::listWithQt(strFolder, entries)
                         : m_pPrefetcher ? m_pPrefetcher->list(strFolder, entries)
                                         : CDirLister::list(strFolder, entries);
    if (!bListed)
        return;
    for (const CDirEntry& entry : entries) {
        const QString strPath = CDirLister::childPath(strFolder, entry.strName);
        const QString strEntryCanonical = entry.bLink ? CDirLister::canonicalPath(strPath)
                                                      : CDirLister::childPath(strCanonical, entry.strName);
        if (strEntryCanonical.isEmpty())
            continue;
        if (entry.bFolder) {
            walkFolder(strPath, strEntryCanonical);
            continue;
        }
        // A file reached again (a folder listed twice, a link) is recorded once, so that it can
        // never be its own duplicate. Two names of one file (hard links) have two canonical
        // paths and stay two records: removing one of them loses no data.
        if (m_setRecordedFiles.contains(strEntryCanonical))
            continue;
        m_setRecordedFiles.insert(strEntryCanonical);

        m_fileInfo.strFilePath = strFolder;
        m_fileInfo.strFileName = entry.strName;
        m_fileInfo.iFileSize = entry.iSize;
        const int iDot = entry.strName.lastIndexOf(QLatin1Char('.'));
        m_fileInfo.strFileType = iDot < 0 ? QString() : entry.strName.mid(iDot + 1);
        m_fileInfo.strCreationTime = m_timeText.format(entry.iCreationTime);
        m_fileInfo.strLastAccessTime = m_timeText.format(entry.iLastAccessTime);
        m_fileInfo.strLastWriteTime = m_timeText.format(entry.iLastWriteTime);
        if (m_bReference)
            m_fileInfo.insertFindFile(m_pDatabase);
        else
            m_fileInfo.insertWith(*m_pInsertFind);
        ++m_iFileCount;
    }
}

int CFileCache::save(const QString& strFile)
{
    try {
        SQLite::Database target(toStd(strFile), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The file is a copy for inspection, written whole each time: no journal of its old
        // pages and no waiting for the disk.
        target.exec("PRAGMA journal_mode = OFF");
        target.exec("PRAGMA synchronous = OFF");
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
    for (const Criterion& criterion : kCriteria) {
        if (cfg.*criterion.pFlag)
            listColumns.append(QString::fromLatin1(criterion.pColumn));
    }
    return listColumns;
}

QString CFileCache::buildOrderBy(const CCfg& cfg)
{
    QString strOrderBy;
    for (const Criterion& criterion : kCriteria) {
        if (cfg.*criterion.pFlag)
            strOrderBy += QString::fromLatin1(criterion.pSortTerm);
    }
    auto isTrimmed = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(' '); };
    int iBegin = 0;
    int iEnd = strOrderBy.size();
    while (iBegin < iEnd && isTrimmed(strOrderBy.at(iBegin)))
        ++iBegin;
    while (iEnd > iBegin && isTrimmed(strOrderBy.at(iEnd - 1)))
        --iEnd;
    return strOrderBy.mid(iBegin, iEnd - iBegin);
}

QString CFileCache::columnCaption(const QString& strColumn)
{
    if (strColumn == QLatin1String("FileSize"))
        return tr("文件大小");
    if (strColumn == QLatin1String("FileType"))
        return tr("文件类型");
    if (strColumn == QLatin1String("FileName"))
        return tr("文件名称");
    if (strColumn == QLatin1String("FullMD5") || strColumn == QLatin1String("PartMD5"))
        return tr("文件MD5");
    if (strColumn == QLatin1String("CreationTime"))
        return tr("创建时间");
    if (strColumn == QLatin1String("LastAccessTime"))
        return tr("访问时间");
    if (strColumn == QLatin1String("LastWriteTime"))
        return tr("修改时间");
    return QString();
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
        // One transaction and one prepared statement for all rows: the rows are the same as
        // with a statement and a commit per row, only written much faster.
        SQLite::Transaction transaction(*m_pDatabase);
        m_pPrefetcher = std::make_unique<CDirPrefetcher>(threadCount() - 1);
        auto stopPrefetch = qScopeGuard([this] { m_pPrefetcher.reset(); });
        for (const QString& strPath : qAsConst(m_cfg.listFindPath))
            scanFolder(strPath);
        transaction.commit();
    }
    m_pInsertFind.reset();
    m_setRecordedFiles.clear();
    m_setWalkedFolders.clear();
    emit stepInfo(tr("开始比较文件元信息..."));

    columns = buildColumns(m_cfg);
    if (columns.isEmpty())
        return -1;
    return groupTable(kFindFile, metaGroups);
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
    return groupTable(kResultFile, contentGroups);
}

int CFileCache::groupTable(const QString& strTable, CFileGroup& group)
{
    const QString strOrderBy = buildOrderBy(m_cfg);
    if (strOrderBy.isEmpty())
        return -1;
    return groupQuery(CFileInfo::selectStatement(strTable) + QStringLiteral(" ORDER BY ") + strOrderBy,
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

    {
        SQLite::Transaction transaction(*m_pDatabase);
        SQLite::Statement insert(*m_pDatabase, toStd(CFileInfo::insertStatement(kResultFile)));
        for (QList<CFileInfo*>& files : results) {
            for (CFileInfo* pFileInfo : qAsConst(files))
                pFileInfo->insertWith(insert);
        }
        transaction.commit();
    }
}

int CFileCache::groupQuery(const QString& strQuery, const QStringList& listColumns, CFileGroup& group)
{
    SQLite::Statement query(*m_pDatabase, toStd(strQuery));
    std::vector<int> keyIndexes;
    for (const QString& strColumn : listColumns)
        keyIndexes.push_back(query.getColumnIndex(strColumn.toLatin1().constData()));

    const CFileInfo::ColumnIndexes indexes = CFileInfo::columnIndexes(query);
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
        pFileInfo->fromStatement(query, indexes);
        const bool bSameKey = currentKey == previousKey;
        group.add(pFileInfo, bSameKey);
        previousKey.swap(currentKey);
        currentKey.clear();
    }
    group.closeGroup();
    return 0;
}
