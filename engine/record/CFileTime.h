#pragma once

#include <QtGlobal>

// A file time as the file system keeps it: whole seconds since 1970 and the nanoseconds past
// them. Kept apart, so that any year a file system can hold (before 1900, after 2262) is
// kept without overflow and ordered by its true value.
struct CFileTime
{
    qint64 iSecs = 0;
    qint32 iNsecs = 0; // 0 to 999,999,999

    bool operator==(const CFileTime& other) const { return iSecs == other.iSecs && iNsecs == other.iNsecs; }
    bool operator!=(const CFileTime& other) const { return !(*this == other); }
    bool operator<(const CFileTime& other) const
    {
        return iSecs != other.iSecs ? iSecs < other.iSecs : iNsecs < other.iNsecs;
    }

    static CFileTime fromMSecs(qint64 iMSecs)
    {
        const qint64 iSecs = iMSecs / 1000 - (iMSecs % 1000 < 0 ? 1 : 0);
        return {iSecs, qint32((iMSecs - iSecs * 1000) * 1000000)};
    }
};
