#pragma once

// Small helpers for building file trees in temporary folders.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace TestFiles {

inline bool write(const QString& strPath, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

// A file named by its exact bytes, which need not be UTF-8 (QFile would change such a name).
inline bool writeNative(const QByteArray& path, const QByteArray& data)
{
    const int iFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (iFd < 0)
        return false;
    const bool bWritten = ::write(iFd, data.constData(), size_t(data.size())) == data.size();
    return ::close(iFd) == 0 && bWritten;
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray readFile(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets access and modification time (seconds since the epoch).
inline bool setTimes(const QString& strPath, qint64 iAccess, qint64 iWrite)
{
    struct timeval tv[2] = {{static_cast<time_t>(iAccess), 0}, {static_cast<time_t>(iWrite), 0}};
    return utimes(QFile::encodeName(strPath).constData(), tv) == 0;
}

// Sets access and modification time to the nanosecond (to put an edited file's times back).
inline bool setTimes(const QString& strPath, qint64 iAccessSecs, long iAccessNsecs, qint64 iWriteSecs,
                     long iWriteNsecs)
{
    const struct timespec times[2] = {{static_cast<time_t>(iAccessSecs), iAccessNsecs},
                                      {static_cast<time_t>(iWriteSecs), iWriteNsecs}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(strPath).constData(), times, 0) == 0;
}

// Deterministic bytes: the same seed gives the same content.
inline QByteArray bytes(int iSize, int iSeed)
{
    QByteArray data(iSize, Qt::Uninitialized);
    quint32 x = 2166136261u ^ static_cast<quint32>(iSeed);
    for (int i = 0; i < iSize; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// Two identical files of iSize bytes, a.img and b.img, made sparse (all zero) in strFolder:
// comparing them takes long without taking disk space.
inline bool sparsePair(const QString& strFolder, qint64 iSize)
{
    QDir().mkpath(strFolder);
    for (const char* pName : {"/a.img", "/b.img"}) {
        QFile file(strFolder + QLatin1String(pName));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(iSize))
            return false;
    }
    return true;
}

inline QString localTimeText(qint64 iSecs)
{
    return QDateTime::fromSecsSinceEpoch(iSecs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A temporary folder that is the working directory for as long as this object lives.
class WorkingDir
{
public:
    WorkingDir() : m_strOld(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WorkingDir() { QDir::setCurrent(m_strOld); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& strName) const { return m_dir.filePath(strName); }

private:
    QTemporaryDir m_dir;
    QString m_strOld;
};

} // namespace TestFiles
