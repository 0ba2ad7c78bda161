#pragma once

#include "grouping/CFolderGroup.h"
#include "record/CFolderRecord.h"

#include <QList>

#include <vector>

class CFileInfo;

// The folder search, from what the file search found: every folder walked (with whether it is
// whole), every file recorded, and the groups of files with identical content. Nothing is
// read: two folders are copies when their files are, which the content comparison decided.
//
//   SameFiles      each folder's files and subfolders by name, with their content, hashed
//                  bottom up (the hash of a folder takes its subfolders' hashes), then the
//                  folders of one hash compared entry by entry
//   SameContent    each folder's contents as a multiset, hashed and then compared the same way
//   KeptElsewhere  for each content, the deepest folder holding all its files; a folder is
//                  kept elsewhere when each of its files' contents reaches outside it
//
// Only the largest are listed: a group whose every folder lies in a folder of another group
// of its kind is left out, and so is a kept-elsewhere folder whose parent is one. Folders that
// are not whole, or whose files are all empty, are no one's copy; empty files count as kept
// anywhere (no content to lose) and, for SameFiles, by name.
class CFolderGroups
{
public:
    struct Kinds
    {
        bool bSameFiles = false;
        bool bSameContent = false;
        bool bKeptElsewhere = false;
    };

    static QList<CFolderGroup> find(const std::vector<CFolderRecord>& folders,
                                    const QList<CFileInfo*>& listRecords,
                                    const QList<QList<CFileInfo*>*>& listContentGroups, const Kinds& kinds);
};
