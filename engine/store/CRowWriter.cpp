/*
 * Writes records to a table on a thread of its own while the caller goes on adding them. add
 * gathers a batch without locking, handOver moves it to m_vecQueued under m_mutex, and run takes
 * the queue and writes outside the lock. With m_bFree the writer owns the records, packs and
 * deletes them, and writes from the packs; otherwise they must live until they are written. An
 * error waits in m_error for finish, which joins the thread and rethrows it.
 */
#include "store/CRowWriter.h"

#include "record/CFileInfo.h"
#include "store/CRecordStatements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

// The first statement is prepared on the caller's thread, so the table must exist by now, and a
// failure throws before a thread is started.
CRowWriter::CRowWriter(SQLite::Database& database, const QString& strTable, bool bDigest, bool bFree)
    : m_database(database), m_strTable(strTable), m_bDigest(bDigest), m_bFree(bFree),
      m_pInsertOne(std::make_unique<SQLite::Statement>(database,
                                                       CRecordStatements::insertRows(strTable).toStdString()))
{
    static_assert(kBatch % CRecordStatements::kMaxRowsPerInsert == 0, "whole statements per batch");
    m_vecAdded.reserve(kBatch);
    m_thread = std::thread([this] { run(); });
}

CRowWriter::~CRowWriter()
{
    // After finish() nothing is left to do. Without it the search failed or stopped and its
    // transaction is rolled back: the rows not yet written are dropped, not written first.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAbandoned = true;
        freeOwned(m_vecQueued);
    }
    freeOwned(m_vecAdded);
    try {
        finish();
    } catch (...) {
        // The error that led here is the one reported.
    }
}

// m_vecAdded has no lock, so records must come from one thread at a time.
void CRowWriter::add(const CFileInfo* pFileInfo)
{
    m_vecAdded.push_back(pFileInfo);
    if (m_vecAdded.size() >= kBatch)
        handOver();
}

void CRowWriter::handOver()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_vecQueued.insert(m_vecQueued.end(), m_vecAdded.begin(), m_vecAdded.end());
        if (m_bFree) {
            m_iWaiting += m_vecAdded.size();
            // Woken before the wait: a writer left asleep would write nothing, and both threads
            // would wait for each other.
            m_cvWork.notify_one();
            m_cvWritten.wait(lock, [this] { return m_iWaiting <= kMostWaiting; });
        }
    }
    m_vecAdded.clear();
    m_cvWork.notify_one();
}

// Does not wait for the rows to be written. fnDone runs on the writer's thread once the queue is
// done, after an error too, so it must not call finish(), which joins that thread. finish() is
// still needed to end the thread and learn of an error.
void CRowWriter::finishLater(std::function<void()> fnDone)
{
    handOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fnDone = std::move(fnDone);
        m_bFinishing = true;
    }
    m_cvWork.notify_one();
}

void CRowWriter::finish()
{
    // A second call finds the thread joined and returns, without giving the error again.
    if (!m_thread.joinable())
        return;
    handOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bFinishing = true;
    }
    m_cvWork.notify_one();
    m_thread.join();
    if (m_error)
        std::rethrow_exception(m_error);
}

void CRowWriter::run()
{
    std::vector<const CFileInfo*> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bFinishing || !m_vecQueued.empty() || unwrittenPacked() > 0; });
        if (m_vecQueued.empty() && unwrittenPacked() == 0) {
            // Finishing, and all written.
            std::function<void()> fnDone = std::move(m_fnDone);
            lock.unlock();
            if (fnDone)
                fnDone();
            return;
        }
        // batch is empty here, so the swap empties the queue at once and the lock is free while
        // rows are written.
        batch.swap(m_vecQueued);
        lock.unlock();
        size_t iWritten = 0;
        if (m_bFree) {
            iWritten = packAndWrite(batch);
        } else {
            // After an error batches are still taken and dropped, so that the queue empties and
            // finish() can end.
            if (!m_error) {
                try {
                    write(batch);
                } catch (...) {
                    m_error = std::current_exception();
                }
            }
            iWritten = batch.size();
            batch.clear();
        }
        lock.lock();
        if (m_bFree) {
            m_iWaiting -= iWritten;
            m_cvWritten.notify_all();
        }
    }
}

size_t CRowWriter::unwrittenPacked() const
{
    return m_packs[0].count() + m_packs[1].count() - m_iOutWritten;
}

// Returns how many records no longer wait, written or dropped. run takes that off m_iWaiting, so a
// record left out of the count would hold handOver up.
size_t CRowWriter::packAndWrite(std::vector<const CFileInfo*>& records)
{
    // Records packed as soon as they are taken: what waits for the store is their packs.
    size_t iDropped = 0;
    for (const CFileInfo* pFileInfo : records) {
        if (!m_error && !m_bAbandoned) {
            try {
                m_packs[m_iIn].add(*pFileInfo);
            } catch (...) {
                m_error = std::current_exception();
            }
        }
        if (m_error || m_bAbandoned)
            ++iDropped;
        delete pFileInfo;
    }
    records.clear();
    if (m_error || m_bAbandoned) {
        // Nothing more is written: the rows waiting are dropped.
        iDropped += unwrittenPacked();
        m_packs[0].clear();
        m_packs[1].clear();
        m_iOutWritten = 0;
        return iDropped;
    }
    CPackedRecords* pOut = &m_packs[1 - m_iIn];
    // One pack fills while the other is written out. They change places only when the outgoing one
    // is through, so m_iOutWritten refers to one pack at a time.
    if (m_iOutWritten == pOut->count()) {
        m_iIn = 1 - m_iIn;
        pOut = &m_packs[1 - m_iIn];
    }
    // A slice at a time, so that newly queued records are packed in between: a pack of two and a
    // half batches takes three calls.
    const size_t iEnd = std::min(pOut->count(), m_iOutWritten + kBatch);
    std::vector<std::unique_ptr<const CFileInfo>> rows;
    std::vector<const CFileInfo*> slice;
    try {
        rows.reserve(iEnd - m_iOutWritten);
        slice.reserve(iEnd - m_iOutWritten);
        for (size_t i = m_iOutWritten; i < iEnd; ++i) {
            rows.emplace_back(pOut->make(i));
            slice.push_back(rows.back().get());
        }
        write(slice);
    } catch (...) {
        m_error = std::current_exception();
    }
    // Counted even if write threw, so that the caller does not wait for rows that will not come.
    // What is left in the packs is dropped on the next call.
    const size_t iWritten = iEnd - m_iOutWritten;
    m_iOutWritten = iEnd;
    if (m_iOutWritten == pOut->count()) {
        // Written through: freed now, not when more comes (the last pack would stay to the end).
        pOut->clear();
        m_iOutWritten = 0;
    }
    return iDropped + iWritten;
}

void CRowWriter::freeOwned(std::vector<const CFileInfo*>& records)
{
    if (m_bFree) {
        for (const CFileInfo* pFileInfo : records)
            delete pFileInfo;
    }
    records.clear();
}

void CRowWriter::write(const std::vector<const CFileInfo*>& batch)
{
    const size_t iMany = CRecordStatements::kMaxRowsPerInsert;
    size_t i = 0;
    // The statement of many rows is long to prepare: only when there are that many.
    if (!m_pInsertMany && batch.size() >= iMany)
        m_pInsertMany = std::make_unique<SQLite::Statement>(
            m_database, CRecordStatements::insertRows(m_strTable, int(iMany)).toStdString());
    // A batch of 150 goes as two statements of 64 rows and 22 of one. m_bAbandoned is looked at
    // before each statement, so the destructor need not wait for the whole batch.
    for (; i + iMany <= batch.size() && !m_bAbandoned; i += iMany) {
        for (size_t r = 0; r < iMany; ++r)
            CRecordStatements::bindRow(*m_pInsertMany, int(r), *batch[i + r], m_buffers, m_bDigest);
        m_pInsertMany->exec();
        m_pInsertMany->reset();
    }
    for (; i < batch.size() && !m_bAbandoned; ++i)
        CRecordStatements::insert(*m_pInsertOne, *batch[i], m_buffers, m_bDigest);
    if (m_pInsertMany)
        m_pInsertMany->clearBindings(); // nothing may point into the binding buffers once they are reused
}
