#pragma once

#include "content/CContentDigest.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFileInfo;
class CFileReader;
class CMappedFile;

// The whole digest of a file that is being compared, block by block. Each digest (the MD5, and
// the SHA-256 when asked for) is a long chain (a 200 MB file's MD5 is a third of a second) and
// runs on a thread of its own, taking the bytes compared from the page cache through a mapping
// of the file compared (CMappedFile): no read and no copy of its own. A chain never goes past
// the bytes compared, and the comparison never more than kMaxLag ahead of the chains, so that
// what a chain takes is still in memory, read from the disk once. The comparison, several
// times faster than an MD5, so ends long before the digest does: the files are known
// identical first (CFileHash), and their digest follows. Where no mapping can be made, the
// digests are computed in add(), from the bytes the comparison read. Made for the few large
// files a search digests as it compares them.
class CRunningDigest
{
public:
    explicit CRunningDigest(bool bSha256);
    CRunningDigest(const CRunningDigest&) = delete;
    CRunningDigest& operator=(const CRunningDigest&) = delete;
    ~CRunningDigest();

    // Bytes iOffset to iOffset + iCount were compared, as read from source (open as reader)
    // into pData; each call takes on where the last one ended. The source may change from one
    // call to the next (the first file of the class that goes on), its bytes before being
    // those of the last.
    void add(const CFileInfo& source, const CFileReader& reader, const char* pData, qint64 iOffset,
             qint64 iCount);
    // Waits for both digests. False where a chain could not take its bytes (the file was cut
    // short under it), or where a file it took them from is no longer as the walk recorded it
    // (the bytes it took may not be those compared): the digest must come from another read.
    // Failures of the digests themselves are thrown. A stop (stopRequested() true while it
    // waits) gives the digest up: false within a step of the chains.
    bool result(CWholeDigest& digest, const std::function<bool()>& stopRequested = {});

    // How far the comparison may run ahead of the chains: an eighth of the memory, at most a
    // GiB, at least 64 MiB.
    static qint64 maxLag();

private:
    struct Chain
    {
        explicit Chain(bool bSha256) : digest(bSha256, !bSha256) {}
        CContentDigest digest;
        qint64 iDone = 0; // bytes digested
        std::thread thread;
    };
    // Where the chains take bytes from iFrom on: the mapping of the file compared there (null
    // once every chain has gone past it).
    struct Source
    {
        qint64 iFrom;
        const CFileInfo* pRecord;
        std::shared_ptr<CMappedFile> pMapping;
    };

    void chainLoop(Chain& chain);
    qint64 slowestChain() const;
    // Ends the chains' threads once they have taken every byte compared.
    void stop();

    const qint64 m_iMaxLag;
    std::vector<std::unique_ptr<Chain>> m_chains;
    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvRoom;
    std::vector<Source> m_sources; // every one, checked at the end; mappings let go when passed
    qint64 m_iCompared = 0;
    // Whether the chains run on their threads, or in add() (nothing could be mapped); known at
    // the first add().
    enum class Mode
    {
        Unknown,
        Threads,
        Here
    };
    Mode m_eMode = Mode::Unknown;
    bool m_bEnd = false;
    bool m_bLost = false; // a chain's bytes were cut short
    std::exception_ptr m_error;
};
