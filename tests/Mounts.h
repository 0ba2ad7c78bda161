#pragma once

// Mounts made by a test (a bind mount, a small tmpfs), undone when the object goes. Where
// the machine does not let us mount, ok() is false and the test skips.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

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

} // namespace TestFiles
