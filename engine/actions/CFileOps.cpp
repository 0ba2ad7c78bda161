#include "actions/CFileOps.h"

#include "base/CPath.h"
#include "record/CFileStat.h"
#include "record/CFolderHandle.h"
#include "record/CScratchFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
bool nameTaken(const CFolderHandle& folder, const QByteArray& name)
{
    return folder.statAt(name, false).bExists;
}

bool sameFile(const CFileStat& a, const CFileStat& b)
{
    return a.bExists && b.bExists && a.id == b.id;
}

// The same file, not written since it was checked: a write changes its size or times.
bool sameUnchanged(const CFileStat& now, const CFileStat& checked)
{
    return sameFile(now, checked) && now.iSize == checked.iSize && now.lastWrite == checked.lastWrite &&
           now.statusChange == checked.statusChange;
}

#if defined(Q_OS_UNIX)
bool writeAll(int iFd, const char* pData, ssize_t iSize)
{
    while (iSize > 0) {
        const ssize_t iWritten = ::write(iFd, pData, static_cast<size_t>(iSize));
        if (iWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pData += iWritten;
        iSize -= iWritten;
    }
    return true;
}

int copyContent(int iIn, int iOut, const CFileOps::Progress& progress)
{
    static constexpr ssize_t kBlock = 1 << 20;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 iCopied = 0;
    for (;;) {
        const ssize_t iRead = ::read(iIn, buffer.data(), kBlock);
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (iRead == 0)
            return 0;
        if (!writeAll(iOut, buffer.constData(), iRead))
            return errno;
        iCopied += iRead;
        if (progress)
            progress(iCopied);
    }
}

// Copies the content, owner, mode and times of the checked source into a scratch file in the
// target folder, then gives it the target's name. bDurable waits for the disk before naming it
// (a move removes the source next). Returns 0 or an errno; nothing is left at the target on
// failure.
int copyInto(const CFolderHandle& from, const QByteArray& name, const CFileStat& checked, bool bFollowLink,
             const CFolderHandle& to, const QByteArray& targetName, bool bDurable,
             const CFileOps::Progress& progress)
{
    const int iIn = ::openat(from.fd(), name.constData(),
                             O_RDONLY | O_CLOEXEC | O_NONBLOCK | (bFollowLink ? 0 : O_NOFOLLOW));
    if (iIn < 0)
        return errno == ELOOP ? EINVAL : errno;
    const CFileStat in = CFileStat::ofOpenFile(iIn);
    // Only the regular file that was checked is copied.
    if (!in.bRegular || !sameFile(in, checked)) {
        ::close(iIn);
        return in.bExists ? EINVAL : in.iError;
    }
    CScratchFile scratch;
    int iError = scratch.create(to, CScratchFile::kCopyPrefix);
    if (iError != 0) {
        ::close(iIn);
        return iError;
    }
    const int iOut = scratch.fd();
    iError = copyContent(iIn, iOut, progress);
    // The owner first: changing it clears the set-user-ID bits that the mode then sets. Only
    // a process allowed to give files away can; any other keeps the copy as its own.
    if (iError == 0 && ::fchown(iOut, in.iOwner, in.iGroup) != 0 && errno != EPERM && errno != EINVAL)
        iError = errno;
    if (iError == 0 && ::fchmod(iOut, mode_t(in.iMode)) != 0)
        iError = errno;
    const struct timespec times[2] = {{time_t(in.lastAccess.iSecs), in.lastAccess.iNsecs},
                                      {time_t(in.lastWrite.iSecs), in.lastWrite.iNsecs}};
    if (iError == 0 && ::futimens(iOut, times) != 0)
        iError = errno;
    if (iError == 0 && bDurable && ::fsync(iOut) != 0)
        iError = errno;
    const int iCloseError = scratch.closeFile(); // a full disk may show only here
    if (iError == 0)
        iError = iCloseError;
    ::close(iIn);
    if (iError == 0)
        iError = CFileOps::renameNoReplaceAt(to, scratch.name(), to, targetName);
    if (iError == 0)
        scratch.keep();
    return iError;
}
#endif

QString fileName(const QString& strPath)
{
    return QFileInfo(strPath).fileName();
}

QString folderOf(const QString& strPath)
{
    return QFileInfo(strPath).path();
}
} // namespace

int CFileOps::renameNoReplaceAt(const CFolderHandle& from, const QByteArray& name, const CFolderHandle& to,
                                const QByteArray& targetName)
{
#if defined(Q_OS_UNIX)
#if defined(RENAME_NOREPLACE)
    if (::renameat2(from.fd(), name.constData(), to.fd(), targetName.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A second name, then the first one dropped: link() never replaces anything.
    if (::linkat(from.fd(), name.constData(), to.fd(), targetName.constData(), 0) == 0) {
        ::unlinkat(from.fd(), name.constData(), 0);
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // A file system with neither (FAT): look, then rename.
    if (nameTaken(to, targetName))
        return EEXIST;
    return ::renameat(from.fd(), name.constData(), to.fd(), targetName.constData()) == 0 ? 0 : errno;
#else
    if (nameTaken(to, targetName))
        return EEXIST;
    return QFile::rename(from.pathOf(name), to.pathOf(targetName)) ? 0 : EIO;
#endif
}

CFileOpResult CFileOps::removeAt(const CFolderHandle& folder, const QByteArray& name)
{
#if defined(Q_OS_UNIX)
    return CFileOpResult::fromErrno(::unlinkat(folder.fd(), name.constData(), 0) == 0 ? 0 : errno);
#else
    QFile file(folder.pathOf(name));
    return file.remove() ? CFileOpResult() : CFileOpResult(CFileOpResult::Error, file.errorString());
#endif
}

CFileOpResult CFileOps::moveAt(const CFolderHandle& from, const QByteArray& name, const CFileStat& checked,
                               const CFolderHandle& to, const QByteArray& targetName,
                               const Progress& progress)
{
    if (nameTaken(to, targetName))
        return CFileOpResult(CFileOpResult::TargetExists);
#if defined(Q_OS_UNIX)
    const int iError = renameNoReplaceAt(from, name, to, targetName);
    if (iError != EXDEV)
        return CFileOpResult::fromErrno(iError);
    // Another file system: copy, then remove the source while it is still the file copied and
    // unchanged since it was checked (an edit saved while it was copied would be lost); if it
    // cannot be removed, the copy goes again, so that a failed move leaves things as they were.
    if (!checked.bRegular)
        return CFileOpResult(CFileOpResult::Error,
                             QCoreApplication::translate("CFileOps", "链接不能移动到另一个磁盘"));
    const int iCopyError = copyInto(from, name, checked, false, to, targetName, true, progress);
    if (iCopyError != 0)
        return CFileOpResult::fromErrno(iCopyError);
    const CFileStat source = from.statAt(name, false);
    const int iUnlinkError = !sameFile(source, checked)                        ? ESTALE
                             : !sameUnchanged(source, checked)                 ? EAGAIN
                             : ::unlinkat(from.fd(), name.constData(), 0) != 0 ? errno
                                                                               : 0;
    if (iUnlinkError != 0) {
        ::unlinkat(to.fd(), targetName.constData(), 0);
        if (iUnlinkError == EAGAIN)
            return CFileOpResult(
                CFileOpResult::Changed,
                QCoreApplication::translate("CFileOps", "复制时源文件被修改，已删除复制的文件，源文件保留"));
        return iUnlinkError == ESTALE ? CFileOpResult(CFileOpResult::Replaced)
                                      : CFileOpResult::fromErrno(iUnlinkError);
    }
    return CFileOpResult();
#else
    Q_UNUSED(checked);
    Q_UNUSED(progress);
    return QFile::rename(from.pathOf(name), to.pathOf(targetName)) ? CFileOpResult()
                                                                   : CFileOpResult(CFileOpResult::Error);
#endif
}

CFileOpResult CFileOps::copyAt(const CFolderHandle& from, const QByteArray& name, const CFileStat& checked,
                               bool bFollowLink, const CFolderHandle& to, const QByteArray& targetName,
                               const Progress& progress)
{
    if (nameTaken(to, targetName))
        return CFileOpResult(CFileOpResult::TargetExists);
#if defined(Q_OS_UNIX)
    return CFileOpResult::fromErrno(
        copyInto(from, name, checked, bFollowLink, to, targetName, false, progress));
#else
    Q_UNUSED(checked);
    Q_UNUSED(bFollowLink);
    Q_UNUSED(progress);
    return QFile::copy(from.pathOf(name), to.pathOf(targetName)) ? CFileOpResult()
                                                                 : CFileOpResult(CFileOpResult::Error);
#endif
}

CFileOpResult CFileOps::remove(const QString& strPath)
{
    CFolderHandle folder;
    if (const int iError = folder.open(folderOf(strPath)))
        return CFileOpResult::fromErrno(iError);
    return removeAt(folder, CPath::native(fileName(strPath)));
}

namespace {
// Both folders of a move or copy by path, opened, and the source as it is now (bFollowLink: a
// link described as the file it leads to); not done when any of them is not there.
struct PathPair
{
    CFolderHandle from;
    CFolderHandle to;
    QByteArray name;
    QByteArray targetName;
    CFileStat source;

    CFileOpResult open(const QString& strSource, const QString& strTarget, bool bFollowLink)
    {
        int iError = from.open(folderOf(strSource));
        if (iError == 0)
            iError = to.open(folderOf(strTarget));
        if (iError != 0)
            return CFileOpResult::fromErrno(iError);
        name = CPath::native(fileName(strSource));
        targetName = CPath::native(fileName(strTarget));
        source = from.statAt(name, bFollowLink);
        return CFileOpResult::fromErrno(source.bExists ? 0 : source.iError);
    }
};
} // namespace

CFileOpResult CFileOps::move(const QString& strSource, const QString& strTarget, const Progress& progress)
{
    PathPair pair;
    const CFileOpResult opened = pair.open(strSource, strTarget, false);
    return opened.isDone() ? moveAt(pair.from, pair.name, pair.source, pair.to, pair.targetName, progress)
                           : opened;
}

CFileOpResult CFileOps::copy(const QString& strSource, const QString& strTarget, const Progress& progress)
{
    PathPair pair;
    const CFileOpResult opened = pair.open(strSource, strTarget, true);
    return opened.isDone()
               ? copyAt(pair.from, pair.name, pair.source, true, pair.to, pair.targetName, progress)
               : opened;
}
