#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// How a file is opened, or shown in its folder, with the system's file manager.
// Only the choice of program and arguments lives here, so that it can be checked
// without starting anything.
struct CFileOpenCommand
{
    QString strProgram;
    QStringList listArguments;
    // Run when the first program fails; empty when there is nothing else to try.
    QString strFallbackProgram;
    QStringList listFallbackArguments;
};

class CFileOpener
{
public:
    enum Platform
    {
        Windows,
        FreeDesktop
    };

    static Platform currentPlatform();
    // The native path of a file: the record's folder and name, with native separators.
    static QString nativePath(const QString& strFilePath, const QString& strFileName, Platform platform);
    static CFileOpenCommand openFile(const QString& strFilePath, const QString& strFileName,
                                     Platform platform);
    static CFileOpenCommand showInFolder(const QString& strFilePath, const QString& strFileName,
                                         Platform platform);
    // Starts the command and returns at once. The opener runs on its own and is watched
    // until it ends: a command with a fallback (a short call on the session bus) runs the
    // fallback when it fails, and when the last one cannot start or ends in failure (no
    // program to open the file, no file manager), onFailed gets why, in words. Nothing is
    // reported once pContext is gone, and the opener is never ended with it.
    static void run(const CFileOpenCommand& command, QObject* pContext,
                    const std::function<void(const QString& strReason)>& onFailed);
    // Why an opener ended as it did, from its exit code (xdg-open's codes on freedesktop systems).
    static QString failureText(const QString& strProgram, int iExitCode, const QByteArray& errorOutput);
};
