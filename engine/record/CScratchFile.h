#pragma once

#include <QByteArray>

class CFolderHandle;

// A file the program writes under a name of its own before it takes its real name: the name
// says what it is ("<prefix><random>"), and the file is locked for as long as the writer has
// it open, so that a later run can tell the leftovers of a killed run (no one holds them)
// from the files of a run going on, and remove only those. A scratch file not kept is removed
// when the object goes.
class CScratchFile
{
public:
    // The prefixes in use; each names what the file would have become.
    static constexpr const char* kCopyPrefix = ".twinsift-unfinished-copy-";
    static constexpr const char* kStorePrefix = "twinsift.db.unfinished-";

    CScratchFile() = default;
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    ~CScratchFile();

    // Makes a new file in the folder, open for writing; 0 or an errno. The folder must outlive
    // this object.
    int create(const CFolderHandle& folder, const QByteArray& prefix, int iMode = 0600);
    int fd() const { return m_iFd; }
    const QByteArray& name() const { return m_name; }
    // The file has its real name now: nothing is removed, and the lock goes with the descriptor.
    void keep();
    // Closes the descriptor now (the lock stays until the object goes); 0 or an errno, since a
    // full disk may show only here.
    int closeFile();

    // Removes the files of that prefix in the folder that no running process holds; how many.
    static int sweep(const CFolderHandle& folder, const QByteArray& prefix);

private:
    const CFolderHandle* m_pFolder = nullptr;
    QByteArray m_name;
    int m_iFd = -1;
    int m_iLockFd = -1;
    bool m_bKept = false;
};
