#pragma once

#include "base/CFileOpResult.h"
#include "record/CFileId.h"

#include <QByteArray>
#include <QString>

class CFolderHandle;

// The desktop's trash. On freedesktop systems: the home trash in the user's data folder
// (created when missing) for files on its disk, and the trash at the top of another disk for
// files there: ".Trash/<uid>" where the administrator made ".Trash" (a real folder with the
// sticky bit) and that folder is the user's own with mode 0700, else ".Trash-<uid>" (made
// when missing, and held to the same).
// Elsewhere the system's own recycle bin, through Qt. A file that cannot be trashed stays
// where it is.
class CTrash
{
public:
    // Where a trashed file went: its path in the trash and the trash's record of it.
    struct Placed
    {
        QString strFile;
        QString strInfo;
        CFileId folder; // the trash's files/ folder
    };
    // The entry of that name in an open folder (a link is trashed as the link); pPlaced, when
    // given, learns where it went.
    static CFileOpResult moveToTrash(const CFolderHandle& folder, const QByteArray& name,
                                     Placed* pPlaced = nullptr);
    // The same by path: its folder is opened, then the above.
    static CFileOpResult moveToTrash(const QString& strPath);
    // The home trash folder, or empty when the account has no usable home or data folder.
    static QString homeTrash();
};
