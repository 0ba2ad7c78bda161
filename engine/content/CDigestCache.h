#pragma once

#include "base/CWriteback.h"
#include "content/CContentDigest.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SQLite {
class Database;
class Exception;
class Statement;
} // namespace SQLite

class CFileInfo;

// What the content comparison learnt about one file, kept for the next search.
struct CCachedFile
{
    // A fingerprint of the file's first block (its first CFileHash::kBlockSize bytes, or all
    // of a smaller file): files whose fingerprints differ differ. Never taken as equality.
    quint64 iFirstBlock = 0;
    // Set when the digests of the whole content are known: only two files that agree in both
    // of them are taken as equal without being read.
    bool bWhole = false;
    CWholeDigest whole;
};

// A cache of content digests that outlives the search, per user, in the user's cache folder
// ($XDG_CACHE_HOME/twinsift/digests.db), never in ./twinsift.db. An entry is the file's
// device and inode, its size, and its modification and status-change times to the
// nanosecond; any of them changed and the entry is passed over, so the file is read again.
// No one can set a status-change time back, and every write sets it, so an edit that puts
// the size and modification time back still shows. Only settled files are recorded: one whose
// modification and status-change times were older than the writeback window (CWriteback) when
// its bytes were read. A file written more recently may still be written through a shared
// mapping without its times moving, and an entry made for it would stay wrong.
//
// The cache never fails a search and never changes its groups: whatever goes wrong with it
// (a damaged, locked, full or unwritable file) leaves the search to read files as it would
// without it. A damaged file is made anew; note() says what happened, once. SQLite's
// write-ahead log and lock let two searches share it: each reads through a connection of its
// own and writes in short transactions.
class CDigestCache
{
public:
    // $XDG_CACHE_HOME/twinsift/digests.db, or ~/.cache/twinsift/digests.db without it.
    static QString defaultFile();
    // Why the cache's files cannot be trusted (not the user's own, a link, writable by others),
    // or empty when they can; a missing file is made, the user's alone. What else keeps its
    // entries in the same file (the picture search's fingerprints) asks the same first.
    static QString problemWith(const QString& strFile);
    // Bytes the cache takes on disk (with its log), and removing it; false and the reason when
    // it could not be removed.
    static qint64 diskSize(const QString& strFile = defaultFile());
    static bool clear(const QString& strFile, QString* pError = nullptr);

    // Opens the cache, making it (and its folder) where there is none. Never throws: a cache
    // that cannot be opened is not used, and note() says why.
    // iSettleSecs: files changed less than that before the search began are not recorded
    // (the writeback window, for the program; 0 takes every file changed before the search,
    // for tests that write their files just before).
    explicit CDigestCache(const QString& strFile = defaultFile(),
                          qint64 iSettleSecs = CWriteback::windowSecs());
    CDigestCache(const CDigestCache&) = delete;
    CDigestCache& operator=(const CDigestCache&) = delete;
    ~CDigestCache();

    bool usable() const { return !m_bBroken.load(); }
    // Why the cache was not used, or not in full, in this search (once); empty when it was.
    // Complete once wait() returned.
    QString note() const;

    // Looks entries up for one thread: each thread reads through a connection of its own.
    class Reader
    {
    public:
        explicit Reader(CDigestCache& cache);
        ~Reader();
        CDigestCache& cache() { return m_cache; }
        // The entry of the record's file when it is still the file it was made for.
        bool find(const CFileInfo& record, CCachedFile& entry);

    private:
        CDigestCache& m_cache;
        std::unique_ptr<SQLite::Database> m_pDatabase;
        std::unique_ptr<SQLite::Statement> m_pFind;
    };

    // Keeps what is known of a file, for any thread; written in batches on a thread of the
    // cache's own, so that the comparison does not wait for the disk.
    void record(const CFileInfo& record, const CCachedFile& entry);
    // Nothing more is recorded: what is left is written, and the cache closed, on the cache's
    // thread while the search goes on. wait() waits for that (so does the destructor).
    void finish();
    void wait();

private:
    struct Row;
    bool open();
    void startWriter(); // under m_mutexPending
    void writeQueued();
    // Tried again once when another connection held the cache.
    void write(std::vector<Row>& rows);
    void writeOnce(const std::vector<Row>& rows);
    // On the writing thread, after the last rows: prunes, and closes (or makes anew) the file.
    void close();
    // Takes an error of the cache's file: stops using it, and remembers to make it anew when
    // it is damaged.
    void fail(const SQLite::Exception& error);
    // The same when memory ran out on the cache's own thread.
    void failForMemory() noexcept;
    // Stops using the cache; the first reason given is the one said, in SQLite's words.
    void giveUp(const char* pWhy);
    void setNote(const QString& strNote);
    // Usable again, and nothing said: for another try at opening.
    void resetNote();

    QString m_strFile;
    qint64 m_iSettledBefore;                     // ms since 1970: files changed since then are not recorded
    std::unique_ptr<SQLite::Database> m_pWriter; // used by the writing thread only, once it runs
    std::mutex m_mutexPending;
    std::vector<Row> m_pending;
    std::condition_variable m_queueChanged;
    std::deque<std::vector<Row>> m_queue; // batches to write; under m_mutexPending
    bool m_bFinishing = false;            // under m_mutexPending
    std::thread m_writer;
    std::atomic<bool> m_bBroken{false};
    std::atomic<bool> m_bDamaged{false};
    std::atomic<bool> m_bBusy{false}; // the last open failed only for another search's lock
    mutable std::mutex m_mutexNote;
    QString m_strNote;
};
