#pragma once

#include <QList>

class CFileInfo;

// Names of one file (hard links: one device and inode) among a result's records. Such names are
// no copies of each other: a group of them alone is nothing to free, and removing them frees the
// data only when no name of the file is left, in the result or elsewhere on its disk.
class CFileNames
{
public:
    // The records are all names of one file (each known by its identity).
    static bool oneFile(const QList<CFileInfo*>& listRecords);
    // Removing these names, all of one file, frees its data: they are all the names it has
    // (links to it, which are no names of it, do not count and free nothing).
    static bool freesData(const QList<const CFileInfo*>& listNames);
    // The same for one name alone, without a list: most rows and steps are one name.
    static bool freesData(const CFileInfo& name);
};
