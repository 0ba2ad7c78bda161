#pragma once

#include "base/CFileOpResult.h"

#include <QByteArray>

class CFolderHandle;
struct CFileStat;

// Space freed without removing a name: a duplicate made to share the data of the copy its
// group keeps. Both take the entries of open folders, each checked right before (kept and
// checked: what the checks found), and touch nothing unless both are still those files.
class CDataSharing
{
public:
    // The entry at name becomes a hard link to the kept copy (so it takes the kept copy's
    // owner, mode and times): the link is made beside it under a name of our own and swapped
    // with it in one step, the file's old name removed only once it proved to be the file
    // checked. On the same file system only.
    static CFileOpResult linkAt(const CFolderHandle& keptFolder, const QByteArray& keptName,
                                const CFileStat& kept, const CFolderHandle& folder, const QByteArray& name,
                                const CFileStat& checked);
    // The file at name shares the kept copy's blocks (FIDEDUPERANGE): the kernel compares the
    // bytes under its own locks and shares nothing that differs, so the result can never join
    // two different files. Names, owners, modes and times stay. iFreed: the file's blocks that
    // no other file shared before and that it shares now.
    static CFileOpResult shareAt(const CFolderHandle& keptFolder, const QByteArray& keptName,
                                 const CFileStat& kept, const CFolderHandle& folder, const QByteArray& name,
                                 const CFileStat& checked, qint64& iFreed);
    // The bytes of an open file in extents that it shares with no other file; -1 where the
    // file system cannot say.
    static qint64 unsharedBytes(int iFd);
};
