#pragma once

#include "content/CContentDigest.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The whole digest of a file fed to it block by block as the file is compared. Each digest
// (the MD5, and the SHA-256 when asked for) is a long chain (a 200 MB file's MD5 is a third of
// a second) and runs on a thread of its own, every block copied once to a queue of at most four
// that both read; the caller, which reads and compares the file, goes on meanwhile instead of
// waiting for the chain block after block. Made for the few large files a search digests as it
// compares them (CFileHash).
class CRunningDigest
{
public:
    explicit CRunningDigest(bool bSha256);
    CRunningDigest(const CRunningDigest&) = delete;
    CRunningDigest& operator=(const CRunningDigest&) = delete;
    ~CRunningDigest();

    void add(const char* pData, qint64 iSize);
    // Both digests; what failed on their threads is thrown here.
    CWholeDigest result();

private:
    struct Chain
    {
        explicit Chain(bool bSha256) : digest(bSha256, !bSha256) {}
        CContentDigest digest;
        size_t iNext = 0; // the number of the next block it takes
        std::thread thread;
    };

    void chainLoop(Chain& chain);
    void stop();

    std::vector<std::unique_ptr<Chain>> m_chains;
    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvRoom;
    // Blocks not yet taken by every chain; the first is block number m_iFirst. A chain reads a
    // block outside the lock: a deque's elements stay in place as others are added at its end.
    std::deque<std::vector<char>> m_blocks;
    size_t m_iFirst = 0;
    std::vector<std::vector<char>> m_spare; // blocks done with, to be filled again
    bool m_bEnd = false;
    std::exception_ptr m_error;
};
