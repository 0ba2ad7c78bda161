#pragma once

#include "base/CFileOpResult.h"

#include <QByteArray>
#include <QString>

class CFolderHandle;

// The desktop's trash. On freedesktop systems: the home trash in the user's data folder
// (created when missing) for files on its disk, and the trash at the top of another disk
// (".Trash/<uid>" where the administrator made one, else ".Trash-<uid>") for files there.
// Elsewhere the system's own recycle bin, through Qt. A file that cannot be trashed stays
// where it is.
class CTrash
{
public:
    // The entry of that name in an open folder (a link is trashed as the link).
    static CFileOpResult moveToTrash(const CFolderHandle& folder, const QByteArray& name);
    // The same by path: its folder is opened, then the above.
    static CFileOpResult moveToTrash(const QString& strPath);
    // The home trash folder, or empty when the account has no usable home or data folder.
    static QString homeTrash();
};
