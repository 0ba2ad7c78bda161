#pragma once

#include "record/CFileId.h"

#include <cstddef>
#include <vector>

// Values by file identity, kept flat (open addressing, linear probing) for lookups made once per
// file read: no node to chase, no division. Growing goes through std::vector, so that a lack
// of memory throws std::bad_alloc and leaves the map as it was (an insert into a QHash of Qt
// 6.4 cannot throw, and ends the process instead). Identities must be known (isKnown()).
template <typename T> class CFileIdMap
{
public:
    // The value of id, or null.
    const T* find(const CFileId& id) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[freeOrSame(id)];
        return slot.bUsed ? &slot.value : nullptr;
    }
    // Adds id with value; one already there keeps its value.
    void insert(const CFileId& id, const T& value)
    {
        if (2 * (m_iCount + 1) > m_slots.size())
            grow();
        Slot& slot = m_slots[freeOrSame(id)];
        if (slot.bUsed)
            return;
        slot = {id, value, true};
        ++m_iCount;
    }
    template <typename F> void forEach(F fn) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.bUsed)
                fn(slot.id, slot.value);
        }
    }
    size_t size() const { return m_iCount; }

private:
    struct Slot
    {
        CFileId id;
        T value{};
        bool bUsed = false;
    };

    size_t mask() const { return m_slots.size() - 1; }
    size_t slotOf(const CFileId& id) const
    {
        quint64 h = id.iInode * 0x9E3779B97F4A7C15ULL ^ id.iDevice * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        return static_cast<size_t>(h) & mask();
    }
    size_t freeOrSame(const CFileId& id) const
    {
        size_t i = slotOf(id);
        while (m_slots[i].bUsed && m_slots[i].id != id)
            i = (i + 1) & mask();
        return i;
    }
    void grow()
    {
        std::vector<Slot> vecOld(m_slots.empty() ? 64 : 2 * m_slots.size()); // may throw: nothing changed
        vecOld.swap(m_slots);
        for (const Slot& slot : vecOld) {
            if (slot.bUsed)
                m_slots[freeOrSame(slot.id)] = slot;
        }
    }

    std::vector<Slot> m_slots; // a power of two in size, at most half used
    size_t m_iCount = 0;
};
