#pragma once

#include "record/CFileId.h"

#include <QString>

// A folder the walk went through, kept for the folder search: where and which it is, and
// whether the walk took in everything in it. A folder that held anything not recorded (an
// entry the options left out, a link, a mounted file, a subfolder that could not be walked or
// was reached before) is not whole: it can be no one's copy, and it is never removed as one.
struct CFolderRecord
{
    QString strPath;
    CFileId id;
    bool bWhole = true;
};
