#pragma once

// The process's heap.
class CMemory
{
public:
    // Hands memory that was freed back to the system where the allocator keeps it otherwise
    // (glibc keeps freed small blocks, so a process stays at the size of its peak).
    static void returnFreed();
    // glibc gives each new thread an arena of its own (up to eight per core) and keeps in each
    // what was freed there; a few shared arenas keep less, at the peak of a search and in a
    // long-lived process after it. Called before any thread starts.
    static void shareArenas();
};
