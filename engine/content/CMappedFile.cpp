/*
 * Maps a file read-only and turns the SIGBUS of a lost page into a false result. map() installs
 * one handler for the process, guarded() gives the thread a place to return to, and the handler
 * jumps there. Reads of data() belong inside guarded(), since elsewhere the fault goes to the
 * earlier handler.
 */
#include "content/CMappedFile.h"

#include "content/CFileReader.h"

#if defined(Q_OS_UNIX)
#include <csetjmp>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(Q_OS_UNIX)
namespace {
// Where a guarded thread goes back to on a fault; null on threads not in guarded().
thread_local sigjmp_buf* t_pGuard = nullptr;
struct sigaction g_previous;

void onBusError(int iSignal, siginfo_t* pInfo, void* pContext)
{
    if (t_pGuard)
        siglongjmp(*t_pGuard, 1);
    // Not a guarded read: whatever was there before takes the fault, which comes again as
    // soon as this returns.
    sigaction(SIGBUS, &g_previous, nullptr);
    Q_UNUSED(iSignal);
    Q_UNUSED(pInfo);
    Q_UNUSED(pContext);
}

void installHandler()
{
    // A second installation would store onBusError itself as the previous action, and an unguarded
    // fault would then repeat without end.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previous);
    });
}
} // namespace
#endif

CMappedFile::~CMappedFile()
{
#if defined(Q_OS_UNIX)
    if (m_pData)
        ::munmap(const_cast<char*>(m_pData), static_cast<size_t>(m_iSize));
#endif
}

bool CMappedFile::map(const CFileReader& reader, qint64 iSize)
{
#if defined(Q_OS_UNIX)
    if (m_pData || iSize <= 0 || reader.descriptor() < 0)
        return false;
    void* p = ::mmap(nullptr, static_cast<size_t>(iSize), PROT_READ, MAP_SHARED, reader.descriptor(), 0);
    if (p == MAP_FAILED)
        return false;
    installHandler();
    m_pData = static_cast<const char*>(p);
    m_iSize = iSize;
    return true;
#else
    Q_UNUSED(reader);
    Q_UNUSED(iSize);
    return false;
#endif
}

void CMappedFile::release(qint64 iFrom, qint64 iTo) const
{
#if defined(Q_OS_UNIX)
    // Whole pages only: the mapping begins on a page.
    static const qint64 iPage = qMax<qint64>(4096, ::sysconf(_SC_PAGESIZE));
    // Rounds inwards, so pages only partly covered stay: with 4096-byte pages, 5000 to 13000
    // releases 8192 to 12288.
    const qint64 iBegin = (qMax<qint64>(0, iFrom) + iPage - 1) / iPage * iPage;
    const qint64 iEnd = qMin(iTo, m_iSize) / iPage * iPage;
    if (m_pData && iEnd > iBegin)
        ::madvise(const_cast<char*>(m_pData) + iBegin, static_cast<size_t>(iEnd - iBegin), MADV_DONTNEED);
#else
    Q_UNUSED(iFrom);
    Q_UNUSED(iTo);
#endif
}

bool CMappedFile::guarded(const std::function<void()>& fn)
{
#if defined(Q_OS_UNIX)
    sigjmp_buf guard;
    // The 1 saves the signal mask: SIGBUS is blocked while its handler runs, and the jump must
    // unblock it for the next fault to be caught.
    if (sigsetjmp(guard, 1) != 0) {
        t_pGuard = nullptr;
        return false;
    }
    // Points into this stack frame, so every way out clears it. It is cleared rather than
    // restored, so calls must not nest.
    t_pGuard = &guard;
    try {
        fn();
    } catch (...) {
        t_pGuard = nullptr;
        throw;
    }
    t_pGuard = nullptr;
    return true;
#else
    fn();
    return true;
#endif
}
