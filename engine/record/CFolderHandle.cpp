#include "record/CFolderHandle.h"

#include "base/CPath.h"

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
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
    m_iFd = -1;
}

int CFolderHandle::open(const QString& strPath)
{
    close();
    m_strPath = strPath;
#if defined(Q_OS_UNIX)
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

QString CFolderHandle::pathOf(const QByteArray& name) const
{
    return CPath::join(m_strPath, CPath::fromNative(name));
}
