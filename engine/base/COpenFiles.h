#pragma once

// The process's budget of open files, in one place: the files a content comparison keeps open
// at once, the folders it keeps open to open those files by name, and the limit the programs
// that search raise at start.
class COpenFiles
{
public:
    // Files read at once, in all threads together: at most this many.
    static constexpr int kMaxFiles = 128;
    // The same, fewer when the process may open few files (a quarter of its limit).
    static int forFiles();
    // Folders kept open: what the process may open, less forFiles() and 1,024 (or half the
    // limit, where that is less) for everything else. A folder left out is a file opened by its
    // path from the nearest open folder above it.
    static int forFolders();
    // Lets the process open as many files as its hard limit allows, up to what a comparison can
    // use: desktops start programs at 1,024 (a limit kept for select(), which nothing here
    // uses) with far more allowed. Called once at start by the programs that search.
    static void raiseLimit();
};
