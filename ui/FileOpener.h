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
    // Starts the command and returns at once: the viewer or file manager runs on its own.
    // A command with a fallback (a short call on the session bus) runs as a child of
    // pContext, and the fallback starts when it fails. onFailed gets the program that could
    // not be started.
    static void run(const CFileOpenCommand& command, QObject* pContext,
                    const std::function<void(const QString& strProgram)>& onFailed);
};
