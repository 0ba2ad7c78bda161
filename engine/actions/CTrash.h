#pragma once

#include "CFileOpResult.h"

#include <QString>

// The desktop's trash. On freedesktop systems: the home trash in the user's data folder
// (created when missing) for files on its disk, and the trash at the top of another disk
// (".Trash/<uid>" where the administrator made one, else ".Trash-<uid>") for files there.
// Elsewhere the system's own recycle bin, through Qt. A file that cannot be trashed stays
// where it is.
class CTrash
{
public:
    static CFileOpResult moveToTrash(const QString& strPath);
    // The home trash folder, or empty when the account has no usable home or data folder.
    static QString homeTrash();
};
