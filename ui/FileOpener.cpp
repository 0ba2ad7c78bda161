/*
 * Turns a file's folder and name into a command line for the system's file manager or opener, and
 * runs it without blocking. Building the command depends only on the arguments and the platform
 * passed in; starting it goes through start(), which reports the outcome through a callback. run()
 * chains two such starts when the command has a fallback. Each process object deletes itself,
 * while the callbacks are tied to the caller's context object, so the two lifetimes are
 * independent.
 */
#include "FileOpener.h"

#include "base/CPath.h"

#include <QCoreApplication>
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

// On Windows the whole path is converted, not just the joint: folder "C:/a" and name "b.txt" first
// give "C:/a\b.txt", then "C:\a\b.txt". Explorer needs backslashes to find the file.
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

// The Windows command has no fallback, so run() starts it once. The other one falls back to the
// folder, not the file path: xdg-open given the file would open the file itself.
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

namespace {
// Runs one program, then andThen(true) when it ended well, or andThen(false, why) when it could
// not start or failed. Not a child of anything: a viewer that xdg-open waits for must outlive
// the window; the object goes when the program ends.
void start(const QString& strProgram, const QStringList& listArguments, QObject* pContext,
           const std::function<void(bool bOk, const QString& strReason)>& andThen)
{
    // No parent on purpose; the two connections below that use pProcess as context are what delete
    // it, and they stay in force when pContext is gone.
    QProcess* pProcess = new QProcess;
    // Only standard output is discarded, such as the reply dbus-send prints. Standard error stays
    // readable for failureText().
    pProcess->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(pProcess, &QProcess::finished, pProcess,
                     [pProcess](int, QProcess::ExitStatus) { pProcess->deleteLater(); });
    // A program that never started emits no finished signal, so this case needs its own cleanup.
    // Other errors are left alone: after a crash finished still comes, and the object is deleted
    // there.
    QObject::connect(pProcess, &QProcess::errorOccurred, pProcess, [pProcess](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            pProcess->deleteLater();
    });
    // With pContext as receiver, Qt drops this connection when pContext is destroyed and andThen
    // is not called. Reading pProcess here is fine although the earlier handler has already run,
    // since deleteLater waits for the event loop. A crash is passed on as exit code -1.
    QObject::connect(pProcess, &QProcess::finished, pContext,
                     [pProcess, strProgram, andThen](int iExitCode, QProcess::ExitStatus status) {
                         // explorer.exe ends with 1 also when it opened the file.
                         if ((status == QProcess::NormalExit && iExitCode == 0) ||
                             strProgram == QLatin1String("explorer.exe"))
                             andThen(true, QString());
                         else
                             andThen(false, CFileOpener::failureText(
                                                strProgram, status == QProcess::NormalExit ? iExitCode : -1,
                                                pProcess->readAllStandardError()));
                     });
    // Reports only a failed start. Reporting a crash here as well would call andThen twice,
    // because finished follows it.
    QObject::connect(
        pProcess, &QProcess::errorOccurred, pContext, [strProgram, andThen](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                andThen(false, QCoreApplication::translate("MainWindow", "找不到程序 %1").arg(strProgram));
        });
    pProcess->start(strProgram, listArguments);
}
} // namespace

// A negative iExitCode means that the program crashed, not that it returned a code. The codes of
// xdg-open with a clear meaning get their own sentence; its other codes, and other programs, get
// the general text with the program's own message added.
QString CFileOpener::failureText(const QString& strProgram, int iExitCode, const QByteArray& errorOutput)
{
    if (strProgram == QLatin1String("xdg-open")) {
        switch (iExitCode) {
        case 2:
            return QCoreApplication::translate("MainWindow", "文件不存在");
        case 3:
            return QCoreApplication::translate("MainWindow", "系统中没有可以打开它的程序");
        default:
            break;
        }
    }
    // Trimmed before the first line is taken, so that a leading blank line does not hide the
    // message. With code 1 and the output "\nno service\nmore", the text names code 1 and ends in
    // "no service".
    const QString strOutput = QString::fromLocal8Bit(errorOutput).trimmed().section(QLatin1Char('\n'), 0, 0);
    const QString strCode = iExitCode < 0
                                ? QCoreApplication::translate("MainWindow", "%1 意外结束").arg(strProgram)
                                : QCoreApplication::translate("MainWindow", "%1 出错（退出码 %2）")
                                      .arg(strProgram)
                                      .arg(iExitCode);
    return strOutput.isEmpty() ? strCode : strCode + QStringLiteral("：") + strOutput;
}

void CFileOpener::run(const CFileOpenCommand& command, QObject* pContext,
                      const std::function<void(const QString& strReason)>& onFailed)
{
    // Without a fallback the first failure is final and goes straight to onFailed.
    if (command.strFallbackProgram.isEmpty()) {
        start(command.strProgram, command.listArguments, pContext,
              [onFailed](bool bOk, const QString& strReason) {
                  if (!bOk)
                      onFailed(strReason);
              });
        return;
    }
    // The reason of the first failure is dropped, since the user needs to hear only about the last
    // attempt. pContext can be used for the second start because this callback runs only while
    // pContext exists.
    start(command.strProgram, command.listArguments, pContext,
          [command, pContext, onFailed](bool bOk, const QString&) {
              if (bOk)
                  return;
              start(command.strFallbackProgram, command.listFallbackArguments, pContext,
                    [onFailed](bool bFallbackOk, const QString& strReason) {
                        if (!bFallbackOk)
                            onFailed(strReason);
                    });
          });
}
