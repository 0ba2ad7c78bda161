#include "base/CMemory.h"

#include <QThread>

#include <algorithm>
#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void CMemory::returnFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void CMemory::shareArenas()
{
#if defined(__GLIBC__)
    // Two per core: the search's threads still each find one free of contention.
    mallopt(M_ARENA_MAX, std::max(4, 2 * QThread::idealThreadCount()));
    // malloc_trim() gives back the free pages amid a thread's arena but never its free top,
    // which only a free() returns once it exceeds the trim threshold; glibc raises that
    // threshold with every large block freed, up to 64 MiB, so a finished search left the
    // top of each of its threads' arenas resident. A fixed threshold keeps it low.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}
