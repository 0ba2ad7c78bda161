#pragma once

#include "content/CContentDigest.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The whole digest of a file fed to it block by block as the file is compared: the MD5 on the
// caller's thread and the SHA-256, when asked for, on a thread of its own beside it, each block
// copied to it. One file's two digests are two long chains; side by side they take the time of
// the longer, the MD5, not of both. Made for the few large files a search digests as it
// compares them (CFileHash).
class CRunningDigest
{
public:
    explicit CRunningDigest(bool bSha256);
    CRunningDigest(const CRunningDigest&) = delete;
    CRunningDigest& operator=(const CRunningDigest&) = delete;
    ~CRunningDigest();

    void add(const char* pData, qint64 iSize);
    // Both digests; what failed on the other thread is thrown here.
    CWholeDigest result();

private:
    void shaLoop();
    void stop();

    CContentDigest m_md5;
    std::unique_ptr<CContentDigest> m_pSha256;
    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvRoom;
    std::deque<std::vector<char>> m_blocks;
    std::vector<std::vector<char>> m_spare; // blocks done with, to be filled again
    bool m_bEnd = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};
