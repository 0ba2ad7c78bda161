#pragma once

#include <QString>

// A folder or file the search could not take in, and why: reported, never silent.
struct CSkippedPath
{
    QString strPath;
    QString strReason;
};
