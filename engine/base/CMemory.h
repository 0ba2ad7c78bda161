#pragma once

// The process's heap.
class CMemory
{
public:
    // Hands memory that was freed back to the system where the allocator keeps it otherwise
    // (glibc keeps freed small blocks, so a process stays at the size of its peak).
    static void returnFreed();
};
