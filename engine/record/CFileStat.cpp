/*
 * Turns one look-up by path, by open descriptor or by name in an open folder into the same plain
 * snapshot. On Unix the three ways differ only in the system call and meet in fromStat(), which
 * copies the fields or keeps the errno; elsewhere of() fills what Qt can tell. A failed look-up is
 * itself a result, with bExists false and iError set, so callers test bExists before they use the
 * other fields.
 */
#include "record/CFileStat.h"

#include "base/CPath.h"
#include "record/CFileInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// What stat() or fstat() said, or the errno when it failed (iResult != 0).
CFileStat fromStat(int iResult, const struct stat& sb)
{
    CFileStat st;
    if (iResult != 0) {
        // errno has to be read before another call can overwrite it; sb is left unread here,
        // because a failed call need not have filled it.
        st.iError = errno;
        return st;
    }
    st.bExists = true;
    st.bRegular = S_ISREG(sb.st_mode);
    st.bFolder = S_ISDIR(sb.st_mode);
    st.bLink = S_ISLNK(sb.st_mode);
    st.id = {static_cast<quint64>(sb.st_dev), static_cast<quint64>(sb.st_ino)};
    st.iSize = static_cast<qint64>(sb.st_size);
    st.lastAccess = {static_cast<qint64>(sb.st_atim.tv_sec), static_cast<qint32>(sb.st_atim.tv_nsec)};
    st.lastWrite = {static_cast<qint64>(sb.st_mtim.tv_sec), static_cast<qint32>(sb.st_mtim.tv_nsec)};
    st.statusChange = {static_cast<qint64>(sb.st_ctim.tv_sec), static_cast<qint32>(sb.st_ctim.tv_nsec)};
    st.iOwner = static_cast<quint32>(sb.st_uid);
    st.iGroup = static_cast<quint32>(sb.st_gid);
    // Drops the bits for the kind of file and keeps the permissions with the set-id and sticky
    // bits: 0100644 becomes 0644.
    st.iMode = static_cast<int>(sb.st_mode & 07777);
    st.iLinks = static_cast<qint64>(sb.st_nlink);
    return st;
}
} // namespace

CFileStat CFileStat::ofOpenFile(int iFd)
{
    struct stat sb;
    const int iResult = ::fstat(iFd, &sb);
    return fromStat(iResult, sb);
}

CFileStat CFileStat::at(int iDirFd, const char* pName, bool bFollowLinks)
{
    struct stat sb;
    const int iResult = ::fstatat(iDirFd, pName, &sb, bFollowLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    return fromStat(iResult, sb);
}
#endif

CFileStat CFileStat::of(const QString& strPath, bool bFollowLinks)
{
#if defined(Q_OS_UNIX)
    struct stat sb;
    const QByteArray path = CPath::native(strPath);
    const int iResult = bFollowLinks ? ::stat(path.constData(), &sb) : ::lstat(path.constData(), &sb);
    return fromStat(iResult, sb);
#else
    CFileStat st;
    // No inode numbers through Qt: the identity rests on the size and the exact time.
    const QFileInfo info(strPath);
    // Comes before the exists() test, which looks at the target and would report a dangling link
    // as gone. The other fields keep their defaults, so a link is neither regular nor a folder
    // here.
    if (!bFollowLinks && info.isSymLink()) {
        st.bExists = st.bLink = true;
        return st;
    }
    if (!info.exists()) {
        st.iError = ENOENT;
        return st;
    }
    st.bExists = true;
    st.bRegular = info.isFile();
    st.bFolder = info.isDir();
    st.iSize = info.size();
    st.lastAccess = CFileTime::fromMSecs(info.lastRead().toMSecsSinceEpoch());
    st.lastWrite = CFileTime::fromMSecs(info.lastModified().toMSecsSinceEpoch());
    st.statusChange = CFileTime::fromMSecs(info.metadataChangeTime().toMSecsSinceEpoch());
    // iInode stays 0, so isKnown() is false for this id and isRecordedFile() does not compare it.
    st.id.iDevice = qHash(info.canonicalFilePath()); // stands in for a folder's identity in the walk
    return st;
#endif
}

bool CFileStat::isRecordedFile(const CFileInfo& record) const
{
    // A record without a known inode passes on existence and kind alone. A link described itself
    // fails, since bRegular is false for it.
    return bExists && bRegular && (!record.id.isKnown() || id == record.id);
}
