#include "actions/CTrash.h"

#include "actions/CFileOps.h"
#include "base/CPath.h"
#include "record/CFileStat.h"
#include "record/CFolderHandle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
namespace {
QString text(const char* pText)
{
    return QCoreApplication::translate("CTrash", pText);
}

// A folder made by us, or one that was there: a real folder, not a link. Created with 0700.
bool ensureFolder(const QString& strPath)
{
    const QByteArray path = CPath::native(strPath);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensureTrash(const QString& strTrash)
{
    return ensureFolder(strTrash) && ensureFolder(strTrash + QStringLiteral("/files")) &&
           ensureFolder(strTrash + QStringLiteral("/info"));
}

// A trash at the top of a disk that others share: only one the user owns, that no one else may
// enter, is the user's (another user who made it could take the files out of sight).
bool ensureOwnTrash(const QString& strTrash)
{
    if (!ensureFolder(strTrash))
        return false;
    struct stat st;
    return ::lstat(CPath::native(strTrash).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700 && ensureTrash(strTrash);
}

// The device of a path that may not exist yet: that of its nearest existing ancestor.
quint64 deviceOf(QString strPath)
{
    for (;;) {
        const CFileStat st = CFileStat::of(strPath);
        if (st.bExists)
            return st.id.iDevice;
        const QString strParent = QFileInfo(strPath).path();
        if (strParent == strPath)
            return 0;
        strPath = strParent;
    }
}

// The top of the mounted file system that holds strFolder (an absolute, clean path).
QString mountTop(const QString& strFolder, quint64 iDevice)
{
    QString strTop = strFolder;
    while (strTop != QLatin1String("/")) {
        const QString strParent = QFileInfo(strTop).path();
        if (CFileStat::of(strParent).id.iDevice != iDevice)
            break;
        strTop = strParent;
    }
    return strTop;
}

// The trash at the top of another disk, made ready; empty when none can be used.
QString topTrash(const QString& strTop)
{
    const QString strUid = QString::number(::getuid());
    const QString strAdmin = CPath::join(strTop, QStringLiteral(".Trash"));
    struct stat st;
    // The administrator's shared trash counts only as a real folder with the sticky bit.
    if (::lstat(CPath::native(strAdmin).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        const QString strTrash = strAdmin + QLatin1Char('/') + strUid;
        if (ensureOwnTrash(strTrash))
            return strTrash;
    }
    const QString strOwn = CPath::join(strTop, QStringLiteral(".Trash-") + strUid);
    return ensureOwnTrash(strOwn) ? strOwn : QString();
}

QByteArray trashInfo(const QByteArray& path)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + path.toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

// Writes the info file under a name free in both folders, then moves the entry in, through the
// open folders only. Returns 0 or an errno; on failure nothing of it is left in the trash.
int trashInto(const QString& strTrash, const CFolderHandle& folder, const QByteArray& name,
              const QByteArray& infoPath, CTrash::Placed* pPlaced)
{
    CFolderHandle files;
    CFolderHandle info;
    if (const int iError = files.open(strTrash + QStringLiteral("/files")))
        return iError;
    if (const int iError = info.open(strTrash + QStringLiteral("/info")))
        return iError;
    for (int i = 1; i < 10000; ++i) {
        const QByteArray entry = i == 1 ? name : name + '.' + QByteArray::number(i);
        const QByteArray infoName = entry + ".trashinfo";
        if (files.statAt(entry, false).bExists)
            continue;
        const int iFd = ::openat(info.fd(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (iFd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const QByteArray text = trashInfo(infoPath);
        const bool bWritten = ::write(iFd, text.constData(), size_t(text.size())) == text.size();
        const int iWriteError = errno;
        if (::close(iFd) != 0 || !bWritten) {
            ::unlinkat(info.fd(), infoName.constData(), 0);
            return bWritten ? EIO : iWriteError;
        }
        const int iError = CFileOps::renameNoReplaceAt(folder, name, files, entry);
        if (iError == EEXIST) {
            ::unlinkat(info.fd(), infoName.constData(), 0);
            continue;
        }
        if (iError != 0)
            ::unlinkat(info.fd(), infoName.constData(), 0);
        else if (pPlaced)
            *pPlaced = {files.pathOf(entry), info.pathOf(infoName), files.stat().id};
        return iError;
    }
    return EEXIST;
}
} // namespace

QString CTrash::homeTrash()
{
    const QString strData = CPath::dataHome();
    return strData.isEmpty() ? QString() : strData + QStringLiteral("/Trash");
}

CFileOpResult CTrash::moveToTrash(const CFolderHandle& folder, const QByteArray& name, Placed* pPlaced)
{
    const CFileStat file = folder.statAt(name, false);
    if (!file.bExists)
        return CFileOpResult::fromErrno(file.iError);

    const QString strHome = homeTrash();
    if (strHome.isEmpty())
        return CFileOpResult(CFileOpResult::NoTrash, text("找不到用户的数据目录"));
    if (deviceOf(strHome) == file.id.iDevice) {
        if (!QDir().mkpath(QFileInfo(strHome).path()) || !ensureTrash(strHome))
            return CFileOpResult(CFileOpResult::NoTrash, text("无法创建回收站 %1").arg(strHome));
        const QString strAbsolute = CPath::join(QDir(folder.path()).absolutePath(), CPath::fromNative(name));
        return CFileOpResult::fromErrno(
            trashInto(strHome, folder, name, CPath::native(strAbsolute), pPlaced));
    }

    // Another disk: its own trash, with the path relative to its top.
    const QString strCanonicalFolder = CPath::canonical(folder.path());
    if (strCanonicalFolder.isEmpty())
        return CFileOpResult::fromErrno(ENOENT);
    const QString strTop = mountTop(strCanonicalFolder, folder.stat().id.iDevice);
    const QString strTrash = topTrash(strTop);
    if (strTrash.isEmpty())
        return CFileOpResult(CFileOpResult::NoTrash, text("文件所在的磁盘上没有可用的回收站"));
    QByteArray relative = CPath::native(QDir(strTop).relativeFilePath(strCanonicalFolder));
    relative = (relative == "." ? QByteArray() : relative + '/') + name;
    return CFileOpResult::fromErrno(trashInto(strTrash, folder, name, relative, pPlaced));
}

CFileOpResult CTrash::moveToTrash(const QString& strPath)
{
    const QFileInfo info(strPath);
    CFolderHandle folder;
    if (const int iError = folder.open(info.absolutePath()))
        return CFileOpResult::fromErrno(iError);
    return moveToTrash(folder, CPath::native(info.fileName()));
}
#else
QString CTrash::homeTrash()
{
    return QString();
}

CFileOpResult CTrash::moveToTrash(const CFolderHandle& folder, const QByteArray& name, Placed* pPlaced)
{
    // The system's recycle bin keeps its own record; there is nothing to bring back from here.
    Q_UNUSED(pPlaced);
    return moveToTrash(folder.pathOf(name));
}

CFileOpResult CTrash::moveToTrash(const QString& strPath)
{
    QFile file(strPath);
    return file.moveToTrash() ? CFileOpResult() : CFileOpResult(CFileOpResult::NoTrash, file.errorString());
}
#endif
