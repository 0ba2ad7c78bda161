/*
 * Searches in stages through an in-memory SQLite store. find walks the listed folders, writing a
 * FindFile row per file, then adds files known through links alone, and groupTable reads the rows
 * back sorted to form groups. If content counts, compareContent narrows each group and the
 * survivors go through ResultFile into a second grouping. open must run before find, since the
 * inserts and queries use its database. The walk and the link pass share m_hashNames, which
 * decides whether a file is already recorded.
 */
#include "CReferenceSearch.h"

#include "CRecordRows.h"

#include "base/CPath.h"
#include "record/CFileColumns.h"
#include "record/CFileStat.h"
#include "search/CFileCache.h"
#include "store/CRecordStatements.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <vector>

CReferenceSearch::CReferenceSearch() = default;

CReferenceSearch::~CReferenceSearch() = default;

SQLite::Database& CReferenceSearch::open()
{
    // Another call replaces the store, so a reference returned earlier is no longer valid.
    m_pDatabase =
        std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const char* pTable : {"FindFile", "ResultFile"})
        m_pDatabase->exec(CRecordStatements::createTable(QLatin1String(pTable)).toStdString());
    return *m_pDatabase;
}

// Reads the key columns from m_cfg, so it fits the last find. Four blanks follow the last column
// too.
QString CReferenceSearch::groupTitle(const CFileInfo* pFileInfo) const
{
    QString strTitle;
    for (const QString& strColumn : CFileCache::buildColumns(m_cfg))
        strTitle += CFileCache::columnCaption(strColumn) + QStringLiteral(" : ") +
                    CFileColumns::text(*pFileInfo, strColumn) + QStringLiteral("    ");
    return strTitle;
}

void CReferenceSearch::find(const CCfg& cfg)
{
    m_cfg = cfg;
    for (const QString& strPath : cfg.listFindPath) {
        const CFileStat folder = CFileStat::of(strPath);
        // An empty path would make QDir stand for the current directory.
        if (!strPath.isEmpty() && folder.bFolder)
            walkFolder(QDir(strPath).absolutePath(), folder.id);
    }
    // A file reached only through links, once, under the first link's name.
    for (const auto& link : std::as_const(m_listLinks)) {
        const CFileStat target = CFileStat::of(link.second.filePath());
        if (m_hashNames.value(target.id) > 0)
            continue;
        // The count is now above zero, so a second link to the same target is skipped. Links wait
        // until the walk is over so that a real name found there wins.
        m_hashNames.insert(target.id, target.iLinks);
        insert(link.second, link.first);
    }
    // Without key columns there is nothing to sort or compare by; the rows stay in FindFile,
    // ungrouped.
    if (CFileCache::buildColumns(cfg).isEmpty())
        return;
    groupTable(QStringLiteral("FindFile"), m_metaGroups);
    if (!cfg.bFullContentIsSame)
        return;
    for (QList<CFileInfo*>* pGroup : m_metaGroups.groups()) {
        const QList<CFileInfo*> listSame = compareContent(*pGroup);
        for (CFileInfo* pFileInfo : listSame)
            CRecordRows::insertResultFile(m_pDatabase.get(), *pFileInfo);
        // compareContent returns copies that belong to the caller; the rows just written hold what
        // is needed.
        qDeleteAll(listSame);
    }
    groupTable(QStringLiteral("ResultFile"), m_contentGroups);
}

void CReferenceSearch::walkFolder(const QString& strFolder, const CFileId& key)
{
    // The key identifies the folder itself, not its path. This ends loops through linked folders,
    // and with both tree and tree/d1 listed, d1 is walked once.
    if (m_setWalkedFolders.contains(key))
        return;
    m_setWalkedFolders.insert(key);
    const QFileInfoList listInfo =
        QDir(strFolder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : listInfo) {
        const QString strPath = CPath::join(strFolder, info.fileName());
        const CFileStat now = CFileStat::of(strPath);
        // isDir follows links, so this test comes before isSymLink: linked folders are walked, and
        // links to files go on to the list.
        if (info.isDir()) {
            if (now.bFolder)
                walkFolder(strPath, now.id);
            continue;
        }
        if (info.isSymLink()) {
            m_listLinks.append({strFolder, info});
            continue;
        }
        // No more names of a file than it has: a further one is the same name seen again.
        if (m_hashNames.value(now.id) >= now.iLinks)
            continue;
        // With two hard links, counts 0 and 1 let both names in, and at 2 a further sighting is
        // skipped.
        ++m_hashNames[now.id];
        insert(info, strFolder);
    }
}

void CReferenceSearch::insert(const QFileInfo& info, const QString& strFolder)
{
    // Not every file system reports a birth time; the metadata change time stands in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    m_fileInfo.strFilePath = strFolder;
    m_fileInfo.strFileName = info.fileName();
    m_fileInfo.iFileSize = info.size();
    m_fileInfo.iCreationTime = created.toSecsSinceEpoch();
    m_fileInfo.iLastAccessTime = info.lastRead().toSecsSinceEpoch();
    m_fileInfo.iLastWriteTime = info.lastModified().toSecsSinceEpoch();
    CRecordRows::insertFindFile(m_pDatabase.get(), m_fileInfo);
}

void CReferenceSearch::groupTable(const QString& strTable, CFileGroup& group)
{
    const QString strQuery =
        CRecordRows::selectAll(strTable) + QStringLiteral(" ORDER BY ") + CRecordRows::orderBy(m_cfg);
    SQLite::Statement query(*m_pDatabase, strQuery.toStdString());
    std::vector<int> keyIndexes;
    for (const QString& strColumn : CFileCache::buildColumns(m_cfg))
        keyIndexes.push_back(query.getColumnIndex(strColumn.toLatin1().constData()));
    // Keys are compared as the stored UTF-8 bytes, which are equal exactly when the texts are.
    std::vector<std::string> previousKey;
    std::vector<std::string> currentKey;
    // Sorting puts equal keys next to each other, so comparing with the previous row is enough.
    // Keys A, A, B pass false, true, false to add; the first row differs because previousKey is
    // still empty while its own key has at least one part.
    while (query.executeStep()) {
        for (int iIndex : keyIndexes) {
            const SQLite::Column column = query.getColumn(iIndex);
            // NULL and empty text give the same key part. The explicit length keeps any zero byte
            // inside a text.
            currentKey.emplace_back(column.isNull() ? "" : column.getText(),
                                    column.isNull() ? 0 : column.getBytes());
        }
        CFileInfo* pFileInfo = new CFileInfo;
        CRecordRows::read(query, *pFileInfo);
        group.add(pFileInfo, currentKey == previousKey);
        previousKey.swap(currentKey);
        // After the swap this holds an older key, and emplace_back would append to it.
        currentKey.clear();
    }
    // No row with another key follows the last group to end it.
    group.closeGroup();
}

// Files that cannot be opened or read are left out. The result may hold several different
// contents, told apart by their MD5, and is empty if no two files match.
QList<CFileInfo*> CReferenceSearch::compareContent(const QList<CFileInfo*>& group)
{
    const qint64 kReferenceBlock = 2048;
    QList<CFileInfo*> files;
    std::vector<std::unique_ptr<QFile>> devices;
    std::vector<std::unique_ptr<QCryptographicHash>> hashes;
    for (CFileInfo* pFileInfo : group) {
        auto device = std::make_unique<QFile>(pFileInfo->fullPath());
        if (!device->open(QIODevice::ReadOnly))
            continue;
        files.append(new CFileInfo(*pFileInfo));
        devices.push_back(std::move(device));
        hashes.push_back(std::make_unique<QCryptographicHash>(QCryptographicHash::Md5));
    }
    std::vector<std::vector<char>> buffers(files.size(), std::vector<char>(kReferenceBlock));
    std::vector<qint64> counts(files.size(), 0);
    std::vector<QByteArray> digests(files.size());
    // Index i means the same file in all six lists, so an entry has to leave them together.
    auto drop = [&](int i) {
        delete files.takeAt(i);
        devices.erase(devices.begin() + i);
        hashes.erase(hashes.begin() + i);
        buffers.erase(buffers.begin() + i);
        counts.erase(counts.begin() + i);
        digests.erase(digests.begin() + i);
    };
    // Drops every file for which shares() finds no other file; dropping one that nobody
    // shares with changes nothing for the others, so the order does not matter.
    auto filter = [&](auto shares) {
        // All decisions are made before the first drop, while the indexes still hold.
        std::vector<bool> keep(files.size(), false);
        for (int i = 0; i < files.size(); ++i) {
            for (int j = 0; j < files.size() && !keep[i]; ++j)
                keep[i] = i != j && shares(i, j);
        }
        // Going backwards, an erase moves only entries already handled, so keep still lines up
        // with the rest.
        for (int i = int(files.size()) - 1; i >= 0; --i) {
            if (!keep[i])
                drop(i);
        }
    };

    bool bAllAtEnd = false;
    // Pairs of 3000 and 5000 bytes run side by side: the rounds read 2048 and 2048, then 952 and
    // 2048, then 0 and 904, then 0 and 0. Each file always has a partner, so all four survive, and
    // the loop ends once every count is 0.
    while (!files.isEmpty() && !bAllAtEnd) {
        for (int i = 0; i < files.size(); ++i) {
            counts[i] = devices[i]->read(buffers[i].data(), kReferenceBlock);
            if (counts[i] > 0)
                hashes[i]->addData(QByteArrayView(buffers[i].data(), counts[i]));
            // result() leaves the hash running, so this digest covers all bytes read so far, and a
            // read of 0 bytes leaves it unchanged.
            digests[i] = hashes[i]->result().toHex();
        }
        // Failed reads go first; otherwise two files that both returned -1 would count as equal.
        for (int i = int(files.size()) - 1; i >= 0; --i) {
            if (counts[i] < 0) // a failed read
                drop(i);
        }
        filter([&](int i, int j) { return counts[i] == counts[j]; });
        filter([&](int i, int j) { return digests[i] == digests[j]; });
        bAllAtEnd = std::all_of(counts.begin(), counts.end(), [](qint64 c) { return c == 0; });
    }
    // Every survivor has been read to its end, so the last digest is that of the whole file.
    for (int i = 0; i < files.size(); ++i)
        files[i]->strFullMD5 = QString::fromLatin1(digests[i]);
    return files;
}
