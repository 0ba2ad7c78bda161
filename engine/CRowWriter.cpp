/*
 * Inserts file records on a thread of its own while the caller goes on producing them. add()
 * collects pointers and handOver() queues them in batches; run() takes the whole queue and writes
 * it unlocked, in order. The records must live, and the statement be left alone, until finish()
 * has joined the thread.
 */
#include "CRowWriter.h"

#include "CFileInfo.h"

CRowWriter::CRowWriter(SQLite::Statement& insert) : m_insert(insert)
{
    m_vecAdded.reserve(kBatch);
    m_thread = std::thread([this] { run(); });
}

CRowWriter::~CRowWriter()
{
    try {
        finish();
    } catch (...) {
        // Only reached when unwinding from another error; that one is reported.
    }
}

void CRowWriter::add(const CFileInfo* pFileInfo)
{
    m_vecAdded.push_back(pFileInfo);
    if (m_vecAdded.size() >= kBatch)
        handOver();
}

void CRowWriter::handOver()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecQueued.insert(m_vecQueued.end(), m_vecAdded.begin(), m_vecAdded.end());
    }
    m_vecAdded.clear();
    m_cvWork.notify_one();
}

void CRowWriter::finish()
{
    if (!m_thread.joinable())
        return;
    handOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bFinishing = true;
    }
    m_cvWork.notify_one();
    m_thread.join();
    // Read only after the join, so it needs no lock.
    if (m_error)
        std::rethrow_exception(m_error);
}

void CRowWriter::run()
{
    std::vector<const CFileInfo*> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bFinishing || !m_vecQueued.empty(); });
        // The queue is checked before leaving, so rows handed over by finish() are still written.
        if (m_vecQueued.empty())
            return; // finishing, and all written
        batch.swap(m_vecQueued);
        lock.unlock();
        for (const CFileInfo* pFileInfo : batch) {
            // After the first failure later rows are skipped, but batches are still taken off the
            // queue.
            if (m_error)
                break;
            try {
                pFileInfo->insertWith(m_insert);
            } catch (...) {
                m_error = std::current_exception();
            }
        }
        batch.clear();
        lock.lock();
    }
}
