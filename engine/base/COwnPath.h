#pragma once

#include <QString>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

// Whether a file or folder the program reads back (its journals, its cache) is the user's own:
// no link, of the kind expected, owned by the user the process runs as, and writable by no one
// else. Anything else may have been put there or changed by someone else.
class COwnPath
{
public:
    enum Kind
    {
        Folder,
        File
    };
    // Why the entry at the path (not following a link) is not the user's own; empty when it is.
    static QString problem(const QString& strPath, Kind kind);
#if defined(Q_OS_UNIX)
    // The same for what stat said of it (an entry looked up, or a descriptor opened).
    static QString problem(const QString& strPath, const struct stat& st, Kind kind);
#endif
};
