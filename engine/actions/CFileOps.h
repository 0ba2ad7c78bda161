#pragma once

#include "CFileOpResult.h"

#include <QString>

#include <functional>

// The file operations of the actions, on paths. None of them writes through a link or over
// anything at its target: any entry of the target's name (file, folder, link, dangling link)
// is a clash. A move or copy keeps the modification time and the permission bits; where it
// must copy the content, it writes beside the target under a temporary name and puts the
// file in place only when it is complete, so a failure leaves no partial file and the
// source where it was.
class CFileOps
{
public:
    // Called now and then while content is copied, with the bytes of this file copied so far.
    using Progress = std::function<void(qint64 iBytes)>;

    static CFileOpResult remove(const QString& strPath);
    static CFileOpResult move(const QString& strSource, const QString& strTarget,
                              const Progress& progress = Progress());
    static CFileOpResult copy(const QString& strSource, const QString& strTarget,
                              const Progress& progress = Progress());
    // Renames within one file system, failing (EEXIST) when anything has the target's name;
    // 0 or an errno.
    static int renameNoReplace(const QString& strSource, const QString& strTarget);
    // Puts a finished file in the place of another at once (an existing file is replaced, a
    // folder is not); false with the system's reason.
    static bool replaceWith(const QString& strNew, const QString& strTarget, QString& strError);
};
