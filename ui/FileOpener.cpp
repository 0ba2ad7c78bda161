#include "FileOpener.h"

#include "CPath.h"

#include <QProcess>
#include <QUrl>

CFileOpener::Platform CFileOpener::currentPlatform()
{
#if defined(Q_OS_WIN)
    return Windows;
#else
    return FreeDesktop;
#endif
}

QString CFileOpener::nativePath(const QString& strFilePath, const QString& strFileName, Platform platform)
{
    if (platform == Windows) {
        QString strPath = strFilePath + QLatin1Char('\\') + strFileName;
        return strPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return CPath::join(strFilePath, strFileName);
}

CFileOpenCommand CFileOpener::openFile(const QString& strFilePath, const QString& strFileName,
                                       Platform platform)
{
    const QString strPath = nativePath(strFilePath, strFileName, platform);
    if (platform == Windows)
        return {QStringLiteral("explorer.exe"), {strPath}, QString(), {}};
    return {QStringLiteral("xdg-open"), {strPath}, QString(), {}};
}

CFileOpenCommand CFileOpener::showInFolder(const QString& strFilePath, const QString& strFileName,
                                           Platform platform)
{
    const QString strPath = nativePath(strFilePath, strFileName, platform);
    if (platform == Windows)
        return {QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), strPath}, QString(), {}};
    // The freedesktop file-manager service selects the file in its folder; dbus-send is the
    // plain way to call it and waits for the answer. Where no such service runs, the call
    // fails and the folder is opened instead.
    return {QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.FileManager1"),
             QStringLiteral("/org/freedesktop/FileManager1"),
             QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
             QStringLiteral("array:string:") + QUrl::fromLocalFile(strPath).toString(QUrl::FullyEncoded),
             QStringLiteral("string:")},
            QStringLiteral("xdg-open"),
            {strFilePath}};
}

void CFileOpener::run(const CFileOpenCommand& command, QObject* pContext,
                      const std::function<void(const QString& strProgram)>& onFailed)
{
    if (command.strFallbackProgram.isEmpty()) {
        if (!QProcess::startDetached(command.strProgram, command.listArguments))
            onFailed(command.strProgram);
        return;
    }
    QProcess* pProcess = new QProcess(pContext);
    pProcess->setStandardOutputFile(QProcess::nullDevice());
    pProcess->setStandardErrorFile(QProcess::nullDevice());
    auto fallback = [command, onFailed] {
        if (!QProcess::startDetached(command.strFallbackProgram, command.listFallbackArguments))
            onFailed(command.strFallbackProgram);
    };
    QObject::connect(pProcess, &QProcess::finished, pProcess,
                     [pProcess, fallback](int iExitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || iExitCode != 0)
                             fallback();
                         pProcess->deleteLater();
                     });
    QObject::connect(pProcess, &QProcess::errorOccurred, pProcess,
                     [pProcess, fallback](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         fallback();
                         pProcess->deleteLater();
                     });
    pProcess->start(command.strProgram, command.listArguments);
}
