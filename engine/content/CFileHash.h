#pragma once

#include "base/COpenFiles.h"
#include "content/CContentDigest.h"
#include "content/CDigestCache.h"
#include "content/CDigestJob.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CFileInfo;
class CFolderFds;
class CRunningDigest;
class CSearchProgress;
class CWorkerPool;

// Decides which files of one candidate group have identical content and gives each
// of them the MD5 of its whole content.
//
// The files are compared side by side, block by block, and a file is dropped as soon
// as the bytes read so far match no other file of the group, so a file that differs
// from all others is read only up to the block in which it differs. Files that agree
// so far form a class; a class splits when its members' next blocks differ, and each
// class is followed on its own, since files of different classes can never agree again.
// Files of different recorded sizes start in different classes for the same reason.
//
// Open files are bounded by COpenFiles::forFiles() whatever the size of the group: a class with
// more members than that (a crowd) is read one file at a time (open, read at the offset,
// close), keeping only a fingerprint of each block; members whose fingerprints agree are
// then compared byte for byte at the same offset, so that nothing is ever taken as equal
// on a fingerprint alone. That first read takes a file by its length alone; whatever keeps
// a partner is opened again, and checked to be the recorded file, for the byte comparison. This goes on until
// the crowd has split into classes small enough to keep their files open. Classes are finished depth first,
// so the open files at any moment all belong to one such class, except that the small classes a crowd splits
// into are finished on its reading threads at once, each thread within its share of the limit.
//
// Members of a finished class are byte-for-byte identical, so the MD5 is computed once
// per class, from one member, and given to all of them: from the bytes already in memory
// when the whole file was read in one block (with other classes' in the comparing thread's
// CDigestBatch, when it keeps one), else by reading that member once more.
// The result is the same as keeping a running MD5 of every file and dropping files whose
// count or digest no other file shares, only with less reading and hashing.
//
// With a digest cache, a run of files of one size whose every member the cache knows
// unchanged is settled from it where it can be: a file whose first block's fingerprint no
// other member shares is unique, and members that agree in both whole-content digests (MD5
// and SHA-256) are one class, without reading them. The rest is read and compared as above,
// and what the reading learns (every first block's fingerprint, the digests of every finished
// class) goes to the cache for the next search.
class CFileHash
{
public:
    // A class too large to keep its files open is read on the pool's threads, when given one.
    // With pProgress, the bytes read are counted there, and a stop asked for there ends the
    // comparison within a block (CSearchStopped).
    // Files are opened through the folders of pFolders, when given.
    // With pCache, what it knows settles what it can, and what is read is recorded there.
    explicit CFileHash(int iMaxOpen = COpenFiles::forFiles(), CWorkerPool* pPool = nullptr,
                       CSearchProgress* pProgress = nullptr, CFolderFds* pFolders = nullptr,
                       CDigestCache::Reader* pCache = nullptr);
    CFileHash(const CFileHash&) = delete;
    CFileHash& operator=(const CFileHash&) = delete;
    ~CFileHash();

    // Files of at least this size (and in a class small enough to keep its files open) get
    // their digest from the very bytes compared, as they are read: a second read of a large
    // file, and its digest's long serial chain after every group is compared, are spared. Off
    // (-1) by default: many large classes are digested faster side by side (CDigestLanes).
    void setDigestWhileComparing(qint64 iFromSize) { m_iDigestFrom = iFromSize; }

    // Finds the group's records that share their content with another record of the group
    // (files(), in group order) and sets their strFullMD5.
    void compute(const QList<CFileInfo*>& group);
    // compute() in steps, so that the digests that need another read of a file can be computed
    // together with other groups' (CDigestLanes): compare() compares, digestJobs() says what
    // is left to read, and conclude() fills files() and unreadable(), computing itself the digests
    // that no job was asked for or whose job was not run.
    void compare(const QList<CFileInfo*>& group);
    std::vector<CDigestJob>& digestJobs();
    // Whether a digest waits in the thread's CDigestBatch, to be computed before conclude().
    bool waitsForBatch() const;
    // Whether a class's digest still runs on threads of its own (conclude() waits for it); the
    // classes are known identical meanwhile (classes()).
    bool waitsForChain() const;
    // The classes of identical files compare() found, each in group order; their records carry
    // no digest until conclude().
    QList<QList<CFileInfo*>> classes() const;
    void conclude();
    // The surviving records, the group's own; not owned.
    const QList<CFileInfo*>& files() const { return m_listSame; }
    // The group's records that could not be read, or were no longer the recorded file, in
    // group order; not owned.
    const QList<CFileInfo*>& unreadable() const { return m_listUnreadable; }
    // Both handed over, and this hash left without them.
    QList<CFileInfo*> takeFiles() { return std::move(m_listSame); }
    QList<CFileInfo*> takeUnreadable() { return std::move(m_listUnreadable); }
    // Bytes read so far by compute, each read counted once.
    qint64 bytesRead() const { return m_iBytesRead.load(std::memory_order_relaxed); }
    // Counts a read (of any thread reading for this group); throws once a stop is asked for.
    void counted(qint64 iBytes);

    static constexpr qint64 kBlockSize = 256 * 1024;
    // Members per reading thread, at the least, for a class read on several threads.
    static constexpr int kMinParallelClass = 128;

private:
    QList<CFileInfo*> m_listSame;
    QList<CFileInfo*> m_listUnreadable;
    struct Pending;
    // Members by their place in m_members. Standard vectors, not QList: in Qt 6.4 a list's
    // copy before a change, reserve() and a partial mid() write through an allocation they do
    // not check, where a vector throws std::bad_alloc when memory runs out.
    using Members = std::vector<int>;
    struct Finished
    {
        Members members;
        bool bDigest = false; // digest is known
        bool bCached = false; // it came from the cache
        CWholeDigest digest;
        int iJob = -1;   // its digest job, when one was made
        int iBatch = -1; // its entry in the thread's CDigestBatch, when the digest waits there
        // Its digest, still running on the chains' threads when the comparison ended.
        std::shared_ptr<CRunningDigest> pRunning;
    };
    // Settles a run of members of one size from the cache, when it knows them all; false when
    // it does not, and the run is to be read.
    bool settleFromCache(const Members& run, std::vector<Pending>& stack, std::vector<Finished>& finished);
    // Keeps the fingerprint of a member's first block, read at offset 0 (iCount bytes).
    void noteFirstBlock(int iMember, const char* pBlock, qint64 iCount);
    void recordInCache();
    // Whether finished classes get the SHA-256 too, for a cache that takes them.
    bool recordsDigests() const;
    qint64 blockFor(const Pending& cls) const;
    void compareClass(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished);
    void splitCrowd(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished);
    void verifyCrowd(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished);
    // A class whose members read the same iCount bytes at iOffset (pBlock): finished when
    // that was their end, else pushed to go on from there.
    void goOn(Pending&& next, qint64 iOffset, qint64 iCount, qint64 iBlock, const char* pBlock,
              std::vector<Pending>& stack, std::vector<Finished>& finished);
    bool hashClass(Finished& cls, Members& listUnreadable);
    // Takes the result of the class's job: false when it leaves fewer than two members.
    bool takeJob(Finished& cls, Members& listUnreadable);
    void markUnreadable(int iMember);
    void checkStop() const;

    QList<CFileInfo*> m_members; // the group's records being compared; not owned
    int m_iMaxOpen;
    CWorkerPool* m_pPool;
    CSearchProgress* m_pProgress;
    CFolderFds* m_pFolders;
    std::atomic<qint64> m_iBytesRead{0};
    int m_iReadThreads;
    std::mutex m_mutexUnreadable;
    Members m_unreadable;
    CDigestCache::Reader* m_pCache;   // while comparing only: a reader of the comparing thread
    CDigestCache* m_pStore;           // where what is learnt is recorded
    std::vector<Finished> m_finished; // between compare() and conclude()
    quint32 m_iReadAt = 0;            // seconds since 1970 when compare() began
    qint64 m_iDigestFrom = -1;        // setDigestWhileComparing
    std::vector<CDigestJob> m_jobs;
    // By member, with a cache: what is known of it, and how (State bits).
    enum State : char
    {
        kHit = 1,       // the cache knew it unchanged
        kFirstRead = 2, // its first block was read in this search
        kWholeNew = 4   // its whole digests were computed in this search
    };
    std::vector<CCachedFile> m_known;
    std::vector<char> m_state;
};
