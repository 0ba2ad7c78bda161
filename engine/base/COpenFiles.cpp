#include "base/COpenFiles.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {
// Descriptors left for everything else the process has open meanwhile (the store and the
// digest cache, a few each, the window's files, the libraries'), or half the limit where that
// is less.
const qint64 kKeptFree = 1024;
const qint64 kMaxFolders = 65536;
} // namespace

int COpenFiles::forFiles()
{
#if defined(Q_OS_UNIX)
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<int>(qBound<rlim_t>(4, limit.rlim_cur / 4, kMaxFiles));
#endif
    return kMaxFiles;
}

int COpenFiles::forFolders()
{
#if defined(Q_OS_UNIX)
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const rlim_t iLimit = limit.rlim_cur == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_cur;
    return static_cast<int>(qBound<qint64>(
        qint64(0), qint64(iLimit) - qMin(qint64(iLimit / 2), kKeptFree) - forFiles(), kMaxFolders));
#else
    return 0;
#endif
}

void COpenFiles::raiseLimit()
{
#if defined(Q_OS_UNIX)
    const rlim_t kWanted = 2 * kMaxFolders + 4096;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : qMin(limit.rlim_max, kWanted);
    setrlimit(RLIMIT_NOFILE, &limit);
#endif
}
