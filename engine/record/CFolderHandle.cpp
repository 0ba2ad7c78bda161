/*
 * Keeps a folder open and works on the names in it, relative to its descriptor on Unix and by the
 * stored path elsewhere. One of the three open calls must succeed before the other operations are
 * of use; each of them first closes what the handle held and sets the path even if it then fails.
 * Results are 0 or an errno value on both kinds of system, so callers need not tell them apart.
 */
#include "record/CFolderHandle.h"

#include "base/CPath.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

CFolderHandle::~CFolderHandle()
{
    close();
}

void CFolderHandle::close()
{
#if defined(Q_OS_UNIX)
    if (m_iFd >= 0)
        ::close(m_iFd);
#endif
    // Reset so that a later close(), such as the destructor's, cannot close a number the system
    // has since given to another file.
    m_iFd = -1;
}

int CFolderHandle::open(const QString& strPath)
{
    close();
    m_strPath = strPath;
#if defined(Q_OS_UNIX)
    // O_DIRECTORY refuses anything but a folder, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    m_iFd = ::open(CPath::native(strPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_iFd < 0)
        return errno;
#else
    const CFileStat st = CFileStat::of(strPath);
    if (!st.bFolder)
        return st.bExists ? ENOTDIR : st.iError;
#endif
    return 0;
}

int CFolderHandle::openAt(const CFolderHandle& parent, const QByteArray& name)
{
    // parent must be another handle than this one, whose descriptor is gone after this line.
    close();
    m_strPath = parent.pathOf(name);
#if defined(Q_OS_UNIX)
    m_iFd = ::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW can report a link as ELOOP; it is turned into ENOTDIR, so callers have one code
    // for "not a folder".
    if (m_iFd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    return 0;
#else
    const CFileStat st = CFileStat::of(m_strPath, false);
    if (!st.bFolder)
        return st.bExists ? ENOTDIR : st.iError;
    return 0;
#endif
}

int CFolderHandle::openParentOf(const CFolderHandle& child)
{
    close();
    m_strPath = QFileInfo(child.path()).path();
#if defined(Q_OS_UNIX)
    // The system resolves ".." from the open folder itself, so this finds the true parent even
    // after a move; m_strPath may then name another place.
    m_iFd = ::openat(child.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_iFd < 0 ? errno : 0;
#else
    return open(m_strPath);
#endif
}

int CFolderHandle::makeAt(const QByteArray& name, int iMode) const
{
#if defined(Q_OS_UNIX)
    return ::mkdirat(m_iFd, name.constData(), mode_t(iMode)) == 0 ? 0 : errno;
#else
    Q_UNUSED(iMode);
    // QDir::mkdir tells only success or failure, so an existing entry is looked for first to give
    // EEXIST.
    if (statAt(name, false).bExists)
        return EEXIST;
    return QDir(m_strPath).mkdir(CPath::fromNative(name)) ? 0 : EACCES;
#endif
}

int CFolderHandle::removeFolderAt(const QByteArray& name, const CFileId& expected) const
{
    // Links are not followed, so a link put in the folder's place is seen as a link and gives
    // ESTALE.
    const CFileStat now = statAt(name, false);
    if (!now.bExists)
        return now.iError;
    if (!now.bFolder || now.id != expected)
        return ESTALE;
#if defined(Q_OS_UNIX)
    // AT_REMOVEDIR makes this act as rmdir, which fails on a folder that is not empty.
    return ::unlinkat(m_iFd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
#else
    return QDir(m_strPath).rmdir(CPath::fromNative(name)) ? 0 : ENOTEMPTY;
#endif
}

CFileStat CFolderHandle::stat() const
{
#if defined(Q_OS_UNIX)
    return CFileStat::ofOpenFile(m_iFd);
#else
    return CFileStat::of(m_strPath);
#endif
}

CFileStat CFolderHandle::statAt(const QByteArray& name, bool bFollowLinks) const
{
#if defined(Q_OS_UNIX)
    return CFileStat::at(m_iFd, name.constData(), bFollowLinks);
#else
    return CFileStat::of(pathOf(name), bFollowLinks);
#endif
}

int CFolderHandle::names(QList<QByteArray>& listNames) const
{
    listNames.clear();
#if defined(Q_OS_UNIX)
    // A descriptor of its own: the listing moves it, and closedir closes it.
    const int iFd = ::openat(m_iFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFd < 0)
        return errno;
    DIR* pDir = ::fdopendir(iFd);
    if (!pDir) {
        // Saved before close() can change errno. fdopendir takes over the descriptor only when it
        // succeeds, so here it is still ours to close.
        const int iError = errno;
        ::close(iFd);
        return iError;
    }
    // readdir returns null both at the end and on an error; only an errno zeroed before each call
    // tells them apart.
    errno = 0;
    while (const dirent* pEnt = ::readdir(pDir)) {
        const QByteArray name(pEnt->d_name);
        if (name != "." && name != "..")
            listNames.append(name);
        errno = 0;
    }
    // Taken before closedir can overwrite it. After an error listNames holds the names read so
    // far, so a caller must check the result before trusting the list as complete.
    const int iError = errno;
    ::closedir(pDir);
    return iError;
#else
    const QDir dir(m_strPath);
    if (!dir.exists())
        return ENOENT;
    for (const QString& strName :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        listNames.append(CPath::native(strName));
    return 0;
#endif
}

QString CFolderHandle::pathOf(const QByteArray& name) const
{
    return CPath::join(m_strPath, CPath::fromNative(name));
}
