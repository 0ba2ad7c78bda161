#include "actions/CGate.h"

#include "base/CPath.h"
#include "base/CThreadScratch.h"
#include "record/CFileInfo.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
// Folders kept open at once; beyond that they are opened (and proven) again.
constexpr int kOpenFolders = 256;
// Bytes compared at a time.
constexpr qint64 kCompareBlock = qint64(256) << 10;

// The same file with the same size and times as described (the walk's or a fresh stat).
CFileOpResult matches(const CFileStat& now, const CFileStat& expected)
{
    if (!now.bExists)
        return CFileOpResult::fromErrno(now.iError);
    if (!now.bRegular || now.id != expected.id)
        return CFileOpResult(CFileOpResult::Replaced);
    if (now.iSize != expected.iSize || now.lastWrite != expected.lastWrite ||
        now.statusChange != expected.statusChange)
        return CFileOpResult(CFileOpResult::Changed);
    return CFileOpResult();
}

#if defined(Q_OS_UNIX)
// Reads up to iCount bytes at iOffset, short only at the end of the file; -1 with errno.
qint64 readAt(int iFd, char* pData, qint64 iCount, qint64 iOffset)
{
    qint64 iDone = 0;
    while (iDone < iCount) {
        const ssize_t iRead = ::pread(iFd, pData + iDone, size_t(iCount - iDone), off_t(iOffset + iDone));
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (iRead == 0)
            break;
        iDone += iRead;
    }
    return iDone;
}
#endif
} // namespace

void CGate::Hold::release()
{
#if defined(Q_OS_UNIX)
    if (m_iFd >= 0)
        ::close(m_iFd); // the lock goes with the last descriptor of its open file
#endif
    m_iFd = -1;
}

CGate::CGate(const Settings& settings)
    : m_settings(settings), m_setProtected(settings.protectedFolders.identities())
{
}

CFileOpResult CGate::check(const CFileInfo& record, const CFileStat& now)
{
    if (!now.bExists)
        return CFileOpResult::fromErrno(now.iError);
    if (!now.isRecordedFile(record))
        return CFileOpResult(CFileOpResult::Replaced);
    // The status-change time catches an edit whose modification time was put back.
    if (now.iSize != record.iFileSize || now.lastWrite != record.lastWrite ||
        (record.id.isKnown() && now.statusChange != record.statusChange))
        return CFileOpResult(CFileOpResult::Changed);
    return CFileOpResult();
}

std::shared_ptr<const CFolderHandle> CGate::folder(const QString& strPath, const CFileId& expected,
                                                   CFileOpResult& result)
{
    // A folder proven once stays the one proven: its descriptor follows it, not its path.
    const auto it = m_hashFolders.constFind(strPath);
    if (it != m_hashFolders.constEnd())
        return *it;
    auto pFolder = std::make_shared<CFolderHandle>();
    const int iError = pFolder->open(strPath);
    if (iError != 0) {
        result = iError == ENOTDIR || iError == ELOOP ? CFileOpResult(CFileOpResult::FolderMoved)
                                                      : CFileOpResult::fromErrno(iError);
        return nullptr;
    }
    if (expected.isKnown() && pFolder->stat().id != expected) {
        result = CFileOpResult(CFileOpResult::FolderMoved);
        return nullptr;
    }
    if (m_hashFolders.size() >= kOpenFolders)
        m_hashFolders.clear();
    m_hashFolders.insert(strPath, pFolder);
    return pFolder;
}

CFileOpResult CGate::locate(const CFileInfo& record, Located& located)
{
    CFileOpResult result;
    located.pFolder = folder(record.strFilePath, record.folderId, result);
    if (!located.pFolder)
        return result;
    located.name = CPath::native(record.strFileName);
    located.entry = located.pFolder->statAt(located.name, false);
    if (!located.entry.bExists)
        return CFileOpResult::fromErrno(located.entry.iError);
    // A name reached through a link must still be a link; any other must not have become one.
    if (record.bLink != located.entry.bLink)
        return CFileOpResult(CFileOpResult::Replaced);
    located.file = record.bLink ? located.pFolder->statAt(located.name, true) : located.entry;
    return checkNow(record, located.file);
}

CFileOpResult CGate::checkNow(const CFileInfo& record, CFileStat now) const
{
    const auto itOwn = m_hashOwnChange.constFind(record.id);
    if (itOwn != m_hashOwnChange.constEnd() && now.statusChange == *itOwn)
        now.statusChange = record.statusChange; // our own step changed it, nothing else
    return check(record, now);
}

CFileOpResult CGate::openHeld(const CFileInfo& record, Located& located, bool bExclusive,
                              const CFileId& ownId, Hold& held)
{
    held.release();
    CFileOpResult result;
    located.pFolder = folder(record.strFilePath, record.folderId, result);
    if (!located.pFolder)
        return result;
    located.name = CPath::native(record.strFileName);
#if defined(Q_OS_UNIX)
    // One open through the proven folder, never through a link (a link that took the name is
    // no longer the file); locked, then proven through the descriptor.
    const int iFd = ::openat(located.pFolder->fd(), located.name.constData(),
                             O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (iFd < 0)
        return errno == ELOOP ? CFileOpResult(CFileOpResult::Replaced) : CFileOpResult::fromErrno(errno);
    held.m_iFd = iFd;
    const int iLockError = ::flock(iFd, (bExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
    located.entry = located.file = CFileStat::ofOpenFile(iFd);
    if (!located.file.bExists) {
        held.release();
        return CFileOpResult::fromErrno(located.file.iError);
    }
    if (iLockError == EWOULDBLOCK && located.file.id == ownId) {
        // Another name of the file this step holds already: it needs no second lock.
        held.release();
    } else if (iLockError != 0 && iLockError != ENOLCK && iLockError != EOPNOTSUPP && iLockError != EINVAL) {
        held.release();
        return iLockError == EWOULDBLOCK ? CFileOpResult(CFileOpResult::Busy)
                                         : CFileOpResult::fromErrno(iLockError);
    }
    return stillNamed(checkNow(record, located.file), *located.pFolder, located.name, false, bExclusive,
                      located.file, held);
#else
    Q_UNUSED(bExclusive);
    Q_UNUSED(ownId);
    return locate(record, located);
#endif
}

bool CGate::isProtected(const CFolderHandle& start)
{
    if (m_setProtected.isEmpty())
        return false;
    // Up from the folder through "..", each folder known by its identity: a protected folder
    // reached through a link or a bind mount is the same folder.
    QList<CFileId> listChain;
    bool bProtected = false;
    CFileId id = start.stat().id;
    std::unique_ptr<CFolderHandle> pCurrent;
    for (int iDepth = 0; iDepth < 4096; ++iDepth) {
        const auto it = m_hashProtectedFolders.constFind(id);
        if (it != m_hashProtectedFolders.constEnd()) {
            bProtected = *it;
            break;
        }
        listChain.append(id);
        if (m_setProtected.contains(id)) {
            bProtected = true;
            break;
        }
        auto pParent = std::make_unique<CFolderHandle>();
        if (pParent->openParentOf(pCurrent ? *pCurrent : start) != 0)
            break; // a folder we cannot leave upwards: what is above it is not ours to see
        const CFileId parentId = pParent->stat().id;
        if (parentId == id || !parentId.isKnown())
            break; // the root
        id = parentId;
        pCurrent = std::move(pParent);
    }
    // Every folder met lies below the answer found (or is it).
    for (const CFileId& met : std::as_const(listChain))
        m_hashProtectedFolders.insert(met, bProtected);
    return bProtected;
}

CFileOpResult CGate::stillNamed(CFileOpResult result, const CFolderHandle& folder, const QByteArray& name,
                                bool bFollow, bool bName, const CFileStat& now, Hold& held)
{
    // Held now: it must still have a name (another process may have removed it before letting
    // go of its lock), and (bName) the name must still lead to it.
    if (result.isDone() && now.iLinks < 1)
        result = CFileOpResult(CFileOpResult::Missing);
    if (result.isDone() && bName && folder.statAt(name, bFollow).id != now.id)
        result = CFileOpResult(CFileOpResult::Replaced);
    if (!result.isDone())
        held.release();
    return result;
}

CFileOpResult CGate::hold(const CFolderHandle& folder, const QByteArray& name, bool bFollow,
                          const CFileStat& expected, bool bExclusive, Hold& hold)
{
    hold.release();
#if defined(Q_OS_UNIX)
    const int iFd = ::openat(folder.fd(), name.constData(),
                             O_RDONLY | O_CLOEXEC | O_NONBLOCK | (bFollow ? 0 : O_NOFOLLOW));
    if (iFd < 0)
        return errno == ELOOP ? CFileOpResult(CFileOpResult::Replaced) : CFileOpResult::fromErrno(errno);
    hold.m_iFd = iFd;
    // Locked first, then proven through the descriptor: what is proven stays held.
    if (::flock(iFd, (bExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int iError = errno;
        // A file system without locks cannot keep two copies apart; the other checks still hold.
        if (iError != ENOLCK && iError != EOPNOTSUPP && iError != EINVAL) {
            hold.release();
            return iError == EWOULDBLOCK ? CFileOpResult(CFileOpResult::Busy)
                                         : CFileOpResult::fromErrno(iError);
        }
    }
    // Held now: the name must still lead to it, and it must still have a name (another
    // process may have removed it before letting go of its lock).
    const CFileStat now = CFileStat::ofOpenFile(iFd);
    return stillNamed(matches(now, expected), folder, name, bFollow, true, now, hold);
#else
    Q_UNUSED(folder);
    Q_UNUSED(name);
    Q_UNUSED(bFollow);
    Q_UNUSED(expected);
    Q_UNUSED(bExclusive);
    return CFileOpResult();
#endif
}

CFileOpResult CGate::sameBytes(const Hold& a, const Hold& b, qint64 iSize)
{
#if defined(Q_OS_UNIX)
    if (!a.isOpen() || !b.isOpen())
        return CFileOpResult(CFileOpResult::Error);
    const qint64 iBlock = qBound<qint64>(1, iSize, kCompareBlock);
    if (iSize > iBlock) {
        ::posix_fadvise(a.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(b.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Kept for the thread's next comparison: a delete of many small files compares each.
    char* pA = CThreadScratch::get(CThreadScratch::CompareA, static_cast<size_t>(iBlock));
    char* pB = CThreadScratch::get(CThreadScratch::CompareB, static_cast<size_t>(iBlock));
    for (qint64 iOffset = 0; iOffset < iSize; iOffset += iBlock) {
        const qint64 iWant = qMin(iBlock, iSize - iOffset);
        const qint64 iReadA = readAt(a.fd(), pA, iWant, iOffset);
        if (iReadA < 0)
            return CFileOpResult::fromErrno(errno);
        const qint64 iReadB = readAt(b.fd(), pB, iWant, iOffset);
        if (iReadB < 0)
            return CFileOpResult::fromErrno(errno);
        if (iReadA != iWant || iReadB != iWant)
            return CFileOpResult(CFileOpResult::Changed); // shorter than it was checked at
        if (std::memcmp(pA, pB, size_t(iWant)) != 0)
            return CFileOpResult(CFileOpResult::Differs);
    }
    // The sizes were proven through these descriptors when they were held.
    return CFileOpResult();
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(iSize);
    return CFileOpResult(CFileOpResult::Error);
#endif
}

bool CGate::isSettled(const CFileInfo& record) const
{
    // Read in this run, and last written (or its status changed) longer than the writeback
    // window before: a write through a shared mapping since would have moved its times.
    if (record.iReadAt == 0)
        return false;
    const qint64 iLatest = qMax(record.lastWrite.iSecs, record.statusChange.iSecs);
    return iLatest + m_settings.iWritebackSecs < qint64(record.iReadAt);
}

bool CGate::needsBytes(CFileAction::Kind kind, const CFileInfo& record, const CFileInfo& kept) const
{
    if (record.bLink)
        return false; // the link goes, not the data
    if (kind == CFileAction::HardLink)
        return true;
    if (m_settings.bAlike)
        return false; // what a removal rests on is another picture, alike
    if (kind != CFileAction::Delete)
        return false;
    return m_settings.bCompareBytes || !isSettled(record) || !isSettled(kept);
}

CFileOpResult CGate::proveFile(const CFileInfo& record, bool bHold, Proof& proof)
{
    // A name that is a link is not held: its removal removes the link only.
    const CFileOpResult proven = bHold && !record.bLink
                                     ? openHeld(record, proof.file, true, CFileId(), proof.fileHold)
                                     : locate(record, proof.file);
    if (!proven.isDone())
        return proven;
    if (isProtected(*proof.file.pFolder)) {
        proof.fileHold.release();
        return CFileOpResult(CFileOpResult::Protected);
    }
    return CFileOpResult();
}

CFileOpResult CGate::proveCandidate(const CFileInfo& record, const CFileInfo& other, CFileAction::Kind kind,
                                    Proof& proof)
{
    if (proof.kept.file.id == proof.file.file.id)
        return CFileOpResult(); // one file: nothing to lock twice or to compare
    // A copy reached through a link is held through it; any other is held already.
    if (other.bLink) {
        const CFileOpResult held =
            hold(*proof.kept.pFolder, proof.kept.name, true, proof.kept.file, false, proof.keptHold);
        if (!held.isDone())
            return held;
    }
    if (!needsBytes(kind, record, other))
        return CFileOpResult();
    // The bytes of the file acted on, through a descriptor of its own when it was not held
    // (a step that only shares data holds it already).
    if (proof.fileHold.isOpen())
        return sameBytes(proof.fileHold, proof.keptHold, proof.file.file.iSize);
    Hold fileHold;
    const CFileOpResult fileHeld =
        hold(*proof.file.pFolder, proof.file.name, false, proof.file.file, false, fileHold);
    return fileHeld.isDone() ? sameBytes(fileHold, proof.keptHold, proof.file.file.iSize) : fileHeld;
}

CFileOpResult CGate::proveKept(const CFileInfo& record, CFileAction::Kind kind,
                               const QList<const CFileInfo*>& listCandidates, Purpose purpose, Proof& proof)
{
    bool bDiffers = false;
    bool bBusy = false;
    bool bOtherDevice = false;
    for (const CFileInfo* pOther : listCandidates) {
        if (pOther == &record)
            continue;
        proof.keptHold.release();
        proof.pKept = nullptr;
        // Held (shared) as it is found, unless it is reached through a link.
        const CFileOpResult found =
            pOther->bLink ? locate(*pOther, proof.kept)
                          : openHeld(*pOther, proof.kept, false, proof.file.file.id, proof.keptHold);
        if (!found.isDone()) {
            bBusy = bBusy || found.reason == CFileOpResult::Busy;
            continue;
        }
        if (purpose == Purpose::Keep && proof.kept.file.id == proof.file.file.id) {
            // The same file. The same entry (one folder, proven by the walk's id, one name) is no
            // copy. Otherwise removing a link to it keeps it, and removing a name of it keeps it
            // only under another real name: a hard link, not a name mounted over nor a link to it.
            if (pOther->folderId == record.folderId && pOther->strFileName == record.strFileName)
                continue;
            if (!(record.bLink || (!pOther->bLink && proof.kept.file.iLinks >= 2)))
                continue;
        }
        if (purpose == Purpose::Share && proof.kept.file.id.iDevice != proof.file.file.id.iDevice) {
            bOtherDevice = true;
            continue;
        }
        const CFileOpResult proven = proveCandidate(record, *pOther, kind, proof);
        if (proven.isDone()) {
            proof.pKept = pOther;
            return proven;
        }
        bDiffers = bDiffers || proven.reason == CFileOpResult::Differs;
        bBusy = bBusy || proven.reason == CFileOpResult::Busy;
    }
    proof.keptHold.release();
    proof.pKept = nullptr;
    if (bBusy)
        return CFileOpResult(CFileOpResult::Busy);
    if (bDiffers)
        return CFileOpResult(CFileOpResult::Differs);
    if (bOtherDevice)
        return CFileOpResult(CFileOpResult::OtherDevice);
    return CFileOpResult(CFileOpResult::LastCopy);
}

int CGate::removeEmptiedFolder(const QString& strPath, const CFileId& expected)
{
    CFileOpResult result;
    const std::shared_ptr<const CFolderHandle> pFolder = folder(strPath, expected, result);
    if (!pFolder)
        return ESTALE;
    if (isProtected(*pFolder))
        return EPERM;
    CFolderHandle parent;
    if (const int iError = parent.openParentOf(*pFolder))
        return iError;
    const CFileId id = pFolder->stat().id;
    const int iError = parent.removeFolderAt(CPath::native(QFileInfo(strPath).fileName()), id);
    if (iError == 0)
        m_hashFolders.remove(strPath);
    return iError;
}
