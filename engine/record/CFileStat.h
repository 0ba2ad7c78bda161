#pragma once

#include "record/CFileId.h"
#include "record/CFileTime.h"

#include <QString>
#include <QtGlobal>

class CFileInfo;

// What the file system says of one path right now: which file it is (device and inode),
// its kind, size and exact modification time. The actions compare it with what the search
// recorded, so that they never act on a file that changed or was replaced since.
struct CFileStat
{
    bool bExists = false;
    bool bRegular = false;
    bool bFolder = false;
    bool bLink = false; // only when asked not to follow links
    CFileId id;         // inode 0 where the system gives no inode numbers
    qint64 iSize = 0;
    CFileTime lastAccess;
    CFileTime lastWrite;
    CFileTime statusChange;
    quint32 iOwner = 0;
    quint32 iGroup = 0;
    int iMode = 0;     // permission bits
    qint64 iLinks = 1; // names of this file (hard links)
    int iError = 0;    // errno of a failed look-up (ENOENT when the path is gone)

    // Follows links unless bFollowLinks is false, in which case a link is described itself.
    static CFileStat of(const QString& strPath, bool bFollowLinks = true);
#if defined(Q_OS_UNIX)
    // The file an open descriptor stands for.
    static CFileStat ofOpenFile(int iFd);
    // The entry of that name in an open folder; a link is described itself unless bFollowLinks.
    static CFileStat at(int iDirFd, const char* pName, bool bFollowLinks);
#endif
    // Whether this is still the regular file the walk recorded: the same device and inode,
    // where the walk knew them. Size and time are the caller's to compare.
    bool isRecordedFile(const CFileInfo& record) const;
};
