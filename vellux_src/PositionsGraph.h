#ifndef VELLUX_POSITIONSGRAPH_H
#define VELLUX_POSITIONSGRAPH_H

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "BasicVector.h"

// An undirected graph of positions joined by segments, for waypoints. Nodes
// are found by their position, compared component by component with exact
// float equality; when several nodes share a position, the last listed one
// is taken. The path search answers the number of segments of the first path
// found depth first, which need not be the shortest, and writes the nodes it
// visits to standard output.
class PositionsGraph {
public:
    struct PGNode {
        explicit PGNode(const Float3& at) : position(at), visited(false) {}

        Float3 position;
        bool visited;
        // One entry per segment added, in the order they were added.
        std::vector<PGNode*> neighbours;
    };

    PositionsGraph() = default;
    PositionsGraph(const PositionsGraph&) = delete;
    PositionsGraph& operator=(const PositionsGraph&) = delete;

    void clear();
    void addSegment(const Float3& a, const Float3& b);
    void removeSegment(const Float3& a, const Float3& b);
    // Segments from start to goal; 0 when they are the same node; -1 when
    // there is no node at start or no path.
    int findPath(const Float3& start, const Float3& goal) const;
    void printDebug() const;

private:
    struct PositionHash {
        size_t operator()(const Float3& position) const;
    };
    typedef std::unordered_map<Float3, std::vector<PGNode*>, PositionHash> PositionIndex;

    const std::vector<PGNode*>& listedNodesAt(const Float3& position) const;
    PGNode* lastListedNodeAt(const Float3& position) const;
    PGNode* createNode(const Float3& position);
    void takeOutOfList(PGNode* node);
    void unlinkFromNodesAt(const Float3& at, const Float3& neighbourAt);

    // The node list, in creation order.
    std::vector<PGNode*> nodes;
    // The listed nodes of each position, in list order.
    PositionIndex nodesByPosition;
    // Every node made since the last clear, including those that left the
    // list: a node linked to itself can leave it while still listed as a
    // neighbour.
    std::vector<std::unique_ptr<PGNode>> ownedNodes;
};

#endif
