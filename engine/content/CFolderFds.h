#pragma once

#include "base/COpenFiles.h"
#include "base/CQtHash.h"
#include "record/CFileIdMap.h"

#include <QString>

#include <mutex>
#include <unordered_map>

class CFileInfo;

// Open folders of the files a comparison reads, so that a file is opened by its name in its
// folder, one step of path lookup, and not by its whole path again for every open (a crowd's
// files are opened once per block). A folder is kept only when it is the one the walk recorded
// (its device and inode). At most a given number stay open, shared by the comparison's threads
// until it ends; a file of a folder beyond them is opened by its path from the nearest open
// folder above it, or by its whole path where there is none.
class CFolderFds
{
public:
    explicit CFolderFds(int iCapacity = COpenFiles::forFolders());
    CFolderFds(const CFolderFds&) = delete;
    CFolderFds& operator=(const CFolderFds&) = delete;
    ~CFolderFds();

    // A descriptor of the record's folder, valid while this object lives; -1 when there is none
    // (no room, not openable, not the recorded folder, no folder descriptors on this system).
    int fdOf(const CFileInfo& record);
    // Opens the record's file with open()'s flags and gives its descriptor, or -1 with errno
    // set: by its name in its folder where that can be kept open; else by its path from the
    // nearest folder above it that is open here (a few steps of lookup, not the dozen of a whole
    // path: a million files in 30,000 folders leave a third of the folders out); else by its
    // whole path. Whichever way, the caller checks that it is the recorded file.
    int openFile(const CFileInfo& record, int iFlags);

private:
    // The nearest open folder above strFolder, and where its path ends in strFolder; -1 for none.
    int nearestOpenAbove(const QString& strFolder, qsizetype& iEnd);

    std::mutex m_mutex;
    CFileIdMap<int> m_hashFds; // -1 for a folder not to be tried again
    std::unordered_map<QString, int, CQtHash>
        m_hashOpenPaths; // the folders open, by the path they were opened by
    int m_iCapacity;
    int m_iOpen = 0;
};
