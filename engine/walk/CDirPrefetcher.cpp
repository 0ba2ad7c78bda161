/*
 * Each folder listed ahead has a slot in m_hashSlots that goes from Queued to Running to Done,
 * guarded, like the entry count, by m_mutex. The walk's list() consumes and erases slots, while
 * listAhead() fills them on pool threads; both queue the sub-folders they find. Folders are read
 * with the mutex released, so listings can overlap.
 */
#include "walk/CDirPrefetcher.h"

#include "base/CPath.h"
#include "base/CWorkerPool.h"

#include <cerrno>

CDirPrefetcher::CDirPrefetcher(CWorkerPool* pPool, const CSearchProgress* pProgress) : m_pProgress(pProgress)
{
    if (pPool && pPool->threadCount() > 1)
        m_pTasks = std::make_unique<CTaskGroup>(*pPool);
}

CDirPrefetcher::~CDirPrefetcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true; // tasks still queued end at once
    }
    m_cvRoom.notify_all();
    m_pTasks.reset();
}

bool CDirPrefetcher::list(const QString& strFolder, std::vector<CDirEntry>& entries, int& iError)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_hashSlots.find(strFolder);
        if (it != m_hashSlots.end()) {
            m_cvDone.wait(lock, [&] {
                // Looked up afresh on each wake: a task queueing folders during the wait may
                // rehash the map, which invalidates iterators.
                it = m_hashSlots.find(strFolder);
                return it->second.state != State::Running;
            });
            if (it->second.state == State::Done) {
                const bool bListed = it->second.bListed;
                iError = it->second.iError;
                const std::exception_ptr error = it->second.error;
                entries = std::move(it->second.entries);
                // Subtracts what listAhead() added for this slot; the count is taken from the
                // vector the entries were moved into.
                m_iAhead -= entries.size();
                m_hashSlots.erase(it);
                m_cvRoom.notify_all();
                if (error)
                    std::rethrow_exception(error);
                return bListed;
            }
            // Waiting for a queued task here could hang: it may itself be waiting for room that
            // only the walk makes by taking listings.
            m_hashSlots.erase(it); // still queued: list it here; the task finds no slot and ends
            m_cvRoom.notify_all();
        }
    }
    const bool bListed = CDirLister::list(strFolder, entries, m_pProgress, m_pOptions);
    iError = bListed ? 0 : errno;
    std::lock_guard<std::mutex> lock(m_mutex);
    queueChildren(strFolder, entries);
    return bListed;
}

void CDirPrefetcher::listLater(const QStringList& listFolders)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pTasks || m_bStop)
        return;
    // The last first: the pool takes the newest task first, and the sub-folders of each are
    // queued after it, so that they come before the next.
    for (auto it = listFolders.crbegin(); it != listFolders.crend(); ++it)
        queue(*it);
}

void CDirPrefetcher::queue(const QString& strFolder)
{
    // A folder that already has a slot gets no second task. Callers hold m_mutex and have checked
    // m_pTasks.
    if (m_hashSlots.emplace(strFolder, Slot()).second)
        m_pTasks->run([this, strFolder] { listAhead(strFolder); });
}

void CDirPrefetcher::queueChildren(const QString& strFolder, const std::vector<CDirEntry>& entries)
{
    if (!m_pTasks || m_bStop)
        return;
    // Backwards through the sorted entries: for a, b, c the tasks are queued c, b, a, so the
    // newest is a, the walk's next folder.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const CDirEntry& entry = *it;
        if (!entry.bFolder || entry.bLink || entry.bLeftOut)
            continue;
        queue(CPath::join(strFolder, entry.name()));
    }
}

void CDirPrefetcher::listAhead(const QString& strFolder)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_hashSlots.end();
        // Room is checked before listing, so the limit can be overshot: with 16383 entries ahead a
        // folder of 1000 still starts, making 17383.
        m_cvRoom.wait(lock, [&] {
            it = m_hashSlots.find(strFolder);
            return m_bStop || it == m_hashSlots.end() || it->second.state != State::Queued ||
                   m_iAhead < kMostAhead;
        });
        if (m_bStop || it == m_hashSlots.end() || it->second.state != State::Queued)
            return;
        // From here list() waits instead of erasing the slot, which keeps it in place while the
        // mutex is released.
        it->second.state = State::Running;
    }
    std::vector<CDirEntry> entries;
    bool bListed = false;
    int iError = 0;
    std::exception_ptr error;
    try {
        bListed = CDirLister::list(strFolder, entries, m_pProgress, m_pOptions);
        iError = bListed ? 0 : errno;
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queue first: inserting may move the slots. The walk waits for a running slot and
    // never removes it meanwhile.
    if (!error) {
        try {
            queueChildren(strFolder, entries);
        } catch (...) {
            error = std::current_exception();
        }
    }
    Slot& slot = m_hashSlots[strFolder];
    slot.entries = std::move(entries);
    slot.bListed = bListed;
    slot.iError = iError;
    slot.error = error;
    slot.state = State::Done;
    // Entries left by a failed listing count too, as list() subtracts them before it rethrows.
    m_iAhead += slot.entries.size();
    m_cvDone.notify_all();
}
