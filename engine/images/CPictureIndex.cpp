/*
 * Keeps fingerprints in a BK-tree whose nodes lie in one vector and link by position. add() walks
 * down by equal distances to a free place, which within() relies on to pass over whole branches.
 */
#include "images/CPictureIndex.h"

#include "images/CPictureHash.h"

#include <cstdlib>

void CPictureIndex::add(quint64 iHash, int iPicture)
{
    const int iNew = int(m_nodes.size());
    m_nodes.push_back({iHash, iPicture});
    if (iNew == 0)
        return;
    int iNode = 0;
    for (;;) {
        const int iDistance = CPictureHash::distance(iHash, m_nodes[size_t(iNode)].iHash);
        int iChild = m_nodes[size_t(iNode)].iFirstChild;
        while (iChild >= 0 && m_nodes[size_t(iChild)].iDistance != iDistance)
            iChild = m_nodes[size_t(iChild)].iNextSibling;
        if (iChild < 0) {
            Node& added = m_nodes[size_t(iNew)];
            added.iDistance = iDistance;
            added.iNextSibling = m_nodes[size_t(iNode)].iFirstChild;
            m_nodes[size_t(iNode)].iFirstChild = iNew;
            return;
        }
        iNode = iChild;
    }
}

void CPictureIndex::within(quint64 iHash, int iMaxDistance, std::vector<int>& found) const
{
    if (m_nodes.empty())
        return;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& node = m_nodes[size_t(stack.back())];
        stack.pop_back();
        const int iDistance = CPictureHash::distance(iHash, node.iHash);
        if (iDistance <= iMaxDistance)
            found.push_back(node.iPicture);
        for (int iChild = node.iFirstChild; iChild >= 0; iChild = m_nodes[size_t(iChild)].iNextSibling) {
            // Everything under a child is exactly the child's iDistance from this node, so the
            // triangle inequality rules out the rest: at distance 5 with a limit of 2, only
            // children at 3 to 7 can lead to a match.
            if (std::abs(m_nodes[size_t(iChild)].iDistance - iDistance) <= iMaxDistance)
                stack.push_back(iChild);
        }
    }
}
