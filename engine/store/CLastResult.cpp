/*
 * Keeps a search's groups in the scan store and brings them back later. write puts one row per
 * file into ResultGroup and the facts about the search into SearchInfo, in one transaction. peek
 * and read open the store read-only and go through readInfo, which decides whether there is a
 * result at all; read then builds records that the object owns through m_listGroups. vet comes
 * after read: it holds those records against the listed folders and the disk, deletes what does
 * not match and counts anew.
 */
#include "store/CLastResult.h"

#include "base/CPath.h"
#include "record/CFileInfo.h"
#include "record/CFileNames.h"
#include "record/CFileStat.h"
#include "record/CFolderHandle.h"

#include <QDir>
#include <QHash>

#include <memory>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {
// write binds these 17 columns and read takes them back by position, not by name, so a column
// added or moved changes all three places. Without IF NOT EXISTS, a store that already has the
// table makes write throw.
const char* const kCreateGroups =
    "CREATE TABLE ResultGroup (GroupNo INTEGER, Title TEXT, FilePath TEXT, FileName TEXT, FileSize INTEGER, "
    "CreationTime INTEGER, LastAccessTime INTEGER, WriteSecs INTEGER, WriteNsecs INTEGER, ChangeSecs "
    "INTEGER, "
    "ChangeNsecs INTEGER, FullMD5 TEXT, Device INTEGER, Inode INTEGER, FolderDevice INTEGER, "
    "FolderInode INTEGER, Link INTEGER)";
const char* const kCreateInfo = "CREATE TABLE SearchInfo (Key TEXT PRIMARY KEY, Value TEXT)";

std::string utf8(const QString& strText)
{
    return strText.toStdString();
}

// A NULL column comes back as the empty text, as the titles left out by write do.
QString text(const SQLite::Column& column)
{
    return QString::fromUtf8(column.getText());
}

void bindInfo(SQLite::Database& store, const char* pKey, const QString& strValue)
{
    SQLite::Statement insert(store, "INSERT INTO SearchInfo (Key, Value) VALUES (?, ?)");
    insert.bind(1, pKey);
    insert.bind(2, utf8(strValue));
    insert.exec();
}
} // namespace

CLastResult::~CLastResult()
{
    clear();
}

void CLastResult::clear()
{
    for (Group& group : m_listGroups)
        qDeleteAll(group.listFiles);
    m_listGroups.clear();
}

void CLastResult::write(SQLite::Database& store, const QList<QList<CFileInfo*>*>& groups,
                        const std::function<QString(CFileInfo*)>& title, bool bContentCompared)
{
    // Leaving by an exception before commit rolls back the new tables too, so the store gets the
    // whole result or none of it.
    SQLite::Transaction transaction(store);
    store.exec(kCreateGroups);
    store.exec(kCreateInfo);
    SQLite::Statement insert(
        store, "INSERT INTO ResultGroup VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int iGroup = 0;
    int iFiles = 0;
    for (const QList<CFileInfo*>* pGroup : groups) {
        // An empty group has no first file to ask a title of. It takes no number either, so iGroup
        // runs without gaps and ends as the count.
        if (pGroup->isEmpty())
            continue;
        const std::string strTitle = utf8(title(pGroup->first()));
        for (const CFileInfo* pFileInfo : *pGroup) {
            // Bindings outlive reset(), so the rows after the first must bind NULL as their title,
            // or they would repeat the first row's.
            int i = 1;
            insert.bind(i++, iGroup);
            // The title once per group: the other rows leave it empty.
            if (pFileInfo == pGroup->first())
                insert.bind(i++, strTitle);
            else
                insert.bind(i++);
            insert.bind(i++, utf8(pFileInfo->strFilePath));
            insert.bind(i++, utf8(pFileInfo->strFileName));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->iFileSize));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->iCreationTime));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->iLastAccessTime));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->lastWrite.iSecs));
            insert.bind(i++, pFileInfo->lastWrite.iNsecs);
            insert.bind(i++, static_cast<int64_t>(pFileInfo->statusChange.iSecs));
            insert.bind(i++, pFileInfo->statusChange.iNsecs);
            insert.bind(i++, utf8(pFileInfo->strFullMD5));
            // SQLite integers are signed: an identity of 2^64-1 is stored as -1, and the cast to
            // quint64 in read gives the same bits back.
            insert.bind(i++, static_cast<int64_t>(pFileInfo->id.iDevice));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->id.iInode));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->folderId.iDevice));
            insert.bind(i++, static_cast<int64_t>(pFileInfo->folderId.iInode));
            insert.bind(i++, pFileInfo->bLink ? 1 : 0);
            insert.exec();
            insert.reset();
            ++iFiles;
        }
        ++iGroup;
    }
    bindInfo(store, "Finished", QDateTime::currentDateTime().toString(Qt::ISODate));
    bindInfo(store, "ContentCompared", bContentCompared ? QStringLiteral("1") : QStringLiteral("0"));
    bindInfo(store, "Groups", QString::number(iGroup));
    bindInfo(store, "Files", QString::number(iFiles));
    transaction.commit();
}

// A result needs both tables, a Finished time that parses and a group count above zero; a count
// that is no number reads as 0 and so fails.
bool CLastResult::readInfo(SQLite::Database& store)
{
    if (!store.tableExists("SearchInfo") || !store.tableExists("ResultGroup"))
        return false;
    SQLite::Statement query(store, "SELECT Key, Value FROM SearchInfo");
    while (query.executeStep()) {
        const std::string strKey = query.getColumn(0).getString();
        const QString strValue = text(query.getColumn(1));
        if (strKey == "Finished")
            m_finished = QDateTime::fromString(strValue, Qt::ISODate);
        else if (strKey == "ContentCompared")
            m_bContentCompared = strValue != QLatin1String("0");
        else if (strKey == "Groups")
            m_iGroups = strValue.toInt();
        else if (strKey == "Files")
            m_iFiles = strValue.toInt();
    }
    return m_finished.isValid() && m_iGroups > 0;
}

// A missing file is an error here, since a read-only open creates nothing. *pError is written only
// on an exception: if it was empty before and still is after false, there is simply no result.
bool CLastResult::peek(const QString& strStoreFile, QString* pError)
{
    clear();
    try {
        SQLite::Database store(CPath::native(strStoreFile).toStdString(), SQLite::OPEN_READONLY);
        return readInfo(store);
    } catch (const std::exception& e) {
        if (pError)
            *pError = QString::fromUtf8(e.what());
        return false;
    }
}

bool CLastResult::read(const QString& strStoreFile, QString* pError)
{
    clear();
    try {
        SQLite::Database store(CPath::native(strStoreFile).toStdString(), SQLite::OPEN_READONLY);
        if (!readInfo(store))
            return false;
        SQLite::Statement query(store, "SELECT * FROM ResultGroup ORDER BY rowid");
        int iGroupNo = -1;
        // Files of one folder share their folder's text, as the walk's records do.
        QString strLastFolder;
        while (query.executeStep()) {
            int i = 0;
            const int iNo = query.getColumn(i++).getInt();
            const QString strTitle = text(query.getColumn(i++));
            // Rows of one group stand together, so a change of number opens the next: 0, 0, 1, 1,
            // 1 makes a group of two and one of three. Only the opening row's title is used.
            if (iNo != iGroupNo) {
                iGroupNo = iNo;
                m_listGroups.append(Group{strTitle, {}});
            }
            auto* pFileInfo = new CFileInfo;
            // In the list before its fields are read: if a column throws, clear() below finds the
            // record and frees it.
            m_listGroups.last().listFiles.append(pFileInfo);
            const QString strFolder = text(query.getColumn(i++));
            if (strFolder != strLastFolder)
                strLastFolder = strFolder;
            pFileInfo->strFilePath = strLastFolder;
            pFileInfo->strFileName = text(query.getColumn(i++));
            pFileInfo->iFileSize = query.getColumn(i++).getInt64();
            pFileInfo->iCreationTime = query.getColumn(i++).getInt64();
            pFileInfo->iLastAccessTime = query.getColumn(i++).getInt64();
            pFileInfo->lastWrite.iSecs = query.getColumn(i++).getInt64();
            pFileInfo->lastWrite.iNsecs = query.getColumn(i++).getInt();
            // Not stored by itself: it is the whole seconds of the exact write time.
            pFileInfo->iLastWriteTime = pFileInfo->lastWrite.iSecs;
            pFileInfo->statusChange.iSecs = query.getColumn(i++).getInt64();
            pFileInfo->statusChange.iNsecs = query.getColumn(i++).getInt();
            pFileInfo->strFullMD5 = text(query.getColumn(i++));
            pFileInfo->id.iDevice = static_cast<quint64>(query.getColumn(i++).getInt64());
            pFileInfo->id.iInode = static_cast<quint64>(query.getColumn(i++).getInt64());
            pFileInfo->folderId.iDevice = static_cast<quint64>(query.getColumn(i++).getInt64());
            pFileInfo->folderId.iInode = static_cast<quint64>(query.getColumn(i++).getInt64());
            pFileInfo->bLink = query.getColumn(i++).getInt() != 0;
        }
    } catch (const std::exception& e) {
        clear();
        if (pError)
            *pError = QString::fromUtf8(e.what());
        return false;
    }
    // A group of fewer than two files is no group: a store edited by hand is not believed.
    for (qsizetype g = m_listGroups.size() - 1; g >= 0; --g) {
        if (m_listGroups[g].listFiles.size() < 2) {
            qDeleteAll(m_listGroups[g].listFiles);
            m_listGroups.removeAt(g);
        }
    }
    return !m_listGroups.isEmpty();
}

namespace {
// Compares paths as text, by whole names: with /a/b listed, /a/b and /a/b/c are under it and /a/bc
// is not. The at() stays in range because a folder that starts with the listed one without being
// equal to it is longer.
bool isUnder(const QString& strFolder, const QStringList& listFolders)
{
    for (const QString& strListed : listFolders) {
        if (strFolder == strListed ||
            (strFolder.startsWith(strListed) &&
             (strListed.endsWith(QLatin1Char('/')) || strFolder.at(strListed.size()) == QLatin1Char('/'))))
            return true;
    }
    return false;
}

// Whether a group's members agree as the search would have grouped them.
bool agrees(const QList<CFileInfo*>& listFiles, bool bContentCompared)
{
    // After a content search, sizes and digests must be equal and no digest empty; otherwise a
    // digest must be absent, and sizes may differ, say 10 and 20 bytes. One member that fails
    // fails the group.
    for (const CFileInfo* pFileInfo : listFiles) {
        const CFileInfo& first = *listFiles.first();
        if (bContentCompared ? pFileInfo->iFileSize != first.iFileSize || pFileInfo->strFullMD5.isEmpty() ||
                                   pFileInfo->strFullMD5 != first.strFullMD5
                             : !pFileInfo->strFullMD5.isEmpty())
            return false;
    }
    return true;
}
} // namespace

// Needs the records read has built. The checks that need no disk come first, so folders are opened
// only for rows that passed them.
void CLastResult::vet(const QStringList& listFolders, bool bNamesOfOneFile)
{
    QStringList listListed;
    // An empty entry is passed over because QDir takes it for the current folder, which would then
    // count as listed. The others are made absolute and clean, /a/./b/ to /a/b, since isUnder
    // compares text.
    for (const QString& strFolder : listFolders) {
        if (!strFolder.isEmpty())
            listListed.append(QDir::cleanPath(QDir(strFolder).absolutePath()));
    }
    m_iUncheckable = 0;
    // Folders by their recorded path, opened once: null where it is not the folder recorded.
    QHash<QString, std::shared_ptr<CFolderHandle>> hashFolders;
    for (Group& group : m_listGroups) {
        QList<CFileInfo*> listKept;
        for (CFileInfo* pFileInfo : std::as_const(group.listFiles)) {
            if (pFileInfo->id.isKnown() && pFileInfo->folderId.isKnown() &&
                isUnder(pFileInfo->strFilePath, listListed))
                listKept.append(pFileInfo);
            else
                ++m_iUncheckable;
        }
        if (listKept.size() < 2 || !agrees(listKept, m_bContentCompared)) {
            // Of three rows, one outside the folders and two whose digests differ, 1 was counted
            // above and 2 are added here. A single row left over is dropped without being counted.
            m_iUncheckable += int(listKept.size() >= 2 ? listKept.size() : 0);
            qDeleteAll(group.listFiles);
            group.listFiles.clear();
            continue;
        }
        // Still there, and still the file the search recorded.
        QList<CFileInfo*> listThere;
        for (CFileInfo* pFileInfo : std::as_const(listKept)) {
            auto it = hashFolders.find(pFileInfo->strFilePath);
            // A failure is remembered as null too, so a folder that is gone or replaced is tried
            // once, not once for each file in it.
            if (it == hashFolders.end()) {
                auto pFolder = std::make_shared<CFolderHandle>();
                if (pFolder->open(pFileInfo->strFilePath) != 0 || pFolder->stat().id != pFileInfo->folderId)
                    pFolder.reset();
                it = hashFolders.insert(pFileInfo->strFilePath, pFolder);
            }
            bool bThere = false;
            CFileStat now;
            if (*it) {
                const QByteArray name = CPath::native(pFileInfo->strFileName);
                const CFileStat entry = (*it)->statAt(name, false);
                // For a link, the entry itself must still be a link, while identity, size and
                // times are taken from a second lookup made with true.
                now = pFileInfo->bLink && entry.bLink ? (*it)->statAt(name, true) : entry;
                // The status-change time is part of the match, so a chmod or a new hard link since
                // the search is enough to take the file out, even with its content untouched.
                bThere = entry.bExists && entry.bLink == pFileInfo->bLink && now.bRegular &&
                         now.id == pFileInfo->id && now.iSize == pFileInfo->iFileSize &&
                         now.lastWrite == pFileInfo->lastWrite && now.statusChange == pFileInfo->statusChange;
            }
            if (bThere) {
                // The names the file has now: its status-change time says none came or went.
                pFileInfo->iNames = quint16(qBound(qint64(1), now.iLinks, qint64(0xffff)));
                listThere.append(pFileInfo);
            }
        }
        // group.listFiles still holds the rows that failed the first checks as well as those not
        // found, so this one pass frees both kinds; the list is replaced only afterwards.
        for (CFileInfo* pFileInfo : std::as_const(group.listFiles)) {
            if (!listThere.contains(pFileInfo))
                delete pFileInfo;
        }
        group.listFiles = listThere;
        if (group.listFiles.size() < 2 || (!bNamesOfOneFile && CFileNames::oneFile(group.listFiles))) {
            qDeleteAll(group.listFiles);
            group.listFiles.clear();
        }
    }
    // Emptied groups stay in the list until here, because removing one inside the loop would upset
    // the iteration.
    m_listGroups.removeIf([](const Group& group) { return group.listFiles.isEmpty(); });
    // Until now the counts were those SearchInfo gave; from here they are those of the groups
    // left.
    m_iGroups = int(m_listGroups.size());
    m_iFiles = 0;
    for (const Group& group : std::as_const(m_listGroups))
        m_iFiles += int(group.listFiles.size());
}
