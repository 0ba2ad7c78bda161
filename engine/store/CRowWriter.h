#pragma once

#include "record/CPackedRecords.h"
#include "store/CRecordStatements.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class CFileInfo;

// Inserts records as rows of a table on a thread of its own, in the order they are added,
// so that the walk does not wait for the store; each statement inserts many rows at once.
// The database must not be used by anyone else until finish() has returned, or the writer is
// gone; the records must stay unchanged until then, but for their digest when the writer
// leaves it out. A writer destroyed without finish() (the search failed or was stopped, and
// its transaction is rolled back) drops the rows not yet written, within one statement.
class CRowWriter
{
public:
    // Without bDigest the rows' FullMD5 is the empty text, whatever the records hold: the
    // records of the walk get theirs while their rows are still being written. With bFree the
    // writer owns what is added: it packs each record as it takes it and frees it at once, and
    // writes the rows from the packs, so that records added faster than the store takes them
    // wait as forty bytes, not as whole records.
    CRowWriter(SQLite::Database& database, const QString& strTable, bool bDigest = true, bool bFree = false);
    CRowWriter(const CRowWriter&) = delete;
    CRowWriter& operator=(const CRowWriter&) = delete;
    ~CRowWriter();

    void add(const CFileInfo* pFileInfo);
    // Waits until every added record is inserted. Throws the store's error, if there was one;
    // records added after it were not inserted.
    void finish();
    // Nothing more is added: the rest is written meanwhile, and fnDone called on the writer's
    // thread once no record is read any more (after an error too). finish() still waits.
    void finishLater(std::function<void()> fnDone);

    // Records handed to the thread at once.
    static constexpr size_t kBatch = 256;
    // With bFree, add() waits while this many records are not written yet (about 10 MB packed):
    // a walk much faster than the store must not keep what it packed in the writer's queue.
    static constexpr size_t kMostWaiting = 262144;

private:
    void run();
    void handOver();
    void write(const std::vector<const CFileInfo*>& batch);
    void freeOwned(std::vector<const CFileInfo*>& records);
    // With bFree: packs the records taken off the queue (freeing them), then writes at most
    // kBatch rows from the packs. Returns the rows written or dropped.
    size_t packAndWrite(std::vector<const CFileInfo*>& records);
    size_t unwrittenPacked() const;

    SQLite::Database& m_database;
    const QString m_strTable;
    const bool m_bDigest;
    const bool m_bFree;
    std::function<void()> m_fnDone; // set before finishing, under m_mutex
    std::unique_ptr<SQLite::Statement> m_pInsertOne;
    std::unique_ptr<SQLite::Statement>
        m_pInsertMany;                        // CRecordStatements::kMaxRowsPerInsert rows, made when needed
    CRecordStatements::RowBuffers m_buffers;  // the texts the statements read
    std::vector<const CFileInfo*> m_vecAdded; // filled by the adding thread alone
    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvWritten; // with bFree: rows written
    size_t m_iWaiting = 0;               // with bFree: added and not written (nor dropped) yet, under m_mutex
    std::vector<const CFileInfo*> m_vecQueued;
    // With bFree, the writer thread's alone: records taken are packed into m_packs[m_iIn]
    // while rows are written from the other, which is freed whole once written through.
    CPackedRecords m_packs[2];
    int m_iIn = 0;
    size_t m_iOutWritten = 0; // rows written from m_packs[1 - m_iIn]
    bool m_bFinishing = false;
    std::atomic<bool> m_bAbandoned{false};
    std::exception_ptr m_error;
    std::thread m_thread;
};
