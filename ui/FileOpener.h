#pragma once

#include <QString>
#include <QStringList>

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
    // Runs the command and waits for it; its result is of no interest.
    static void run(const CFileOpenCommand& command);
};
