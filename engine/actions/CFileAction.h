#pragma once

// What can be done with the ticked files, and with an undo journal. The numbers are kept
// as they were first given (they name the kinds in the journals and reports).
struct CFileAction
{
    enum Kind
    {
        Move = 1,
        Copy = 2,
        Trash = 3,
        Delete = 4,
        HardLink = 5,   // the file becomes a second name of its group's kept copy
        SharedCopy = 6, // the file's blocks are shared with the kept copy's (the kernel compares them)
        Restore = 7     // an earlier trash or move undone from its journal
    };

    // Trash and delete take a file away from its group; a move or a copy keeps the data.
    static bool removesCopy(Kind kind) { return kind == Trash || kind == Delete; }
    static bool needsTarget(Kind kind) { return kind == Move || kind == Copy; }
    // Every name stays, its data shared with the group's kept copy.
    static bool sharesData(Kind kind) { return kind == HardLink || kind == SharedCopy; }
    // Each of these needs a copy of the group left as it is (to keep, or to share with).
    static bool needsKeptCopy(Kind kind) { return removesCopy(kind) || sharesData(kind); }
    // Recorded in the undo journal as it goes: the files are still somewhere to bring back from.
    static bool canUndo(Kind kind) { return kind == Trash || kind == Move; }
    // Space comes free: the file's last name goes, or its data is shared.
    static bool freesSpace(Kind kind) { return removesCopy(kind) || sharesData(kind); }
};
