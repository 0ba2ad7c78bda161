/*
 * Keeps one growing buffer per slot and thread, reused until release().
 */
#include "base/CThreadScratch.h"

#include <new>

namespace {
struct Buffer
{
    char* pData;
    std::size_t iCapacity;
};
thread_local Buffer t_buffers[CThreadScratch::kSlots] = {};
} // namespace

char* CThreadScratch::get(Slot slot, std::size_t iSize)
{
    Buffer& buffer = t_buffers[slot];
    if (iSize > buffer.iCapacity) {
        delete[] buffer.pData;
        // Cleared before new, which may throw: release() would otherwise delete the freed pointer
        // again.
        buffer = {nullptr, 0};
        buffer.pData = new char[iSize];
        buffer.iCapacity = iSize;
    }
    return buffer.pData;
}

void CThreadScratch::release() noexcept
{
    for (Buffer& buffer : t_buffers) {
        delete[] buffer.pData;
        buffer = {nullptr, 0};
    }
}
