#include "base/CWorkerPool.h"

#include "base/CPath.h"
#include "base/CThreadScratch.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {
#if defined(Q_OS_LINUX)
// What the kernel says of the disk that holds the folder; false when it cannot tell.
bool onRotatingDisk(const QString& strFolder, int iDepth = 0)
{
    struct stat st;
    if (::stat(CPath::native(strFolder).constData(), &st) != 0)
        return false;
    const QString strDevice =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    const QString strReal = QFileInfo(strDevice).canonicalFilePath();
    // A virtual machine's disk says it rotates unless its host says otherwise, which it seldom
    // does: the flag tells nothing there.
    if (strReal.contains(QLatin1String("/virtio")))
        return false;
    // A loop device says it rotates whatever holds its file: the file's own disk tells.
    QFile backing(strReal + QLatin1String("/loop/backing_file"));
    if (iDepth < 4 && backing.open(QIODevice::ReadOnly))
        return onRotatingDisk(QString::fromLocal8Bit(backing.readAll().trimmed()), iDepth + 1);
    // A partition has its queue on the whole disk, one level up.
    for (const char* pQueue : {"/queue/rotational", "/../queue/rotational"}) {
        QFile file(strDevice + QLatin1String(pQueue));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}
#else
bool onRotatingDisk(const QString&)
{
    return false;
}
#endif
} // namespace

CWorkerPool::CWorkerPool(int iHelpers)
{
    // A thread the system cannot make (no memory for its stack) leaves the pool with fewer
    // helpers; the caller's thread still runs what they do not. Letting the failure leave the
    // constructor would destroy the threads already made while they run, and end the process.
    for (int i = 0; i < iHelpers; ++i) {
        try {
            m_threads.emplace_back([this] { loop(); });
        } catch (const std::exception&) {
            break;
        }
    }
}

CWorkerPool::~CWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int CWorkerPool::threadsFor(const QStringList& listFolders, int iPerCore)
{
    for (const QString& strFolder : listFolders) {
        if (onRotatingDisk(strFolder))
            return 1;
    }
    return qBound(1, iPerCore * QThread::idealThreadCount(), 8);
}

void CWorkerPool::post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_cvWork.notify_one();
}

bool CWorkerPool::runOne(const CTaskGroup* pOnly)
{
    Task task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_queue.end();
        while (it != m_queue.begin()) {
            --it;
            if (!pOnly || it->pGroup == pOnly)
                break;
        }
        if (it == m_queue.end() || (pOnly && it->pGroup != pOnly))
            return false;
        task = std::move(*it);
        m_queue.erase(it);
    }
    runTask(task);
    return true;
}

void CWorkerPool::runTask(Task& task)
{
    std::exception_ptr error;
    try {
        task.fn();
    } catch (...) {
        error = std::current_exception();
    }
    task.fn = nullptr; // release what the task holds before its group hears of it
    task.pGroup->finished(error);
}

void CWorkerPool::loop()
{
    const CThreadScratch::Release release; // the tasks' buffers go with the thread
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvWork.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left
        }
        runOne(); // another thread may have taken the task meanwhile: then it waits again
    }
}

CTaskGroup::CTaskGroup(CWorkerPool& pool) : m_pool(pool) {}

CTaskGroup::~CTaskGroup()
{
    waitQuietly();
}

void CTaskGroup::run(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_iPending;
    }
    m_pool.post({std::move(fn), this});
}

void CTaskGroup::finished(std::exception_ptr error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error && !m_error)
        m_error = error;
    --m_iPending;
    m_cvDone.notify_all();
}

void CTaskGroup::waitQuietly()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_iPending == 0)
                return;
        }
        // Help with our own tasks while waiting; with none queued, they are running elsewhere.
        if (m_pool.runOne(this))
            continue;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cvDone.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_iPending == 0; });
    }
}

void CTaskGroup::wait()
{
    waitQuietly();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(error, m_error);
    }
    if (error)
        std::rethrow_exception(error);
}
