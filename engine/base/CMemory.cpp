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
#endif
}
