#pragma once

#include <QtGlobal>

#include <vector>

// The fingerprints of a search's pictures, for finding those near one: a BK-tree under the
// Hamming distance. Each node's children hang by their distance to it, so a search within d of
// a fingerprint q enters only the children at distance k with |k - dist(q, node)| <= d (the
// triangle inequality): about log n nodes for a small d, not every picture.
class CPictureIndex
{
public:
    // Adds a picture's fingerprint under its number.
    void add(quint64 iHash, int iPicture);
    // The pictures within iMaxDistance of iHash, appended to found.
    void within(quint64 iHash, int iMaxDistance, std::vector<int>& found) const;
    size_t size() const { return m_nodes.size(); }

private:
    struct Node
    {
        quint64 iHash;
        int iPicture;
        int iFirstChild = -1; // children in a list by their distance, each node's next sibling
        int iNextSibling = -1;
        int iDistance = 0; // to its parent
    };
    std::vector<Node> m_nodes;
};
