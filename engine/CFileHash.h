#pragma once

#include <QList>
#include <QString>

#include <vector>

class CFileInfo;

// Decides which files of one candidate group have identical content and gives each
// of them the MD5 of its whole content.
//
// The files are compared side by side, block by block, and a file is dropped as soon
// as the bytes read so far match no other file of the group, so a file that differs
// from all others is read only up to the block in which it differs. Files that agree
// so far form a class; a class splits when its members' next blocks differ, and each
// class is followed on its own, since files of different classes can never agree again.
// Files of different recorded sizes start in different classes for the same reason.
//
// Open files are bounded by maxOpenFiles() whatever the size of the group: a class with
// more members than that is read one file at a time (open, read at the offset, close)
// with blocks small enough to keep all of them in memory, until it has split into
// classes small enough to keep their files open. Classes are finished depth first, so
// the open files at any moment all belong to one such class.
//
// Members of a finished class are byte-for-byte identical, so the MD5 is computed once
// per class, from one member, and given to all of them: from the bytes already in memory
// when the whole file was read in one block, else by reading that member once more.
// The result is the same as keeping a running MD5 of every file and dropping files whose
// count or digest no other file shares, only with less reading and hashing.
class CFileHash
{
public:
    explicit CFileHash(int iMaxOpen = maxOpenFiles());
    CFileHash(const CFileHash&) = delete;
    CFileHash& operator=(const CFileHash&) = delete;
    virtual ~CFileHash();

    // Fills files with copies of the group's records that share their content with
    // another record of the group, in group order, each with strFullMD5 set. Returns 0.
    int compute(const QList<CFileInfo*>& group);

    // The surviving record copies; owned by this object.
    QList<CFileInfo*> files;

    // At most this many files open at once; fewer when the process may open few files.
    static constexpr int kMaxOpenFiles = 128;
    static int maxOpenFiles();
    static constexpr qint64 kBlockSize = 256 * 1024;
    // Memory for one pass over a class whose files are not kept open.
    static constexpr qint64 kClosedPassBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMinBlockSize = 256;

private:
    struct Pending;
    struct Finished
    {
        QList<int> members;
        QString strDigest; // empty until known
    };
    void compareClass(Pending& cls, std::vector<Pending>& stack, QList<Finished>& finished);
    bool hashClass(Finished& cls, QList<int>& unreadable);

    int m_iMaxOpen;
};
