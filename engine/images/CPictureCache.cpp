/*
 * Loads stored picture fingerprints into memory once, at construction, answers lookups from that
 * table, and writes the new ones back in a single transaction at the end. Lookups never touch the
 * database, and what is added during a run goes to a separate list, so it is not found again until
 * a later object loads it. Any database error becomes a note instead of an exception. A cache that
 * could not be opened then misses every lookup and ignores every addition, so callers need no
 * separate path for it.
 */
#include "images/CPictureCache.h"

#include "content/CDigestCache.h"
#include "record/CFileInfo.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {
// How long SQLite waits on a lock held by another connection before it throws, which here ends in
// the note.
constexpr int kBusyMSecs = 2000;
constexpr qint64 kKeptDays = 183;
// The fingerprints' make, in the file's Meta table: rows of another make are dropped (those of
// the first turned a RAW file's preview twice where libraw had written its orientation in).
constexpr int kFingerprintFormat = 2;

const char* const kCreate = "CREATE TABLE IF NOT EXISTS Picture(Device INTEGER, Inode INTEGER, Size INTEGER, "
                            "WriteNs INTEGER, ChangeNs INTEGER, Coefficients BLOB, Cb INTEGER, Cr INTEGER, "
                            "Width INTEGER, Height INTEGER, Day INTEGER, PRIMARY KEY(Device, Inode))";

// Packs a time into one integer column; timeOf undoes it for times from 1970 on. 5 s and 7 ns
// become 5000000007, and dividing by 1000000000 gives back 5 with remainder 7.
qint64 nsOf(const CFileTime& time)
{
    return time.iSecs * 1000000000 + time.iNsecs;
}

CFileTime timeOf(qint64 iNs)
{
    CFileTime time;
    time.iSecs = iNs / 1000000000;
    time.iNsecs = int(iNs % 1000000000);
    return time;
}

// Whole days since 1970 in UTC, the unit of the Day column.
qint64 today()
{
    return QDateTime::currentSecsSinceEpoch() / 86400;
}

QString text(const char* pText)
{
    return QCoreApplication::translate("CPictureCache", pText);
}
} // namespace

// The limit is fixed here, once: with a window of 30 s, a file changed 10 s before this point is
// not recorded, nor is one changed later while the search runs. A negative window counts as 0.
CPictureCache::CPictureCache(const QString& strFile, qint64 iSettleSecs)
    : m_strFile(strFile),
      m_iSettledBefore(QDateTime::currentMSecsSinceEpoch() - qMax<qint64>(0, iSettleSecs) * 1000)
{
    open();
}

// Defined here, where SQLite::Database is a complete type, as the unique_ptr needs. Additions not
// yet written by finish() are lost.
CPictureCache::~CPictureCache() = default;

void CPictureCache::open()
{
    const QString strFolder = QFileInfo(m_strFile).absolutePath();
    // mkdir() also fails when the folder exists already, hence the isDir() check after it.
    if (!QDir().mkpath(QFileInfo(strFolder).path()) ||
        (!QDir().mkdir(strFolder) && !QFileInfo(strFolder).isDir())) {
        m_strNote = text("摘要缓存无法使用（无法建立目录 %1），本次查找未用它。")
                        .arg(QDir::toNativeSeparators(strFolder));
        return;
    }
    const QString strProblem = CDigestCache::problemWith(m_strFile);
    if (!strProblem.isEmpty()) {
        m_strNote = text("摘要缓存无法使用（%1），本次查找未用它。").arg(strProblem);
        return;
    }
    try {
        m_pDatabase = std::make_unique<SQLite::Database>(
            m_strFile.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOFOLLOW,
            kBusyMSecs);
        m_pDatabase->exec(kCreate);
        dropOtherFormats();
        SQLite::Statement select(
            *m_pDatabase,
            "SELECT Device, Inode, Size, WriteNs, ChangeNs, Coefficients, Cb, Cr, Width, Height "
            "FROM Picture");
        while (select.executeStep()) {
            CFileId id;
            // Ids are stored as signed 64-bit integers; the cast restores values above the signed
            // range, which read as negative in the table.
            id.iDevice = quint64(select.getColumn(0).getInt64());
            id.iInode = quint64(select.getColumn(1).getInt64());
            Row row;
            row.iSize = select.getColumn(2).getInt64();
            row.lastWrite = timeOf(select.getColumn(3).getInt64());
            row.statusChange = timeOf(select.getColumn(4).getInt64());
            const SQLite::Column coefficients = select.getColumn(5);
            const int iCb = select.getColumn(6).getInt();
            const int iCr = select.getColumn(7).getInt();
            row.entry.iWidth = select.getColumn(8).getInt();
            row.entry.iHeight = select.getColumn(9).getInt();
            // What this program could not have written is no entry (it steers the grouping).
            if (!id.isKnown() || row.iSize <= 0 || row.entry.iWidth <= 0 || row.entry.iHeight <= 0 ||
                coefficients.getBytes() != CPictureHash::kBits || iCb < -128 || iCb > 127 || iCr < -128 ||
                iCr > 127)
                continue;
            CPictureHash& hash = row.entry.hash;
            std::memcpy(hash.coefficients.data(), coefficients.getBlob(), CPictureHash::kBits);
            for (int i = 0; i < CPictureHash::kBits; ++i) {
                // The bits are not stored but rebuilt from the signs: coefficients 3, -2, 0, 7 at
                // positions 0 to 3 set bits 0 and 3, which is 9. Zero sets no bit.
                if (hash.coefficients[size_t(i)] > 0)
                    hash.iBits |= quint64(1) << i;
            }
            hash.iCb = qint16(iCb);
            hash.iCr = qint16(iCr);
            m_hashRows.insert(id, row);
        }
    } catch (const SQLite::Exception& e) {
        m_strNote = text("摘要缓存无法使用（%1），本次查找未用它。").arg(QString::fromUtf8(e.what()));
        // A failure midway leaves some rows loaded; they go too, so the cache is used whole or not
        // at all.
        m_hashRows.clear();
        m_pDatabase.reset();
    }
}

void CPictureCache::dropOtherFormats()
{
    m_pDatabase->exec("CREATE TABLE IF NOT EXISTS Meta(Key TEXT PRIMARY KEY, Value INTEGER)");
    SQLite::Statement format(*m_pDatabase, "SELECT Value FROM Meta WHERE Key = 'PictureFormat'");
    if (format.executeStep() && format.getColumn(0).getInt() == kFingerprintFormat)
        return;
    format.reset();
    // Deletion and mark land together: a new mark over old rows would make them pass as current. A
    // missing mark is treated like a different one.
    SQLite::Transaction transaction(*m_pDatabase);
    m_pDatabase->exec("DELETE FROM Picture");
    SQLite::Statement mark(*m_pDatabase, "INSERT OR REPLACE INTO Meta VALUES ('PictureFormat', ?)");
    mark.bind(1, kFingerprintFormat);
    mark.exec();
    transaction.commit();
}

// Takes no lock, since the table does not change after construction; only the hit counter does,
// and it is atomic. On a miss, entry is left as it was.
bool CPictureCache::find(const CFileInfo& record, Entry& entry) const
{
    const auto it = m_hashRows.constFind(record.id);
    if (it == m_hashRows.constEnd() || it->iSize != record.iFileSize || it->lastWrite != record.lastWrite ||
        it->statusChange != record.statusChange)
        return false;
    entry = it->entry;
    ++m_iHits;
    return true;
}

void CPictureCache::add(const CFileInfo& record, const Entry& entry)
{
    auto msecsOf = [](const CFileTime& time) { return time.iSecs * 1000 + time.iNsecs / 1000000; };
    if (!m_pDatabase || !record.id.isKnown() || msecsOf(record.lastWrite) > m_iSettledBefore ||
        msecsOf(record.statusChange) > m_iSettledBefore)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_added.push_back({record.id, {record.iFileSize, record.lastWrite, record.statusChange, entry}});
}

// Reads the added list without the lock, so every add() must have returned before. Afterwards the
// database is closed and add() does nothing, while find() still answers from memory.
void CPictureCache::finish()
{
    if (!m_pDatabase)
        return;
    try {
        SQLite::Transaction transaction(*m_pDatabase);
        // The key is device and inode, so a changed file replaces its old row, and of two
        // additions for one file the later stays.
        SQLite::Statement insert(*m_pDatabase,
                                 "INSERT OR REPLACE INTO Picture VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const qint64 iToday = today();
        for (const auto& [id, row] : m_added) {
            insert.bind(1, int64_t(id.iDevice));
            insert.bind(2, int64_t(id.iInode));
            insert.bind(3, int64_t(row.iSize));
            insert.bind(4, int64_t(nsOf(row.lastWrite)));
            insert.bind(5, int64_t(nsOf(row.statusChange)));
            insert.bind(6, row.entry.hash.coefficients.data(), CPictureHash::kBits);
            insert.bind(7, int(row.entry.hash.iCb));
            insert.bind(8, int(row.entry.hash.iCr));
            insert.bind(9, row.entry.iWidth);
            insert.bind(10, row.entry.iHeight);
            insert.bind(11, int64_t(iToday));
            insert.exec();
            insert.reset();
        }
        SQLite::Statement prune(*m_pDatabase, "DELETE FROM Picture WHERE Day < ?");
        // On day 20000 rows of day 19816 and before go; day 19817 stays. A lookup does not renew
        // the day.
        prune.bind(1, int64_t(iToday - kKeptDays));
        prune.exec();
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        m_strNote = text("摘要缓存无法使用（%1），本次查找未用它。").arg(QString::fromUtf8(e.what()));
    }
    m_added.clear();
    m_pDatabase.reset();
}
