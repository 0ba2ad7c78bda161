#pragma once

#include "record/CFileStat.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An open folder, and the entries in it reached through it: once the folder is open and known
// to be the one expected (by its device and inode), a name in it means an entry of that
// folder, whatever happens meanwhile to the path that led there (a parent renamed, swapped
// for a link). The file actions check and act on files this way, so that what they check is
// what they touch. On systems without folder descriptors it keeps the path and goes by it.
class CFolderHandle
{
public:
    CFolderHandle() = default;
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;
    ~CFolderHandle();

    // Opens the folder at a path (links along it followed); 0 or an errno.
    int open(const QString& strPath);
    // Opens the folder of a name in an open folder, never through a link: a link there (or
    // anything but a folder) gives ENOTDIR. 0 or an errno.
    int openAt(const CFolderHandle& parent, const QByteArray& name);
    // Opens the folder this one lies in now, reached from this one, not by a path (its path is
    // the path's parent, for messages). 0 or an errno.
    int openParentOf(const CFolderHandle& child);
    // Makes a folder of that name in this one (the umask applies); 0, EEXIST or an errno.
    int makeAt(const QByteArray& name, int iMode = 0777) const;
    // Removes the empty folder of that name in this one while it is still the folder expected
    // (by device and inode); 0 or an errno (ESTALE when another folder has that name now).
    int removeFolderAt(const QByteArray& name, const CFileId& expected) const;
    // The folder itself, as it is now.
    CFileStat stat() const;
    const QString& path() const { return m_strPath; }
    // The entry of a name (bytes, as CPath::native gives them) in this folder.
    CFileStat statAt(const QByteArray& name, bool bFollowLinks = false) const;
    // Every name in it now but "." and "..", read through the folder itself; 0 or an errno.
    int names(QList<QByteArray>& listNames) const;
    // The path of a name in it, for messages and for the trash's record of where it was.
    QString pathOf(const QByteArray& name) const;

#if defined(Q_OS_UNIX)
    int fd() const
    {
        return m_iFd;
    }
#endif

private:
    void close();

    QString m_strPath;
    int m_iFd = -1;
};
