#pragma once

#include "base/CFileOpResult.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CFolderHandle;
struct CFileStat;

// The file operations of the actions, on entries of open folders (CFolderHandle): the name
// is looked up in the folder that was checked, never through a path resolved again. None of
// them writes through a link or over anything at its target: any entry of the target's name
// (file, folder, link, dangling link) is a clash. A move or copy keeps the modification time,
// the permission bits and, where the process may set them (as root), the owner and group;
// where it must copy the content, it writes into the target folder under a scratch name
// (CScratchFile) and gives the file its name only when it is complete, so a failure leaves
// no partial file and the source where it was.
class CFileOps
{
public:
    // Called now and then while content is copied, with the bytes of this file copied so far.
    using Progress = std::function<void(qint64 iBytes)>;

    static CFileOpResult removeAt(const CFolderHandle& folder, const QByteArray& name);
    // checked: the source as it was checked right before; a copy across disks reads only that
    // file, and the source is removed only while it is still that file.
    static CFileOpResult moveAt(const CFolderHandle& from, const QByteArray& name, const CFileStat& checked,
                                const CFolderHandle& to, const QByteArray& targetName,
                                const Progress& progress = Progress());
    // A link is copied as the file it leads to when bFollowLink, else refused.
    static CFileOpResult copyAt(const CFolderHandle& from, const QByteArray& name, const CFileStat& checked,
                                bool bFollowLink, const CFolderHandle& to, const QByteArray& targetName,
                                const Progress& progress = Progress());
    // Renames within one file system, failing (EEXIST) when anything has the target's name;
    // 0 or an errno.
    static int renameNoReplaceAt(const CFolderHandle& from, const QByteArray& name, const CFolderHandle& to,
                                 const QByteArray& targetName);

    // The same on paths: the folders of both are opened, then the above.
    static CFileOpResult remove(const QString& strPath);
    static CFileOpResult move(const QString& strSource, const QString& strTarget,
                              const Progress& progress = Progress());
    static CFileOpResult copy(const QString& strSource, const QString& strTarget,
                              const Progress& progress = Progress());
};
