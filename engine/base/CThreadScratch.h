#pragma once

#include <cstddef>

// Buffers a thread keeps from one task to the next, for the blocks that reading and comparing
// files go through. They are plain data of the thread, so that the C library has no destructor
// to register for them (with no memory to register one, it ends the process); the work that
// uses them on a thread frees them before that thread ends, by holding a Release.
class CThreadScratch
{
public:
    enum Slot
    {
        Read,     // the blocks a digest or a comparison reads
        CompareA, // the two sides of a byte-for-byte comparison
        CompareB,
        kSlots
    };
    // At least iSize bytes, in place of any smaller buffer of that slot (whose bytes are not
    // kept); throws std::bad_alloc.
    static char* get(Slot slot, std::size_t iSize);
    // Frees this thread's buffers.
    static void release() noexcept;

    struct Release
    {
        Release() = default;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() { CThreadScratch::release(); }
    };
};
