#pragma once

#include <QHashFunctions>
#include <QtGlobal>

// Which file or folder an entry is: its device and inode. Two entries with one id are one
// file, whatever their paths (hard links, bind mounts, links on the way). An inode of 0 is
// "not known" (a system without inode numbers).
struct CFileId
{
    quint64 iDevice = 0;
    quint64 iInode = 0;

    bool isKnown() const { return iInode != 0; }
    bool operator==(const CFileId& other) const { return iDevice == other.iDevice && iInode == other.iInode; }
    bool operator!=(const CFileId& other) const { return !(*this == other); }
};

inline size_t qHash(const CFileId& id, size_t iSeed = 0) noexcept
{
    return qHashMulti(iSeed, id.iDevice, id.iInode);
}
