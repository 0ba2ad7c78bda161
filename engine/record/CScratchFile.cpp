#include "record/CScratchFile.h"

#include "record/CFolderHandle.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

CScratchFile::~CScratchFile()
{
#if defined(Q_OS_UNIX)
    if (m_pFolder && !m_bKept && !m_name.isEmpty())
        ::unlinkat(m_pFolder->fd(), m_name.constData(), 0);
    closeFile();
    if (m_iLockFd >= 0)
        ::close(m_iLockFd);
#else
    if (m_pFolder && !m_bKept && !m_name.isEmpty())
        QFile::remove(m_pFolder->pathOf(m_name));
#endif
}

int CScratchFile::create(const CFolderHandle& folder, const QByteArray& prefix, int iMode)
{
#if defined(Q_OS_UNIX)
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int iTry = 0; iTry < 100; ++iTry) {
        QByteArray name = prefix;
        for (int i = 0; i < 8; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int iFd = ::openat(folder.fd(), name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(iMode));
        if (iFd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // The lock is held on a descriptor of its own, so that the file can be closed (to see
        // a late write error) and still be marked as in use until it has its name.
        ::flock(iFd, LOCK_EX | LOCK_NB);
        m_iLockFd = ::fcntl(iFd, F_DUPFD_CLOEXEC, 0);
        m_pFolder = &folder;
        m_name = name;
        m_iFd = iFd;
        return 0;
    }
    return EEXIST;
#else
    // No descriptors here: the file is made new and closed, and written by its path.
    Q_UNUSED(iMode);
    for (int iTry = 0; iTry < 100; ++iTry) {
        const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        QFile file(folder.pathOf(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return EACCES;
        }
        m_pFolder = &folder;
        m_name = name;
        return 0;
    }
    return EEXIST;
#endif
}

void CScratchFile::keep()
{
    m_bKept = true;
}

int CScratchFile::closeFile()
{
    int iError = 0;
#if defined(Q_OS_UNIX)
    if (m_iFd >= 0 && ::close(m_iFd) != 0)
        iError = errno;
#endif
    m_iFd = -1;
    return iError;
}

int CScratchFile::sweep(const CFolderHandle& folder, const QByteArray& prefix)
{
    int iRemoved = 0;
#if defined(Q_OS_UNIX)
    const int iDirFd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iDirFd < 0)
        return 0;
    DIR* pDir = ::fdopendir(iDirFd);
    if (!pDir) {
        ::close(iDirFd);
        return 0;
    }
    while (const dirent* pEnt = ::readdir(pDir)) {
        if (std::strncmp(pEnt->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const int iFd = ::openat(folder.fd(), pEnt->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (iFd < 0)
            continue;
        struct stat st;
        // Only a regular file that no process has locked: a run that still writes it holds it.
        if (::fstat(iFd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(iFd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now;
            // Still the file just looked at, not one made meanwhile under that name.
            if (::fstatat(folder.fd(), pEnt->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                ::unlinkat(folder.fd(), pEnt->d_name, 0) == 0)
                ++iRemoved;
        }
        ::close(iFd);
    }
    ::closedir(pDir);
#else
    Q_UNUSED(folder);
    Q_UNUSED(prefix);
#endif
    return iRemoved;
}
