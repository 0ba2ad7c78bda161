#pragma once

#include <QString>

// How one file fared in an action, and why when it was not done.
struct CFileOpResult
{
    enum Reason
    {
        Done,
        // Skipped: a check said no before anything was touched.
        Missing,      // the file is no longer there
        Replaced,     // another file, or no longer a regular file, stands at its path
        Changed,      // its size or modification or status-change time differ from what the search saw
        FolderMoved,  // the folder it was found in is no longer at that path (renamed, swapped for a link)
        LastCopy,     // no other copy of its group is left unchanged: this one is kept
        KeptByChoice, // the copy kept in a group whose files were all ticked
        Protected,    // it lies in a protected folder
        TargetExists, // something of that name is at the target already
        OtherDevice,  // a link or shared copy: not on the file system of the group's kept copy
        SameFile,     // a link or shared copy: already the kept copy's file
        NotShared,    // a shared copy: the kernel found the bytes different and shared nothing
        IsLink,       // a link or shared copy: the name is a symbolic link, which holds no data
        Differs,      // compared byte for byte, it is not the same as the copy its group keeps
        Busy,         // another running copy of the program is acting on it or on its kept copy
        NotMounted,   // an undo: the disk the file came from is not mounted
        Cancelled,    // the user stopped the action before this file
        // Failed: the system refused.
        PermissionDenied,
        NoSpace,
        ReadOnly,
        NoTrash, // no trash can take the file
        Error    // anything else, with the system's own words
    };

    Reason reason = Done;
    QString strDetail; // the system's message or more about the reason; may be empty

    CFileOpResult() = default;
    CFileOpResult(Reason r, const QString& strText = QString()) : reason(r), strDetail(strText) {}
    bool isDone() const { return reason == Done; }
    bool isSkipped() const { return reason >= Missing && reason <= Cancelled; }
    bool isFailed() const { return reason >= PermissionDenied; }

    // The reason as the report shows it, with the detail where there is one.
    QString text() const;
    // The result of a failed system call, from its errno.
    static CFileOpResult fromErrno(int iErrno);
};
