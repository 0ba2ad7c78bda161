#pragma once

#include "content/CDigestJob.h"

#include <vector>

class CFolderFds;
class CWorkerPool;

// Computes the digests of many classes of large files at once. A file's MD5 is one chain of
// dependent steps, which no processor runs faster than about 0.8 GB/s; here each thread reads
// one file of each of up to sixteen jobs in turn, a chunk at a time, and runs their MD5s side by
// side in the lanes of CMd5Lanes (four to six times the bytes per second of one chain). The
// largest jobs go first, so that the longest chains start soonest; when fewer than three lanes
// are left with work, each goes on alone. The SHA-256, when a job asks for it, comes from
// libcrypto chunk by chunk.
class CDigestLanes
{
public:
    // Runs every job on up to one thread per core of the pool (the calling thread among them),
    // with no more files open in all than COpenFiles::forFiles();
    // a stop asked for in the search's progress ends it by the exception that the owners' counts
    // throw. iWidth: the lanes per thread, CMd5Lanes::widest() unless given.
    static void run(const std::vector<CDigestJob*>& jobs, CWorkerPool* pPool, CFolderFds* pFolders,
                    int iWidth = 0);

    // Bytes read from each file at a time.
    static constexpr qint64 kChunk = 128 * 1024;
};
