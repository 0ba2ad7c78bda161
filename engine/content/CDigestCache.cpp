#include "content/CDigestCache.h"

#include "base/COwnPath.h"
#include "base/CPath.h"
#include "content/CLibCrypto.h"
#include "record/CFileInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {
const int kFormat = 2;           // PRAGMA user_version of the layout below
const int kBusyMSecs = 2000;     // how long to wait for another search's write (slow machines, sanitizers)
const size_t kBatch = 8192;      // rows written in one transaction
const size_t kQueuedBatches = 2; // batches that may wait for the writing thread
const qint64 kKeepDays = 60;     // entries not written again for this long go
const qint64 kMapBytes = 64 * 1024 * 1024; // the most of the file each reading thread maps

// Rows are found by a 64-bit key made of the device and inode (keyOf), the table's rowid,
// which SQLite finds and orders by one integer comparison a level; the device and inode are
// kept to tell the rare two files of one key apart (the later one takes the row).
const char* const kCreate = "CREATE TABLE IF NOT EXISTS Digest(Key INTEGER PRIMARY KEY, "
                            "Device INTEGER NOT NULL, Inode INTEGER NOT NULL, Size INTEGER NOT NULL, "
                            "WriteSecs INTEGER NOT NULL, WriteNsecs INTEGER NOT NULL, "
                            "ChangeSecs INTEGER NOT NULL, ChangeNsecs INTEGER NOT NULL, "
                            "FirstBlock INTEGER NOT NULL, MD5 BLOB, SHA256 BLOB, Seen INTEGER NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS Meta(Key TEXT PRIMARY KEY, Value INTEGER)";

const QStringList& companions()
{
    static const QStringList s_list{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return s_list;
}

// SQLite's 64-bit integers, as SQLiteCpp binds them.
int64_t i64(qint64 iValue)
{
    return static_cast<int64_t>(iValue);
}

qint64 today()
{
    return QDateTime::currentSecsSinceEpoch() / 86400;
}

qint64 msecsOf(const CFileTime& time)
{
    return time.iSecs * 1000 + time.iNsecs / 1000000;
}

qint64 keyOf(const CFileId& id)
{
    // A 64-bit mix of both (splitmix64's finaliser over the device folded into the inode).
    quint64 x = id.iInode ^ (id.iDevice * 0x9E3779B97F4A7C15ULL);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return qint64(x ^ (x >> 31));
}

// Why the cache's files cannot be trusted, or empty when they can: the folder must be the
// user's own, no link, and writable by no one else; the file and its log each a regular file of
// the user's own, no link, writable by no one else. A file of the user's own readable by others
// (older versions made it with the default mode) is made the user's alone; a missing file is
// made so. Nothing that fails is opened or changed.
QString distrust(const QString& strFile)
{
#if defined(Q_OS_UNIX)
    const QString strFolder = QFileInfo(strFile).absolutePath();
    QString strWhy = COwnPath::problem(strFolder, COwnPath::Folder);
    if (!strWhy.isEmpty())
        return strWhy;
    struct stat st;
    for (const QString& strSuffix : companions()) {
        const QByteArray path = CPath::native(strFile + strSuffix);
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT)
                return QString::fromLocal8Bit(std::strerror(errno));
            if (!strSuffix.isEmpty())
                continue;
            const int iFd =
                ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (iFd >= 0) {
                ::close(iFd);
                continue;
            }
            // Another search made it meanwhile (two starting at once): it is checked as any other.
            if (errno != EEXIST || ::lstat(path.constData(), &st) != 0)
                return QString::fromLocal8Bit(std::strerror(errno));
        }
        strWhy = COwnPath::problem(strFile + strSuffix, st, COwnPath::File);
        if (!strWhy.isEmpty())
            return strWhy;
        if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0600) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
#else
    Q_UNUSED(strFile);
#endif
    return QString();
}

bool isDamage(const SQLite::Exception& error)
{
    const int iCode = error.getErrorCode() & 0xff;
    return iCode == SQLITE_CORRUPT || iCode == SQLITE_NOTADB;
}

// Another connection (a search running at the same time) holds what this step needed longer
// than the wait allows, or SQLite refused to wait where waiting could deadlock (two searches
// opening or writing at once). Opening and writing are tried again, once; a lookup that meets
// it reads the file instead. A cache held for longer is said, as any other failure.
bool isBusy(const SQLite::Exception& error)
{
    const int iCode = error.getErrorCode() & 0xff;
    return iCode == SQLITE_BUSY || iCode == SQLITE_LOCKED;
}
const int kBusyTries = 2;

template <size_t N> bool readBlob(const SQLite::Column& column, std::array<unsigned char, N>& bytes)
{
    if (column.isNull() || column.getBytes() != int(N))
        return false;
    std::memcpy(bytes.data(), column.getBlob(), N);
    return true;
}
} // namespace

struct CDigestCache::Row
{
    qint64 iKey;
    CFileId id;
    qint64 iSize;
    CFileTime lastWrite;
    CFileTime statusChange;
    CCachedFile entry;
};

QString CDigestCache::problemWith(const QString& strFile)
{
    return distrust(strFile);
}

QString CDigestCache::defaultFile()
{
    QString strCache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The standard asks for an absolute path and says to ignore any other.
    if (strCache.isEmpty() || QDir::isRelativePath(strCache))
        strCache = QDir::homePath() + QStringLiteral("/.cache");
    return strCache + QStringLiteral("/twinsift/digests.db");
}

qint64 CDigestCache::diskSize(const QString& strFile)
{
    qint64 iSize = 0;
    for (const QString& strSuffix : companions())
        iSize += QFileInfo(strFile + strSuffix).size();
    return iSize;
}

bool CDigestCache::clear(const QString& strFile, QString* pError)
{
    bool bOk = true;
    for (const QString& strSuffix : companions()) {
        QFile file(strFile + strSuffix);
        if (file.exists() && !file.remove()) {
            if (bOk && pError)
                *pError = file.errorString();
            bOk = false;
        }
    }
    return bOk;
}

CDigestCache::CDigestCache(const QString& strFile, qint64 iSettleSecs)
    : m_strFile(strFile),
      m_iSettledBefore(QDateTime::currentMSecsSinceEpoch() - qMax<qint64>(0, iSettleSecs) * 1000)
{
    bool bOpen = open();
    for (int iTry = 1; !bOpen && m_bBusy.exchange(false) && iTry < kBusyTries; ++iTry) {
        resetNote();
        bOpen = open();
    }
    if (!bOpen && m_bDamaged.exchange(false)) {
        // Made anew where it was damaged; what else went wrong is said by the second try.
        m_pWriter.reset();
        clear(m_strFile);
        resetNote();
        if (open())
            setNote(QObject::tr("摘要缓存已损坏，已重建。"));
    }
}

CDigestCache::~CDigestCache()
{
    wait();
}

bool CDigestCache::open()
{
    // Two files are the same to the cache only by both their digests, the SHA-256 among them.
    if (!CContentDigest::prepare()) {
        setNote(QObject::tr("摘要缓存无法使用（无法载入 %1），本次查找未用它。").arg(CLibCrypto::fileName()));
        m_bBroken = true;
        return false;
    }
    const QString strFolder = QFileInfo(m_strFile).absolutePath();
    if (!QDir().mkpath(QFileInfo(strFolder).path()) ||
        (!QDir().mkdir(strFolder) && !QFileInfo(strFolder).isDir())) {
        setNote(QObject::tr("摘要缓存无法使用（无法建立目录 %1），本次查找未用它。")
                    .arg(QDir::toNativeSeparators(strFolder)));
        m_bBroken = true;
        return false;
    }
    // Read back as a stranger's file: never opened, let alone changed, unless it is the user's own.
    const QString strDistrust = distrust(m_strFile);
    if (!strDistrust.isEmpty()) {
        setNote(QObject::tr("摘要缓存无法使用（%1），本次查找未用它。").arg(strDistrust));
        m_bBroken = true;
        return false;
    }
    try {
        m_pWriter = std::make_unique<SQLite::Database>(
            m_strFile.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOFOLLOW,
            kBusyMSecs);
        const int iFormat = m_pWriter->execAndGet("PRAGMA user_version").getInt();
        if (iFormat > kFormat) {
            // Written by a newer program: left as it is for that program.
            setNote(QObject::tr("摘要缓存无法使用（由较新的版本写入），本次查找未用它。"));
            m_pWriter.reset();
            m_bBroken = true;
            return false;
        }
        m_pWriter->exec("PRAGMA journal_mode=WAL");
        m_pWriter->exec("PRAGMA synchronous=NORMAL");
        if (iFormat < kFormat) {
            // An older layout, or tables of no known one: what they hold is only a cache.
            SQLite::Transaction transaction(*m_pWriter, SQLite::TransactionBehavior::IMMEDIATE);
            m_pWriter->exec("DROP TABLE IF EXISTS Digest; DROP TABLE IF EXISTS Meta");
            m_pWriter->exec(kCreate);
            m_pWriter->exec("PRAGMA user_version=" + std::to_string(kFormat));
            transaction.commit();
        }
        return true;
    } catch (const SQLite::Exception& e) {
        m_pWriter.reset();
        m_bBusy = isBusy(e);
        fail(e);
        return false;
    }
}

void CDigestCache::resetNote()
{
    m_bBroken = false;
    std::lock_guard<std::mutex> lock(m_mutexNote);
    m_strNote.clear();
}

void CDigestCache::fail(const SQLite::Exception& error)
{
    if (isDamage(error))
        m_bDamaged = true;
    giveUp(error.getErrorStr());
}

void CDigestCache::failForMemory() noexcept
{
    // On the cache's own thread an exception has nowhere to go. The cache is given up before
    // anything is allocated; what is said about it needs memory, and may be left unsaid.
    try {
        giveUp(sqlite3_errstr(SQLITE_NOMEM));
    } catch (...) {
        // The search still ends as it would without the cache.
    }
}

void CDigestCache::giveUp(const char* pWhy)
{
    if (!m_bBroken.exchange(true))
        setNote(QObject::tr("摘要缓存无法使用（%1），本次查找的结果未受影响。").arg(QString::fromUtf8(pWhy)));
}

void CDigestCache::setNote(const QString& strNote)
{
    std::lock_guard<std::mutex> lock(m_mutexNote);
    if (m_strNote.isEmpty())
        m_strNote = strNote;
}

QString CDigestCache::note() const
{
    std::lock_guard<std::mutex> lock(m_mutexNote);
    return m_strNote;
}

CDigestCache::Reader::Reader(CDigestCache& cache) : m_cache(cache)
{
    if (!m_cache.usable())
        return;
    try {
        m_pDatabase = std::make_unique<SQLite::Database>(
            m_cache.m_strFile.toStdString(),
            SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX | SQLite::OPEN_NOFOLLOW, kBusyMSecs);
        // Pages through a mapping (a third of a lookup's time goes to copying pages in
        // otherwise), up to a bound, since each thread's mapping counts in the search's
        // memory; and one read transaction for the whole comparison rather than a lock taken
        // and checked again for every file.
        m_pDatabase->exec("PRAGMA mmap_size=" + std::to_string(kMapBytes));
        m_pDatabase->exec("BEGIN");
        m_pFind = std::make_unique<SQLite::Statement>(
            *m_pDatabase, "SELECT Size, WriteSecs, WriteNsecs, ChangeSecs, ChangeNsecs, FirstBlock, MD5, "
                          "SHA256, Device, Inode FROM Digest WHERE Key = ?");
    } catch (const SQLite::Exception& e) {
        m_pFind.reset();
        m_pDatabase.reset();
        if (!isBusy(e))
            m_cache.fail(e); // busy: this thread's files are read, as if the cache knew none
    }
}

CDigestCache::Reader::~Reader()
{
    try {
        m_pFind.reset();
        if (m_pDatabase)
            m_pDatabase->exec("COMMIT");
    } catch (const SQLite::Exception&) {
        // Only a read transaction: closing the connection ends it too.
    }
}

bool CDigestCache::Reader::find(const CFileInfo& record, CCachedFile& entry)
{
    if (!m_pFind || !m_cache.usable() || !record.id.isKnown())
        return false;
    try {
        m_pFind->reset();
        m_pFind->bind(1, i64(keyOf(record.id)));
        if (!m_pFind->executeStep())
            return false;
        if (m_pFind->getColumn(8).getInt64() != i64(qint64(record.id.iDevice)) ||
            m_pFind->getColumn(9).getInt64() != i64(qint64(record.id.iInode)) ||
            m_pFind->getColumn(0).getInt64() != record.iFileSize ||
            m_pFind->getColumn(1).getInt64() != record.lastWrite.iSecs ||
            m_pFind->getColumn(2).getInt64() != record.lastWrite.iNsecs ||
            m_pFind->getColumn(3).getInt64() != record.statusChange.iSecs ||
            m_pFind->getColumn(4).getInt64() != record.statusChange.iNsecs)
            return false;
        entry.iFirstBlock = static_cast<quint64>(m_pFind->getColumn(5).getInt64());
        entry.bWhole = readBlob(m_pFind->getColumn(6), entry.whole.md5) &&
                       readBlob(m_pFind->getColumn(7), entry.whole.sha256);
        return true;
    } catch (const SQLite::Exception& e) {
        if (!isBusy(e))
            m_cache.fail(e);
        return false;
    }
}

void CDigestCache::record(const CFileInfo& record, const CCachedFile& entry)
{
    // A time set into the future (touch -d) is as unsettled as a recent one.
    if (!usable() || !record.id.isKnown() || record.statusChange == CFileTime() ||
        msecsOf(record.statusChange) > m_iSettledBefore || msecsOf(record.lastWrite) > m_iSettledBefore)
        return;
    std::unique_lock<std::mutex> lock(m_mutexPending);
    if (m_bFinishing)
        return;
    m_pending.push_back(
        {keyOf(record.id), record.id, record.iFileSize, record.lastWrite, record.statusChange, entry});
    if (m_pending.size() < kBatch)
        return;
    // A few batches may wait; a disk slower than the comparison holds it back rather than
    // letting rows pile up in memory.
    m_queueChanged.wait(lock, [this] { return m_queue.size() < kQueuedBatches; });
    m_queue.push_back(std::move(m_pending));
    m_pending = std::vector<Row>();
    startWriter();
    m_queueChanged.notify_all();
}

void CDigestCache::startWriter()
{
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writeQueued(); });
}

void CDigestCache::writeQueued()
{
    std::unique_lock<std::mutex> lock(m_mutexPending);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_bFinishing; });
        if (m_queue.empty()) {
            lock.unlock();
            close();
            return;
        }
        std::vector<Row> rows = std::move(m_queue.front());
        m_queue.pop_front();
        m_queueChanged.notify_all();
        lock.unlock();
        write(rows);
        lock.lock();
    }
}

void CDigestCache::write(std::vector<Row>& rows)
{
    if (!m_pWriter || !usable())
        return;
    // In key order: each row then lands next to the one before.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.iKey < b.iKey; });
    for (int iTry = 1;; ++iTry) {
        try {
            writeOnce(rows);
            return;
        } catch (const SQLite::Exception& e) {
            if (isBusy(e) && iTry < kBusyTries)
                continue;
            fail(e);
            return;
        } catch (const std::bad_alloc&) {
            failForMemory();
            return;
        }
    }
}

void CDigestCache::writeOnce(const std::vector<Row>& rows)
{
    SQLite::Transaction transaction(*m_pWriter, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(*m_pWriter, "INSERT OR REPLACE INTO Digest VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    const qint64 iToday = today();
    for (const Row& row : rows) {
        insert.bind(1, i64(row.iKey));
        insert.bind(2, i64(qint64(row.id.iDevice)));
        insert.bind(3, i64(qint64(row.id.iInode)));
        insert.bind(4, i64(row.iSize));
        insert.bind(5, i64(row.lastWrite.iSecs));
        insert.bind(6, row.lastWrite.iNsecs);
        insert.bind(7, i64(row.statusChange.iSecs));
        insert.bind(8, row.statusChange.iNsecs);
        insert.bind(9, i64(qint64(row.entry.iFirstBlock)));
        if (row.entry.bWhole) {
            insert.bindNoCopy(10, row.entry.whole.md5.data(), int(row.entry.whole.md5.size()));
            insert.bindNoCopy(11, row.entry.whole.sha256.data(), int(row.entry.whole.sha256.size()));
        } else {
            insert.bind(10);
            insert.bind(11);
        }
        insert.bind(12, i64(iToday));
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

void CDigestCache::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutexPending);
        if (m_bFinishing)
            return;
        m_bFinishing = true;
        if (!m_pending.empty())
            m_queue.push_back(std::move(m_pending));
        m_pending = std::vector<Row>();
        startWriter();
    }
    m_queueChanged.notify_all();
}

void CDigestCache::wait()
{
    finish();
    if (m_writer.joinable())
        m_writer.join();
}

void CDigestCache::close()
{
    if (m_bDamaged.exchange(false)) {
        // Found damaged on the way: made anew for the next search.
        m_pWriter.reset();
        clear(m_strFile);
        return;
    }
    if (!m_pWriter || !usable()) {
        m_pWriter.reset();
        return;
    }
    try {
        // Entries of files gone or changed would stay for ever: once a day, those not written
        // for a while go (a file found unchanged all along is read once more then).
        const qint64 iToday = today();
        SQLite::Statement last(*m_pWriter, "SELECT Value FROM Meta WHERE Key = 'Pruned'");
        if (!last.executeStep() || last.getColumn(0).getInt64() < iToday) {
            last.reset();
            SQLite::Transaction transaction(*m_pWriter, SQLite::TransactionBehavior::IMMEDIATE);
            SQLite::Statement prune(*m_pWriter, "DELETE FROM Digest WHERE Seen < ?");
            prune.bind(1, i64(iToday - kKeepDays));
            prune.exec();
            SQLite::Statement mark(*m_pWriter, "INSERT OR REPLACE INTO Meta VALUES ('Pruned', ?)");
            mark.bind(1, i64(iToday));
            mark.exec();
            transaction.commit();
        }
    } catch (const SQLite::Exception& e) {
        if (!isBusy(e))
            fail(e); // busy: pruned by a later search; what was written stays
    } catch (const std::bad_alloc&) {
        failForMemory();
    }
    // Closing the last connection writes the log into the file.
    m_pWriter.reset();
}
