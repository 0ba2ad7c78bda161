#pragma once

#include <QDir>
#include <QString>

// Where the window keeps its two files, both in one folder: the settings (twinsift.cfg) and
// the last search's store (twinsift.db). The current folder when started from a terminal, the
// user's data folder when started from the menu; named once at start and handed down.
struct DataFiles
{
    explicit DataFiles(const QString& strFolder = QStringLiteral("."))
        : strCfgFile(QDir(strFolder).filePath(QStringLiteral("twinsift.cfg"))),
          strStoreFile(QDir(strFolder).filePath(QStringLiteral("twinsift.db")))
    {
    }

    QString strCfgFile;
    QString strStoreFile;
};
