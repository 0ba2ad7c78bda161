#include "content/CFolderFds.h"

#include "base/CPath.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

CFolderFds::CFolderFds(int iCapacity) : m_iCapacity(iCapacity) {}

CFolderFds::~CFolderFds()
{
#if defined(Q_OS_UNIX)
    m_hashFds.forEach([](const CFileId&, int iFd) {
        if (iFd >= 0)
            ::close(iFd);
    });
#endif
}

int CFolderFds::fdOf(const CFileInfo& record)
{
#if defined(Q_OS_UNIX)
    if (!record.folderId.isKnown() || m_iCapacity <= 0)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const int* pFd = m_hashFds.find(record.folderId))
            return *pFd;
        if (m_iOpen >= m_iCapacity)
            return -1;
        ++m_iOpen; // the place is taken while the folder is opened outside the lock
    }
    // O_PATH: for looking names up in it only, which needs no read right on the folder.
    int iFd = ::open(CPath::native(record.strFilePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (iFd >= 0 && CFileStat::ofOpenFile(iFd).id != record.folderId) {
        ::close(iFd);
        iFd = -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int* pFd = m_hashFds.find(record.folderId)) {
        // Another thread opened it meanwhile.
        if (iFd >= 0)
            ::close(iFd);
        --m_iOpen;
        return *pFd;
    }
    bool bPathKept = false;
    try {
        if (iFd >= 0)
            bPathKept = m_hashOpenPaths.emplace(record.strFilePath, iFd).second;
        m_hashFds.insert(record.folderId, iFd);
    } catch (...) {
        // No memory for an entry: the folder is neither kept open nor counted.
        if (bPathKept)
            m_hashOpenPaths.erase(record.strFilePath);
        if (iFd >= 0)
            ::close(iFd);
        --m_iOpen;
        throw;
    }
    if (iFd < 0)
        --m_iOpen;
    return iFd;
#else
    Q_UNUSED(record);
    return -1;
#endif
}

int CFolderFds::nearestOpenAbove(const QString& strFolder, qsizetype& iEnd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hashOpenPaths.empty())
        return -1;
    iEnd = strFolder.size();
    // Up to the root's child: a root is no shorter a way than the whole path.
    while ((iEnd = strFolder.lastIndexOf(QLatin1Char('/'), iEnd - 1)) > 0) {
        // A view of the prefix for the lookup, not a copy of it.
        const auto it = m_hashOpenPaths.find(QString::fromRawData(strFolder.constData(), iEnd));
        if (it != m_hashOpenPaths.end())
            return it->second;
    }
    return -1;
}

int CFolderFds::openFile(const CFileInfo& record, int iFlags)
{
#if defined(Q_OS_UNIX)
    const int iFolderFd = fdOf(record);
    if (iFolderFd >= 0)
        return ::openat(iFolderFd, CPath::native(record.strFileName).constData(), iFlags);
    qsizetype iEnd = 0;
    const int iAboveFd = nearestOpenAbove(record.strFilePath, iEnd);
    if (iAboveFd >= 0) {
        const QString strBelow = record.strFilePath.mid(iEnd + 1) + QLatin1Char('/') + record.strFileName;
        return ::openat(iAboveFd, CPath::native(strBelow).constData(), iFlags);
    }
    return ::open(CPath::native(record.fullPath()).constData(), iFlags);
#else
    Q_UNUSED(record);
    Q_UNUSED(iFlags);
    errno = ENOSYS;
    return -1;
#endif
}
