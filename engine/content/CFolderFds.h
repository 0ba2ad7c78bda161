#pragma once

#include "record/CFileId.h"

#include <QHash>

#include <mutex>

class CFileInfo;

// Open folders of the files a comparison reads, so that a file is opened by its name in its
// folder, one step of path lookup, and not by its whole path again for every open (a crowd's
// files are opened once per block). A folder is kept only when it is the one the walk recorded
// (its device and inode). At most a given number stay open, shared by the comparison's threads
// until it ends; files of the folders beyond them are opened by path, as without this.
class CFolderFds
{
public:
    explicit CFolderFds(int iCapacity = capacityForLimit());
    CFolderFds(const CFolderFds&) = delete;
    CFolderFds& operator=(const CFolderFds&) = delete;
    virtual ~CFolderFds();

    // A descriptor of the record's folder, valid while this object lives; -1 when there is none
    // (no room, not openable, not the recorded folder, no folder descriptors on this system).
    int fdOf(const CFileInfo& record);

    // What the process may open, less what the comparison keeps open itself and 1,024 (or
    // half the limit, where that is less) for everything else: a folder left out is a file
    // opened by its whole path.
    static int capacityForLimit();
    // Lets the process open as many files as its hard limit allows, up to what a comparison can
    // use: desktops start programs at 1,024 (a limit kept for select(), which nothing here
    // uses) with far more allowed. Called once at start by the programs that search.
    static void raiseOpenFileLimit();

private:
    std::mutex m_mutex;
    QHash<CFileId, int> m_hashFds; // -1 for a folder not to be tried again
    int m_iCapacity;
    int m_iOpen = 0;
};
