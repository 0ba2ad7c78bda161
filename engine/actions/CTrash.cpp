#include "CTrash.h"

#include "CFileOps.h"
#include "CFileStat.h"
#include "CPath.h"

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

// The device of a path that may not exist yet: that of its nearest existing ancestor.
quint64 deviceOf(QString strPath)
{
    for (;;) {
        const CFileStat st = CFileStat::of(strPath);
        if (st.bExists)
            return st.iDevice;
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
        if (CFileStat::of(strParent).iDevice != iDevice)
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
        if (ensureTrash(strTrash))
            return strTrash;
    }
    const QString strOwn = CPath::join(strTop, QStringLiteral(".Trash-") + strUid);
    if (!ensureTrash(strOwn))
        return QString();
    if (::lstat(CPath::native(strOwn).constData(), &st) != 0 || st.st_uid != ::getuid())
        return QString();
    return strOwn;
}

QByteArray trashInfo(const QByteArray& path)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + path.toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

// Writes the info file under a name free in both folders, then moves the file in. Returns 0
// or an errno; on failure nothing of it is left in the trash.
int trashInto(const QString& strTrash, const QString& strPath, const QByteArray& infoPath)
{
    const QString strName = QFileInfo(strPath).fileName();
    for (int i = 1; i < 10000; ++i) {
        const QString strEntry = i == 1 ? strName : strName + QLatin1Char('.') + QString::number(i);
        const QString strFile = strTrash + QStringLiteral("/files/") + strEntry;
        const QByteArray info = CPath::native(strTrash + QStringLiteral("/info/") + strEntry + ".trashinfo");
        if (CFileStat::of(strFile, false).bExists)
            continue;
        const int iFd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (iFd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const QByteArray text = trashInfo(infoPath);
        const bool bWritten = ::write(iFd, text.constData(), size_t(text.size())) == text.size();
        const int iWriteError = errno;
        if (::close(iFd) != 0 || !bWritten) {
            ::unlink(info.constData());
            return bWritten ? EIO : iWriteError;
        }
        const int iError = CFileOps::renameNoReplace(strPath, strFile);
        if (iError == EEXIST) {
            ::unlink(info.constData());
            continue;
        }
        if (iError != 0)
            ::unlink(info.constData());
        return iError;
    }
    return EEXIST;
}
} // namespace

QString CTrash::homeTrash()
{
    // The data folder must be an absolute path; a relative one (or none) is never taken
    // relative to the working folder.
    QString strData = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(strData)) {
        const QString strHome = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(strHome))
            return QString();
        strData = QDir::cleanPath(strHome) + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(strData) + QStringLiteral("/Trash");
}

CFileOpResult CTrash::moveToTrash(const QString& strPath)
{
    const QString strAbsolute = QFileInfo(strPath).absoluteFilePath();
    const QString strFolder = QFileInfo(strAbsolute).absolutePath();
    const CFileStat file = CFileStat::of(strAbsolute, false);
    if (!file.bExists)
        return CFileOpResult::fromErrno(file.iError);

    const QString strHome = homeTrash();
    if (strHome.isEmpty())
        return CFileOpResult(CFileOpResult::NoTrash, text("找不到用户的数据目录"));
    if (deviceOf(strHome) == file.iDevice) {
        if (!QDir().mkpath(QFileInfo(strHome).path()) || !ensureTrash(strHome))
            return CFileOpResult(CFileOpResult::NoTrash, text("无法创建回收站 %1").arg(strHome));
        return CFileOpResult::fromErrno(trashInto(strHome, strAbsolute, CPath::native(strAbsolute)));
    }

    // Another disk: its own trash, with the path relative to its top.
    const QString strCanonicalFolder = QFileInfo(strFolder).canonicalFilePath();
    const QString strTop = mountTop(strCanonicalFolder, CFileStat::of(strCanonicalFolder).iDevice);
    const QString strTrash = topTrash(strTop);
    if (strTrash.isEmpty())
        return CFileOpResult(CFileOpResult::NoTrash, text("文件所在的磁盘上没有可用的回收站"));
    const QString strInside = strCanonicalFolder + QLatin1Char('/') + QFileInfo(strAbsolute).fileName();
    const QString strRelative = QDir(strTop).relativeFilePath(strInside);
    return CFileOpResult::fromErrno(trashInto(strTrash, strAbsolute, CPath::native(strRelative)));
}
#else
QString CTrash::homeTrash()
{
    return QString();
}

CFileOpResult CTrash::moveToTrash(const QString& strPath)
{
    QFile file(strPath);
    return file.moveToTrash() ? CFileOpResult() : CFileOpResult(CFileOpResult::NoTrash, file.errorString());
}
#endif
