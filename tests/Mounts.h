#pragma once

// Mounts made by a test (a bind mount, a small tmpfs), undone when the object goes. Where
// the machine does not let us mount, ok() is false and the test skips.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestFiles {

class Mount
{
public:
    // mount ARGS... TARGET
    Mount(const QStringList& listArguments, const QString& strTarget) : m_strTarget(strTarget)
    {
        QDir().mkpath(strTarget);
        QProcess process;
        process.start(QStringLiteral("mount"), listArguments + QStringList{strTarget});
        m_bOk = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    }
    ~Mount()
    {
        if (m_bOk)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_strTarget});
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool ok() const { return m_bOk; }

    static QStringList bind(const QString& strSource) { return {QStringLiteral("--bind"), strSource}; }
    static QStringList tmpfs(const QString& strSize)
    {
        return {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=") + strSize, QStringLiteral("tmpfs")};
    }

private:
    QString m_strTarget;
    bool m_bOk = false;
};

// A file system of its own, made in an image file and mounted through a loop device: ext4,
// xfs (with reflink) or btrfs. Where the tools, the loop devices or the right to mount are
// missing, ok() is false and why() says which.
class LoopMount
{
public:
    LoopMount(const QString& strType, const QString& strFolder)
    {
        QDir().mkpath(strFolder);
        const QString strImage = strFolder + QStringLiteral(".img");
        // xfs needs 300 MiB at least; the image is sparse, so only what is written takes room.
        QFile image(strImage);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(320) << 20)) {
            m_strWhy = QStringLiteral("cannot make the image file");
            return;
        }
        image.close();
        QStringList listMkfs;
        if (strType == QLatin1String("ext4"))
            listMkfs = {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F")};
        else if (strType == QLatin1String("xfs"))
            listMkfs = {QStringLiteral("mkfs.xfs"), QStringLiteral("-q"), QStringLiteral("-m"),
                        QStringLiteral("reflink=1")};
        else
            listMkfs = {QStringLiteral("mkfs.btrfs"), QStringLiteral("-q")};
        if (!run(listMkfs + QStringList{strImage})) {
            m_strWhy =
                listMkfs.first() + QStringLiteral(" failed or is missing (") + m_strOutput + QLatin1Char(')');
            return;
        }
        m_pMount = std::make_unique<Mount>(
            QStringList{QStringLiteral("-o"), QStringLiteral("loop"), strImage}, strFolder);
        if (!m_pMount->ok())
            m_strWhy = QStringLiteral("mount -o loop refused (no loop device, or not root)");
    }
    bool ok() const { return m_pMount && m_pMount->ok(); }
    QString why() const { return m_strWhy; }

private:
    bool run(const QStringList& listCommand)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(listCommand.first(), listCommand.mid(1));
        const bool bOk = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                         process.exitCode() == 0;
        m_strOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
        return bOk;
    }

    std::unique_ptr<Mount> m_pMount;
    QString m_strWhy;
    QString m_strOutput;
};

} // namespace TestFiles
