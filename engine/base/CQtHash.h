#pragma once

#include <QHashFunctions>

#include <cstddef>

// Hashes any key Qt hashes (qHash, found where the key's type is declared) for the standard
// containers. The search's own sets and maps are std::unordered_set and _map: when memory
// runs out their inserts throw std::bad_alloc, which ends the search with its message, where
// an insert into a QHash of Qt 6.4 (declared noexcept, yet allocating) ends the process.
struct CQtHash
{
    template <typename T> std::size_t operator()(const T& value) const noexcept { return qHash(value); }
};
