/*
 * Lists folders on helper threads and hands the results to the walk through a table of slots and a
 * queue, both guarded by one mutex. A slot goes from Queued to Running to Done, and list() erases
 * it on taking the result or on listing the folder itself. A queue entry counts only while its
 * slot is still Queued. The folders themselves are read with the mutex released.
 */
#include "CDirPrefetcher.h"

#include "CPath.h"

CDirPrefetcher::CDirPrefetcher(int iHelpers) : m_bStop(false)
{
    for (int i = 0; i < iHelpers; ++i)
        m_threads.emplace_back([this] { run(); });
}

CDirPrefetcher::~CDirPrefetcher()
{
    {
        // Set under the mutex, so that a helper between its check of the flag and its sleep cannot
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool CDirPrefetcher::list(const QString& strFolder, std::vector<CDirEntry>& entries)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_hashSlots.find(strFolder);
        if (it != m_hashSlots.end()) {
            // Waiting releases the mutex and helpers may insert slots meanwhile, so each check
            // looks the slot up again.
            m_cvDone.wait(lock, [&] {
                it = m_hashSlots.find(strFolder);
                return it.value().state != State::Running;
            });
            if (it.value().state == State::Done) {
                const bool bListed = it.value().bListed;
                entries = std::move(it.value().entries);
                m_hashSlots.erase(it);
                return bListed;
            }
            m_hashSlots.erase(it); // still queued: list it here; a helper skips the stale entry
        }
    }
    const bool bListed = CDirLister::list(strFolder, entries);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queueChildren(strFolder, entries);
    }
    m_cvWork.notify_all();
    return bListed;
}

// The caller holds m_mutex and wakes the helpers afterwards.
void CDirPrefetcher::queueChildren(const QString& strFolder, const std::vector<CDirEntry>& entries)
{
    if (m_threads.empty())
        return;
    for (const CDirEntry& entry : entries) {
        if (!entry.bFolder || entry.bLink)
            continue;
        const QString strChild = CPath::join(strFolder, entry.strName);
        // Inserting again would put a Running or Done slot back to Queued and lose its listing.
        if (m_hashSlots.contains(strChild))
            continue;
        m_hashSlots.insert(strChild, Slot());
        m_queue.push_back(strChild);
    }
}

void CDirPrefetcher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        // Folders still queued are dropped.
        if (m_bStop)
            return;
        const QString strFolder = m_queue.back();
        m_queue.pop_back();
        auto it = m_hashSlots.find(strFolder);
        if (it == m_hashSlots.end() || it.value().state != State::Queued)
            continue;
        it.value().state = State::Running;

        lock.unlock();
        std::vector<CDirEntry> entries;
        const bool bListed = CDirLister::list(strFolder, entries);
        lock.lock();

        // Queue first: inserting may move the slots. The walk waits for a running slot and
        // never removes it meanwhile.
        queueChildren(strFolder, entries);
        Slot& slot = m_hashSlots[strFolder];
        slot.entries = std::move(entries);
        slot.bListed = bListed;
        slot.state = State::Done;
        m_cvDone.notify_all();
        // For the sub-folders queued above, which idle helpers can take at once.
        m_cvWork.notify_all();
    }
}
