#pragma once

#include "record/CFileId.h"
#include "record/CFileTime.h"

#include <QString>

#include <vector>

class CSearchProgress;
class CWalkOptions;

// One entry of a listed folder: a regular file or a folder, links already followed.
struct CDirEntry
{
    QString strName;
    bool bFolder = false;
    bool bLink = false; // the entry is a symbolic link to the file or folder
    qint64 iSize = 0;
    qint64 iCreationTime = 0; // seconds since the epoch
    qint64 iLastAccessTime = 0;
    qint64 iLastWriteTime = 0;
    // Which file or folder this is, its names (hard links), and its exact modification and
    // status-change times; zero where the lister cannot tell (through QDir).
    CFileId id;
    quint32 iLinks = 1;
    // The entry is the root of a mount: a file bind-mounted over this name, maybe one seen
    // under its own name too. False where the system cannot tell (Linux before 5.8).
    bool bMountRoot = false;
    CFileTime lastWrite;
    CFileTime statusChange;
    // Left out by the search options: counted by the walk, never entered nor recorded.
    bool bLeftOut = false;
};

// Lists one folder the way QDir does with Dirs | Files | NoDotAndDotDot and its default
// sort (by name, ignoring case): broken links and special files are left out, and hidden
// entries too unless options are given; with options, the entries they leave out (hidden
// ones among them) are listed marked bLeftOut, so that the walk can count them. On POSIX systems it reads the
// folder directly, which avoids the cost of QFileInfo and QDateTime for every file; elsewhere it goes through
// QDir.
class CDirLister
{
public:
    // False when the folder cannot be listed; entries is then empty. Throws CSearchStopped
    // when a stop is asked for on pProgress during a long listing.
    static bool list(const QString& strFolder, std::vector<CDirEntry>& entries,
                     const CSearchProgress* pProgress = nullptr, const CWalkOptions* pOptions = nullptr);
};
