#pragma once

#include "record/CFileInfo.h"

#include <QString>

#include <memory>
#include <vector>

class CSearchProgress;
class CWalkOptions;

// One entry of a listed folder: a regular file or a folder, links already followed.
//
// What the entry is (its name, size, times, device and inode, and its exact modification and
// status-change times; zero where the lister cannot tell, through QDir) is kept in the record
// the walk keeps for a file, made here: a folder of a million files is then held once, not
// once as listed and once more as recorded, and its sort moves 16 bytes an entry.
struct CDirEntry
{
    std::unique_ptr<CFileInfo> pInfo; // strFilePath, folderId and bLink are the walk's to set
    quint32 iLinks = 1;               // its names (hard links)
    bool bFolder = false;
    bool bLink = false; // the entry is a symbolic link to the file or folder
    // The entry is the root of a mount: a file bind-mounted over this name, maybe one seen
    // under its own name too. False where the system cannot tell (Linux before 5.8).
    bool bMountRoot = false;
    // Left out by the search options: counted by the walk, never entered nor recorded.
    bool bLeftOut = false;

    CDirEntry() : pInfo(std::make_unique<CFileInfo>()) {}
    const QString& name() const { return pInfo->strFileName; }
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
