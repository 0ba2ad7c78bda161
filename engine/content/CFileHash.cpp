#include "content/CFileHash.h"

#include "base/CSearchProgress.h"
#include "base/CThreadScratch.h"
#include "base/CWorkerPool.h"
#include "content/CDigestBatch.h"
#include "content/CFileReader.h"
#include "content/CRunningDigest.h"
#include "record/CFileInfo.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {
const qint64 kHashBlockSize = 1024 * 1024;

// One scratch buffer per thread, grown as needed and reused by every group.
char* scratch(size_t iSize)
{
    return CThreadScratch::get(CThreadScratch::Read, iSize);
}

// A quick 64-bit fingerprint of a block, kept in place of the block itself for crowds.
// Four independent lanes, so that their multiplications overlap.
quint64 fingerprint(const char* pData, qint64 iSize)
{
    const quint64 kMul = 0x9E3779B97F4A7C15ULL;
    auto mix = [kMul](quint64 h, quint64 w) {
        h = (h ^ w) * kMul;
        return h ^ (h >> 29);
    };
    quint64 lanes[4] = {static_cast<quint64>(iSize) * kMul, 1, 2, 3};
    qint64 i = 0;
    for (; i + 32 <= iSize; i += 32) {
        for (int l = 0; l < 4; ++l) {
            quint64 w;
            std::memcpy(&w, pData + i + 8 * l, 8);
            lanes[l] = mix(lanes[l], w);
        }
    }
    quint64 h = mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    for (; i + 8 <= iSize; i += 8) {
        quint64 w;
        std::memcpy(&w, pData + i, 8);
        h = mix(h, w);
    }
    quint64 w = 0;
    std::memcpy(&w, pData + i, static_cast<size_t>(iSize - i));
    h = mix(h, w);
    return h ^ (h >> 32);
}

// Calls fn(i, j) for every run [i, j) of at least two neighbours of a sorted order that
// same() holds for.
template <typename Order, typename Same, typename Fn> void forEachRun(const Order& order, Same same, Fn fn)
{
    for (int i = 0; i < int(order.size());) {
        int j = i + 1;
        while (j < int(order.size()) && same(order[i], order[j]))
            ++j;
        if (j - i > 1)
            fn(i, j);
        i = j;
    }
}
} // namespace

// A class of files that agree on their first iOffset bytes. Its members' files are
// open exactly when the class is small enough to keep them open.
struct CFileHash::Pending
{
    Members members;
    qint64 iOffset = 0;
    std::vector<std::unique_ptr<CFileReader>> readers; // parallel to members; null when closed
    // Set when the members' blocks at iOffset agree only by fingerprint so far.
    bool bVerify = false;
    // The digest of the members' first iOffset bytes (the same for all), fed as they are
    // compared; null where the class's digest is left to a later read.
    std::shared_ptr<CRunningDigest> pRunning;
};

CFileHash::CFileHash(int iMaxOpen, CWorkerPool* pPool, CSearchProgress* pProgress, CFolderFds* pFolders,
                     CDigestCache::Reader* pCache)
    : m_iMaxOpen(qMax(2, iMaxOpen)), m_pPool(pPool), m_pProgress(pProgress), m_pFolders(pFolders),
      m_iReadThreads(pPool ? pPool->threadCount() : 1), m_pCache(pCache),
      m_pStore(pCache ? &pCache->cache() : nullptr)
{
}

void CFileHash::counted(qint64 iBytes)
{
    if (iBytes > 0) {
        m_iBytesRead.fetch_add(iBytes, std::memory_order_relaxed);
        if (m_pProgress) {
            m_pProgress->addWork(iBytes);
            m_pProgress->addRead(iBytes);
        }
    }
    checkStop();
}

void CFileHash::checkStop() const
{
    if (m_pProgress)
        m_pProgress->checkStop();
}

CFileHash::~CFileHash() = default;

void CFileHash::compute(const QList<CFileInfo*>& group)
{
    compare(group);
    conclude();
}

void CFileHash::compare(const QList<CFileInfo*>& group)
{
    // Before the first byte is read: the records' read time is never later than the read.
    m_iReadAt = quint32(QDateTime::currentSecsSinceEpoch());
    // The group's records are only read until the end, when the survivors get their digest.
    for (CFileInfo* pFileInfo : group) {
        if (pFileInfo)
            m_members.append(pFileInfo);
    }

    if (m_pCache) {
        m_known.assign(static_cast<size_t>(m_members.size()), CCachedFile());
        m_state.assign(static_cast<size_t>(m_members.size()), 0);
    }
    std::vector<Pending> stack;
    {
        Members order;
        order.reserve(size_t(m_members.size()));
        for (int i = 0; i < m_members.size(); ++i)
            order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return m_members[a]->iFileSize < m_members[b]->iFileSize; });
        forEachRun(
            order, [this](int a, int b) { return m_members[a]->iFileSize == m_members[b]->iFileSize; },
            [&](int i, int j) {
                Pending cls;
                cls.members.assign(order.begin() + i, order.begin() + j);
                if (settleFromCache(cls.members, stack, m_finished))
                    return;
                cls.readers.resize(cls.members.size());
                const qint64 iSize = m_members[cls.members.front()]->iFileSize;
                if (m_iDigestFrom >= 0 && iSize >= m_iDigestFrom && iSize > kBlockSize &&
                    int(cls.members.size()) <= m_iMaxOpen)
                    cls.pRunning = std::make_shared<CRunningDigest>(recordsDigests());
                stack.push_back(std::move(cls));
            });
    }

    while (!stack.empty()) {
        checkStop();
        Pending cls = std::move(stack.back());
        stack.pop_back();
        compareClass(cls, stack, m_finished);
    }
    // The classes are all here now: the batched digests learn where they go.
    for (Finished& cls : m_finished) {
        std::sort(cls.members.begin(), cls.members.end());
        if (cls.iBatch >= 0)
            CDigestBatch::current()->setTarget(cls.iBatch, &cls.digest, &cls.bDigest);
    }
}

std::vector<CDigestJob>& CFileHash::digestJobs()
{
    if (m_jobs.empty()) {
        for (size_t c = 0; c < m_finished.size(); ++c) {
            Finished& cls = m_finished[c];
            if (cls.bDigest || cls.iBatch >= 0 || cls.pRunning)
                continue;
            CDigestJob job;
            job.pOwner = this;
            job.bSha256 = recordsDigests();
            for (int i : std::as_const(cls.members))
                job.members.append(m_members[i]);
            cls.iJob = int(m_jobs.size());
            m_jobs.push_back(std::move(job));
        }
    }
    return m_jobs;
}

bool CFileHash::waitsForChain() const
{
    return std::any_of(m_finished.begin(), m_finished.end(),
                       [](const Finished& cls) { return bool(cls.pRunning); });
}

QList<QList<CFileInfo*>> CFileHash::classes() const
{
    QList<QList<CFileInfo*>> listClasses;
    for (const Finished& cls : m_finished) {
        QList<CFileInfo*> listFiles;
        for (int i : cls.members)
            listFiles.append(m_members[i]);
        listClasses.append(listFiles);
    }
    return listClasses;
}

bool CFileHash::waitsForBatch() const
{
    return std::any_of(m_finished.begin(), m_finished.end(),
                       [](const Finished& cls) { return cls.iBatch >= 0 && !cls.bDigest; });
}

void CFileHash::conclude()
{
    std::vector<QString> digests(static_cast<size_t>(m_members.size()));
    QHash<QString, int> hashDigestClasses; // the classes of each MD5 so far, where there are two
    for (Finished& cls : m_finished) {
        Members listUnreadable;
        if (cls.pRunning) {
            // A chain that lost its bytes (a file cut short) leaves the digest to another read.
            cls.bDigest = cls.pRunning->result(
                cls.digest, [this] { return m_pProgress && m_pProgress->stopRequested(); });
            cls.pRunning.reset();
        }
        const bool bJob = cls.iJob >= 0 && m_jobs[static_cast<size_t>(cls.iJob)].bDone;
        if (!(bJob ? takeJob(cls, listUnreadable) : hashClass(cls, listUnreadable)))
            continue;
        const QString strDigest = cls.digest.md5Text();
        // Classes are apart because their bytes differ: one that shares its MD5 with another
        // gets a number of its own (and the rare 256th of one MD5 is left out).
        const int iDigestClass = m_finished.size() > 1 ? hashDigestClasses[strDigest]++ : 0;
        if (iDigestClass > 255)
            continue;
        for (int i : std::as_const(cls.members)) {
            if (std::find(listUnreadable.begin(), listUnreadable.end(), i) != listUnreadable.end())
                continue;
            digests[static_cast<size_t>(i)] = strDigest;
            m_members[i]->iDigestClass = quint8(iDigestClass);
            m_members[i]->iReadAt = cls.bCached ? 0 : m_iReadAt;
            if (m_pStore && !cls.bCached) {
                m_known[static_cast<size_t>(i)].bWhole = true;
                m_known[static_cast<size_t>(i)].whole = cls.digest;
                m_state[static_cast<size_t>(i)] |= kWholeNew;
            }
        }
    }
    m_finished.clear();
    m_jobs.clear();

    std::sort(m_unreadable.begin(), m_unreadable.end());
    for (int i : m_unreadable)
        m_listUnreadable.append(m_members[i]);
    if (m_pStore)
        recordInCache();
    m_unreadable.clear();
    for (int i = 0; i < m_members.size(); ++i) {
        if (digests[static_cast<size_t>(i)].isEmpty())
            continue;
        m_members[i]->strFullMD5 = digests[static_cast<size_t>(i)];
        m_listSame.append(m_members[i]);
    }
    m_members.clear();
}

bool CFileHash::settleFromCache(const Members& run, std::vector<Pending>& stack,
                                std::vector<Finished>& finished)
{
    if (!m_pCache)
        return false;
    for (int i : run) {
        if (!m_pCache->find(*m_members[i], m_known[static_cast<size_t>(i)]))
            return false;
        m_state[static_cast<size_t>(i)] |= kHit;
    }
    // Different first blocks: different files. Only where every member of a part agrees in
    // both whole digests is the part taken as equal unread; any other part is read.
    auto known = [this](int i) -> const CCachedFile& { return m_known[static_cast<size_t>(i)]; };
    Members byFirst = run;
    std::stable_sort(byFirst.begin(), byFirst.end(),
                     [&](int a, int b) { return known(a).iFirstBlock < known(b).iFirstBlock; });
    forEachRun(
        byFirst, [&](int a, int b) { return known(a).iFirstBlock == known(b).iFirstBlock; },
        [&](int i, int j) {
            Members part(byFirst.begin() + i, byFirst.begin() + j);
            const bool bWhole = std::all_of(part.begin(), part.end(), [&](int m) { return known(m).bWhole; });
            if (!bWhole) {
                Pending cls;
                cls.members = std::move(part);
                cls.readers.resize(cls.members.size());
                stack.push_back(std::move(cls));
                return;
            }
            std::stable_sort(part.begin(), part.end(),
                             [&](int a, int b) { return known(a).whole < known(b).whole; });
            forEachRun(
                part, [&](int a, int b) { return known(a).whole == known(b).whole; },
                [&](int x, int y) {
                    Finished done;
                    done.members.assign(part.begin() + x, part.begin() + y);
                    done.bDigest = done.bCached = true;
                    done.digest = known(part[size_t(x)]).whole;
                    finished.push_back(std::move(done));
                });
        });
    return true;
}

void CFileHash::noteFirstBlock(int iMember, const char* pBlock, qint64 iCount)
{
    // Only a whole first block: a file that read shorter than its recorded size is not one
    // to remember.
    const qint64 iFirst = qMin(m_members[iMember]->iFileSize, kBlockSize);
    if (!m_pCache || iCount < iFirst)
        return;
    m_known[static_cast<size_t>(iMember)].iFirstBlock = fingerprint(pBlock, iFirst);
    m_state[static_cast<size_t>(iMember)] |= kFirstRead;
}

bool CFileHash::recordsDigests() const
{
    // The SHA-256 is for the cache alone: not computed once the cache was given up.
    return m_pStore && m_pStore->usable();
}

void CFileHash::recordInCache()
{
    // m_unreadable is sorted here.
    for (int i = 0; i < m_members.size(); ++i) {
        const char iState = m_state[static_cast<size_t>(i)];
        if (!(iState & kFirstRead) || ((iState & kHit) && !(iState & kWholeNew)) ||
            std::binary_search(m_unreadable.begin(), m_unreadable.end(), i))
            continue;
        m_pStore->record(*m_members[i], m_known[static_cast<size_t>(i)]);
    }
}

void CFileHash::markUnreadable(int iMember)
{
    std::lock_guard<std::mutex> lock(m_mutexUnreadable); // crowds settle on several threads
    if (std::find(m_unreadable.begin(), m_unreadable.end(), iMember) == m_unreadable.end())
        m_unreadable.push_back(iMember);
}

qint64 CFileHash::blockFor(const Pending& cls) const
{
    // One byte more than the recorded rest: a short read then tells the end without another pass.
    const qint64 iRest = m_members[cls.members.front()]->iFileSize - cls.iOffset;
    return (iRest >= 0 && iRest < kBlockSize) ? iRest + 1 : kBlockSize;
}

void CFileHash::compareClass(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished)
{
    if (int(cls.members.size()) > m_iMaxOpen) {
        if (cls.bVerify)
            verifyCrowd(cls, stack, finished);
        else
            splitCrowd(cls, stack, finished);
        return;
    }

    const int n = int(cls.members.size());
    const qint64 iBlock = blockFor(cls);
    char* pArena = scratch(static_cast<size_t>(n) * static_cast<size_t>(iBlock));
    auto bytesOf = [&](int k) { return pArena + static_cast<size_t>(k) * iBlock; };
    std::vector<qint64> counts(n, -1);
    for (int k = 0; k < n; ++k) {
        std::unique_ptr<CFileReader>& reader = cls.readers[k];
        if (!reader) {
            reader = std::make_unique<CFileReader>();
            if (!reader->open(*m_members[cls.members[k]], m_pFolders)) {
                reader.reset();
                markUnreadable(cls.members[k]);
                continue; // count stays negative: the file drops out
            }
        }
        counts[k] = reader->read(bytesOf(k), iBlock, cls.iOffset);
        counted(counts[k]);
        if (counts[k] < 0) {
            reader.reset();
            markUnreadable(cls.members[k]);
        } else if (cls.iOffset == 0) {
            noteFirstBlock(cls.members[k], bytesOf(k), counts[k]);
        }
    }

    // Order the members by what they read; equal neighbours form the next classes. The byte
    // comparison stops at the first difference, which in a small class is soon.
    std::vector<int> order;
    for (int k = 0; k < n; ++k) {
        if (counts[k] >= 0)
            order.push_back(k);
    }
    auto less = [&](int a, int b) {
        if (counts[a] != counts[b])
            return counts[a] < counts[b];
        return std::memcmp(bytesOf(a), bytesOf(b), static_cast<size_t>(counts[a])) < 0;
    };
    auto same = [&](int a, int b) {
        return counts[a] == counts[b] &&
               std::memcmp(bytesOf(a), bytesOf(b), static_cast<size_t>(counts[a])) == 0;
    };
    std::stable_sort(order.begin(), order.end(), less);

    forEachRun(order, same, [&](int i, int j) {
        Pending next;
        for (int x = i; x < j; ++x) {
            next.members.push_back(cls.members[order[x]]);
            next.readers.push_back(std::move(cls.readers[order[x]]));
        }
        // The running digest goes on with the first class that goes on; one that split off
        // after it is digested later, by another read.
        if (cls.pRunning) {
            next.pRunning = std::move(cls.pRunning);
            next.pRunning->add(*m_members[next.members.front()], *next.readers.front(), bytesOf(order[i]),
                               cls.iOffset, counts[order[i]]);
        }
        goOn(std::move(next), cls.iOffset, counts[order[i]], iBlock, bytesOf(order[i]), stack, finished);
    });
    // Whatever is still in cls.readers belongs to dropped files and closes here.
}

void CFileHash::splitCrowd(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished)
{
    // Too many files to keep open or to hold a block of each: read one file at a time
    // (on several threads) and keep only its count and fingerprint. Files whose count and
    // fingerprint agree are compared byte for byte at the same offset afterwards.
    const int n = int(cls.members.size());
    const qint64 iBlock = blockFor(cls);
    std::vector<qint64> counts(n, -1);
    std::vector<quint64> prints(n, 0);
    const qint64 iExpected = qMin(iBlock, m_members[cls.members.front()]->iFileSize - cls.iOffset);
    auto readRange = [&](int kBegin, int kEnd) {
        char* pBuffer = scratch(static_cast<size_t>(iBlock));
        CFileReader reader;
        for (int k = kBegin; k < kEnd; ++k) {
            // Every member that keeps a partner here is opened again, checked, before it is
            // compared byte for byte; one swapped since the walk then drops out as unreadable.
            if (!reader.open(*m_members[cls.members[k]], m_pFolders, CFileReader::Check::Later))
                continue;
            counts[k] = reader.read(pBuffer, iBlock, cls.iOffset);
            reader.close();
            counted(counts[k]);
            // A length other than the recorded one: not the file the walk saw.
            if (counts[k] != iExpected)
                counts[k] = -1;
            else
                prints[k] = fingerprint(pBuffer, counts[k]);
            if (counts[k] >= 0 && cls.iOffset == 0)
                noteFirstBlock(cls.members[k], pBuffer, counts[k]);
        }
    };
    const int iReaders = qBound(1, n / kMinParallelClass, m_iReadThreads);
    if (iReaders > 1) {
        CTaskGroup readers(*m_pPool);
        for (int t = 1; t < iReaders; ++t)
            readers.run(
                [&readRange, n, t, iReaders] { readRange(n * t / iReaders, n * (t + 1) / iReaders); });
        readRange(0, n / iReaders);
        readers.wait();
    } else {
        readRange(0, n);
    }
    for (int k = 0; k < n; ++k) {
        if (counts[k] < 0)
            markUnreadable(cls.members[k]);
    }

    std::vector<int> order;
    for (int k = 0; k < n; ++k) {
        if (counts[k] >= 0)
            order.push_back(k);
    }
    auto key = [&](int k) { return std::make_pair(counts[k], prints[k]); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    // Classes small enough for each reading thread to keep its files open are settled on
    // those threads at once; larger ones go on the stack. Nothing else has files open while
    // a crowd is split, so the threads together stay within the limit.
    const int iShare = m_iMaxOpen / iReaders;
    std::vector<Pending> small;
    int iSmallMembers = 0;
    forEachRun(
        order, [&](int a, int b) { return key(a) == key(b); },
        [&](int i, int j) {
            Pending next;
            next.iOffset = cls.iOffset;
            next.bVerify = true;
            for (int x = i; x < j; ++x)
                next.members.push_back(cls.members[order[x]]);
            next.readers.resize(next.members.size());
            if (iReaders > 1 && int(next.members.size()) <= iShare) {
                iSmallMembers += int(next.members.size());
                small.push_back(std::move(next));
            } else {
                stack.push_back(std::move(next));
            }
        });
    if (small.empty())
        return;
    std::atomic<size_t> nextClass(0);
    std::vector<std::vector<Finished>> settled(static_cast<size_t>(iReaders));
    auto settle = [&](int t) {
        std::vector<Pending> local; // the descendants of a small class are no larger
        for (size_t i = nextClass++; i < small.size(); i = nextClass++) {
            local.push_back(std::move(small[i]));
            while (!local.empty()) {
                Pending part = std::move(local.back());
                local.pop_back();
                compareClass(part, local, settled[static_cast<size_t>(t)]);
            }
        }
    };
    const int iSettlers = qBound(1, iSmallMembers / kMinParallelClass, iReaders);
    CTaskGroup settlers(*m_pPool);
    for (int t = 1; t < iSettlers; ++t)
        settlers.run([&settle, t] { settle(t); });
    settle(0);
    settlers.wait();
    for (std::vector<Finished>& part : settled)
        finished.insert(finished.end(), std::make_move_iterator(part.begin()),
                        std::make_move_iterator(part.end()));
}

void CFileHash::verifyCrowd(Pending& cls, std::vector<Pending>& stack, std::vector<Finished>& finished)
{
    // A crowd whose blocks have one fingerprint: compare each block with the first member's.
    // Those equal to it go on together; any others are split again at this offset.
    const qint64 iBlock = blockFor(cls);
    std::unique_ptr<char[]> pReference(new char[static_cast<size_t>(iBlock)]);
    char* pBuffer = scratch(static_cast<size_t>(iBlock));
    CFileReader reader;
    qint64 iCount = -1;
    int iFirst = 0;
    for (; iFirst < int(cls.members.size()) && iCount < 0; ++iFirst) {
        if (reader.open(*m_members[cls.members[iFirst]], m_pFolders))
            iCount = reader.read(pReference.get(), iBlock, cls.iOffset);
        reader.close();
        counted(iCount);
        if (iCount < 0)
            markUnreadable(cls.members[iFirst]);
    }
    if (iCount < 0)
        return;

    Pending same;
    Pending others;
    same.members.push_back(cls.members[iFirst - 1]);
    for (int k = iFirst; k < int(cls.members.size()); ++k) {
        const qint64 iRead = reader.open(*m_members[cls.members[k]], m_pFolders)
                                 ? reader.read(pBuffer, iBlock, cls.iOffset)
                                 : -1;
        reader.close();
        counted(iRead);
        if (iRead < 0)
            markUnreadable(cls.members[k]);
        if (iRead == iCount && std::memcmp(pBuffer, pReference.get(), static_cast<size_t>(iCount)) == 0)
            same.members.push_back(cls.members[k]);
        else if (iRead >= 0)
            others.members.push_back(cls.members[k]);
    }
    if (others.members.size() > 1) {
        others.iOffset = cls.iOffset;
        others.readers.resize(others.members.size());
        stack.push_back(std::move(others));
    }
    if (same.members.size() < 2)
        return;
    same.readers.resize(same.members.size());
    goOn(std::move(same), cls.iOffset, iCount, iBlock, pReference.get(), stack, finished);
}

void CFileHash::goOn(Pending&& next, qint64 iOffset, qint64 iCount, qint64 iBlock, const char* pBlock,
                     std::vector<Pending>& stack, std::vector<Finished>& finished)
{
    if (iCount < iBlock) {
        // All at their end: identical files. When this block held them whole, hash it now.
        Finished done;
        done.members = std::move(next.members);
        if (next.pRunning) {
            // Still running: conclude() takes it.
            done.pRunning = std::move(next.pRunning);
        } else if (iOffset == 0) {
            // Computed with others' when the thread keeps a batch, else now.
            CDigestBatch* pBatch = CDigestBatch::current();
            done.iBatch = pBatch ? pBatch->add(pBlock, iCount, recordsDigests()) : -1;
            if (done.iBatch < 0) {
                done.digest = CContentDigest::of(pBlock, iCount, recordsDigests());
                done.bDigest = true;
            }
        }
        finished.push_back(std::move(done));
        return;
    }
    next.iOffset = iOffset + iCount;
    stack.push_back(std::move(next));
}

bool CFileHash::takeJob(Finished& cls, Members& listUnreadable)
{
    // The job tried the members in order: those before the one it read whole failed.
    const CDigestJob& job = m_jobs[static_cast<size_t>(cls.iJob)];
    for (int k = 0; k < job.iFailed; ++k) {
        listUnreadable.push_back(cls.members[k]);
        markUnreadable(cls.members[k]);
    }
    if (!job.bDigest)
        return false;
    cls.digest = job.digest;
    cls.bDigest = true;
    return int(cls.members.size()) - int(listUnreadable.size()) >= 2;
}

bool CFileHash::hashClass(Finished& cls, Members& listUnreadable)
{
    if (cls.bDigest)
        return true;
    char* pBuffer = scratch(kHashBlockSize);
    for (int i : std::as_const(cls.members)) {
        if (int(cls.members.size()) - int(listUnreadable.size()) < 2)
            return false;
        CFileReader reader;
        CContentDigest hash(recordsDigests());
        qint64 iOffset = 0;
        qint64 iRead = -1;
        if (reader.open(*m_members[i], m_pFolders)) {
            while ((iRead = reader.read(pBuffer, kHashBlockSize, iOffset)) > 0) {
                hash.add(pBuffer, iRead);
                iOffset += iRead;
                counted(iRead);
            }
        }
        // A file whose length is no longer the recorded one changed since it was compared.
        if (iRead < 0 || iOffset != m_members[i]->iFileSize) {
            listUnreadable.push_back(i);
            markUnreadable(i);
            continue;
        }
        cls.digest = hash.result();
        cls.bDigest = true;
        return int(cls.members.size()) - int(listUnreadable.size()) >= 2;
    }
    return false;
}
