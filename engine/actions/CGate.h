#pragma once

#include "actions/CFileAction.h"
#include "actions/CProtectedFolders.h"
#include "base/CFileOpResult.h"
#include "record/CFileId.h"
#include "record/CFileStat.h"
#include "record/CFileTime.h"
#include "record/CFolderHandle.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

class CFileInfo;

// The one place every step that removes a name or replaces content passes first (delete,
// trash, move, the emptied folders, hard link, shared copy, and the undo's steps). For the
// file acted on and for the copy the step rests on, it proves:
//   - the folder: opened and known by the device and inode the walk recorded, and kept open,
//     so that no path is resolved twice and the step goes through the folder proven;
//   - the file: looked up in that folder without following a link, the same device, inode,
//     size, modification and status-change time as recorded (our own steps on another name
//     of a hard-linked file aside);
//   - protection: no folder above the file, reached from the file's folder itself, is a
//     protected folder by its identity, whatever path the search or the user took;
//   - the bytes, where times cannot be trusted: compared through the descriptors held;
//   - no other running copy of the program acting on the same file: the file acted on is
//     held with an exclusive advisory lock, the copy it rests on with a shared one, from
//     before the kept copy is proven until the step is done. A lock another process holds is
//     a skip, never a wait.
class CGate
{
public:
    struct Settings
    {
        CProtectedFolders protectedFolders;
        bool bCompareBytes = false; // every delete compares bytes, not only where times cannot be trusted
        // The groups' files are alike, not the same (similar pictures): the copy kept is proven
        // there and unchanged, never compared byte for byte (it differs by nature), and no data
        // is ever linked or shared between them.
        bool bAlike = false;
        qint64 iWritebackSecs = 60; // CWriteback::windowSecs()
    };

    // A record's file found through its folder: the entry itself (a link is described itself)
    // and the file it is.
    struct Located
    {
        std::shared_ptr<const CFolderHandle> pFolder;
        QByteArray name;
        CFileStat entry;
        CFileStat file;
    };

    // A file held open and locked for the length of one step; the lock goes with it.
    class Hold
    {
    public:
        Hold() = default;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release();
        int fd() const { return m_iFd; }
        bool isOpen() const { return m_iFd >= 0; }

    private:
        friend class CGate;
        int m_iFd = -1;
    };

    // What a step rests on once proven: its file, and the copy its group keeps (or shares).
    struct Proof
    {
        Located file;
        Hold fileHold;
        const CFileInfo* pKept = nullptr;
        Located kept;
        Hold keptHold;
    };

    // What the kept copy is needed for.
    enum class Purpose
    {
        Keep, // another copy stays when this one goes: any unchanged copy, or another real name of it
        Share // the data to link or share: another file, on the same file system preferably
    };

    explicit CGate(const Settings& settings);
    CGate(const CGate&) = delete;
    CGate& operator=(const CGate&) = delete;

    const Settings& settings() const { return m_settings; }

    // The folder recorded at that path, opened and proven by its identity; kept open (a few
    // hundred at once), so that a folder proven once stays the one proven.
    std::shared_ptr<const CFolderHandle> folder(const QString& strPath, const CFileId& expected,
                                                CFileOpResult& result);
    // Finds a record's file through its proven folder and checks it against the record.
    CFileOpResult locate(const CFileInfo& record, Located& located);
    // Whether a file, as it is now, is still the file a record describes, unchanged. For a
    // record reached through a link, now describes the file the link leads to.
    static CFileOpResult check(const CFileInfo& record, const CFileStat& now);
    // Whether a folder is a protected folder or lies in one, by identity.
    bool isProtected(const CFolderHandle& folder);

    // The file a step acts on: located, not protected, and (bHold) held with an exclusive lock
    // and checked again through the descriptor held. A name that is a link is not held: its
    // removal removes the link only.
    CFileOpResult proveFile(const CFileInfo& record, bool bHold, Proof& proof);
    // The copy the step rests on: the first candidate (in order; for Share, those on the
    // file's file system first) that is there, unchanged, held with a shared lock and, where
    // the step needs it, equal to the file byte for byte. LastCopy when none is; Differs when
    // the only ones left differ in their bytes; Busy when another running copy holds them.
    CFileOpResult proveKept(const CFileInfo& record, CFileAction::Kind kind,
                            const QList<const CFileInfo*>& listCandidates, Purpose purpose, Proof& proof);
    // Whether removing or linking record, resting on kept, must compare their bytes first: a
    // hard link always; a delete when either file's bytes were not read in this run, were read
    // while its times lay within the writeback window, or the user asked for every file.
    bool needsBytes(CFileAction::Kind kind, const CFileInfo& record, const CFileInfo& kept) const;

    // Holds an entry of a proven folder: opens it (following a link only when bFollow), checks
    // that it is the file described by expected (device, inode, size, both times), and locks it.
    static CFileOpResult hold(const CFolderHandle& folder, const QByteArray& name, bool bFollow,
                              const CFileStat& expected, bool bExclusive, Hold& hold);
    // Byte for byte through two held descriptors, from the start; Differs or an error.
    static CFileOpResult sameBytes(const Hold& a, const Hold& b, qint64 iSize);

    // Removes a folder this action emptied: proven by its recorded identity, not protected,
    // removed from the folder it lies in now, reached from it and not by its path, only while
    // it is empty and still that folder. 0 or an errno.
    int removeEmptiedFolder(const QString& strPath, const CFileId& expected);

    // Our own step changed a file's status-change time (a name of it added or removed).
    void noteOwnChange(const CFileId& id, const CFileTime& statusChange)
    {
        m_hashOwnChange.insert(id, statusChange);
    }

private:
    bool isSettled(const CFileInfo& record) const;
    // The checks after a lock is taken, on result so far: released unless done.
    static CFileOpResult stillNamed(CFileOpResult result, const CFolderHandle& folder, const QByteArray& name,
                                    bool bFollow, bool bName, const CFileStat& now, Hold& held);
    // check(), forgiving a status-change time our own step gave the file.
    CFileOpResult checkNow(const CFileInfo& record, CFileStat now) const;
    // A record's regular file found by opening it through its proven folder (no link followed),
    // locked (exclusive or shared) and checked through the descriptor; ownId: a file this step
    // holds already, which another name of needs no lock of its own.
    CFileOpResult openHeld(const CFileInfo& record, Located& located, bool bExclusive, const CFileId& ownId,
                           Hold& held);
    CFileOpResult proveCandidate(const CFileInfo& record, const CFileInfo& other, CFileAction::Kind kind,
                                 Proof& proof);

    Settings m_settings;
    QSet<CFileId> m_setProtected;                // the protected folders' identities
    QHash<CFileId, bool> m_hashProtectedFolders; // folders met: whether protected
    QHash<QString, std::shared_ptr<const CFolderHandle>> m_hashFolders;
    QHash<CFileId, CFileTime> m_hashOwnChange;
};
