#pragma once

// What the window can do with the ticked files. The numbers are the operation codes of the
// window's handleCheckedFiles.
struct CFileAction
{
    enum Kind
    {
        Move = 1,
        Copy = 2,
        Trash = 3,
        Delete = 4
    };

    // Trash and delete take a file away from its group; a move or a copy keeps the data.
    static bool removesCopy(Kind kind) { return kind == Trash || kind == Delete; }
    static bool needsTarget(Kind kind) { return kind == Move || kind == Copy; }
};
