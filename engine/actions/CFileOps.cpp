#include "CFileOps.h"

#include "CFileStat.h"
#include "CPath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
bool nameTaken(const QString& strPath)
{
    return CFileStat::of(strPath, false).bExists;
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

// Copies the content, mode and times of strSource into a new file beside strTarget, then
// gives it the target's name. bDurable waits for the disk before naming it (a move removes
// the source next). Returns 0 or an errno; nothing is left at the target on failure.
int copyInto(const QString& strSource, const QString& strTarget, bool bDurable,
             const CFileOps::Progress& progress)
{
    const int iIn = ::open(CPath::native(strSource).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (iIn < 0)
        return errno;
    struct stat st;
    const int iStatError = ::fstat(iIn, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (iStatError != 0) { // only regular files are copied
        ::close(iIn);
        return iStatError;
    }
    const QFileInfo target(strTarget);
    QByteArray temp = CPath::native(target.path() + QStringLiteral("/.twinsift-XXXXXX"));
    const int iOut = ::mkstemp(temp.data()); // a new name, never an existing entry
    if (iOut < 0) {
        const int iError = errno;
        ::close(iIn);
        return iError;
    }

    int iError = 0;
    static constexpr ssize_t kBlock = 1 << 20;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 iCopied = 0;
    for (;;) {
        const ssize_t iRead = ::read(iIn, buffer.data(), kBlock);
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            iError = errno;
            break;
        }
        if (iRead == 0)
            break;
        if (!writeAll(iOut, buffer.constData(), iRead)) {
            iError = errno;
            break;
        }
        iCopied += iRead;
        if (progress)
            progress(iCopied);
    }
    if (iError == 0 && ::fchmod(iOut, st.st_mode & 07777) != 0)
        iError = errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (iError == 0 && ::futimens(iOut, times) != 0)
        iError = errno;
    if (iError == 0 && bDurable && ::fsync(iOut) != 0)
        iError = errno;
    if (::close(iOut) != 0 && iError == 0)
        iError = errno; // a full disk may show only here
    ::close(iIn);
    if (iError == 0)
        iError = CFileOps::renameNoReplace(CPath::fromNative(temp), strTarget);
    if (iError != 0)
        ::unlink(temp.constData());
    return iError;
}
#endif
} // namespace

int CFileOps::renameNoReplace(const QString& strSource, const QString& strTarget)
{
#if defined(Q_OS_UNIX)
    const QByteArray source = CPath::native(strSource);
    const QByteArray target = CPath::native(strTarget);
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A second name, then the first one dropped: link() never replaces anything.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // A file system with neither (FAT): look, then rename.
    if (nameTaken(strTarget))
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
#else
    if (nameTaken(strTarget))
        return EEXIST;
    return QFile::rename(strSource, strTarget) ? 0 : EIO;
#endif
}

bool CFileOps::replaceWith(const QString& strNew, const QString& strTarget, QString& strError)
{
#if defined(Q_OS_UNIX)
    if (::rename(CPath::native(strNew).constData(), CPath::native(strTarget).constData()) == 0)
        return true;
    strError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#else
    if (CFileStat::of(strTarget).bFolder || (QFile::exists(strTarget) && !QFile::remove(strTarget)) ||
        !QFile::rename(strNew, strTarget)) {
        strError = QStringLiteral("cannot replace %1").arg(strTarget);
        return false;
    }
    return true;
#endif
}

CFileOpResult CFileOps::remove(const QString& strPath)
{
#if defined(Q_OS_UNIX)
    return CFileOpResult::fromErrno(::unlink(CPath::native(strPath).constData()) == 0 ? 0 : errno);
#else
    QFile file(strPath);
    return file.remove() ? CFileOpResult() : CFileOpResult(CFileOpResult::Error, file.errorString());
#endif
}

CFileOpResult CFileOps::move(const QString& strSource, const QString& strTarget, const Progress& progress)
{
    if (nameTaken(strTarget))
        return CFileOpResult(CFileOpResult::TargetExists);
#if defined(Q_OS_UNIX)
    const int iError = renameNoReplace(strSource, strTarget);
    if (iError != EXDEV)
        return CFileOpResult::fromErrno(iError);
    // Another file system: copy, then remove the source; if it cannot be removed, the copy goes
    // again, so that a failed move leaves things as they were.
    const int iCopyError = copyInto(strSource, strTarget, true, progress);
    if (iCopyError != 0)
        return CFileOpResult::fromErrno(iCopyError);
    if (::unlink(CPath::native(strSource).constData()) != 0) {
        const int iUnlinkError = errno;
        ::unlink(CPath::native(strTarget).constData());
        return CFileOpResult::fromErrno(iUnlinkError);
    }
    return CFileOpResult();
#else
    Q_UNUSED(progress);
    return QFile::rename(strSource, strTarget) ? CFileOpResult() : CFileOpResult(CFileOpResult::Error);
#endif
}

CFileOpResult CFileOps::copy(const QString& strSource, const QString& strTarget, const Progress& progress)
{
    if (nameTaken(strTarget))
        return CFileOpResult(CFileOpResult::TargetExists);
#if defined(Q_OS_UNIX)
    return CFileOpResult::fromErrno(copyInto(strSource, strTarget, false, progress));
#else
    Q_UNUSED(progress);
    return QFile::copy(strSource, strTarget) ? CFileOpResult() : CFileOpResult(CFileOpResult::Error);
#endif
}
