#include "PositionsGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

// Equal positions hash alike: -0 is folded into +0. A position holding a
// not-a-number equals nothing, itself included, so it is never found.
size_t PositionsGraph::PositionHash::operator()(const Float3& position) const {
    size_t hash = 0;
    for (unsigned i = 0; i < 3; i++) {
        const float component = position[i] + 0.f;
        uint32_t bits;
        std::memcpy(&bits, &component, sizeof bits);
        hash = hash * 0x9e3779b1u + bits;
    }
    return hash;
}

namespace {

bool holdsNotANumber(const Float3& position) {
    return std::isnan(position.x()) || std::isnan(position.y()) || std::isnan(position.z());
}

} // namespace

void PositionsGraph::clear() {
    nodes.clear();
    nodesByPosition.clear();
    ownedNodes.clear();
}

const std::vector<PositionsGraph::PGNode*>& PositionsGraph::listedNodesAt(const Float3& position) const {
    static const std::vector<PGNode*> none;
    const auto found = nodesByPosition.find(position);
    return found == nodesByPosition.end() ? none : found->second;
}

PositionsGraph::PGNode* PositionsGraph::lastListedNodeAt(const Float3& position) const {
    const std::vector<PGNode*>& listed = listedNodesAt(position);
    return listed.empty() ? nullptr : listed.back();
}

PositionsGraph::PGNode* PositionsGraph::createNode(const Float3& position) {
    ownedNodes.push_back(std::make_unique<PGNode>(position));
    PGNode* const node = ownedNodes.back().get();
    nodes.push_back(node);
    if (!holdsNotANumber(position)) {
        nodesByPosition[position].push_back(node);
    }
    return node;
}

void PositionsGraph::takeOutOfList(PGNode* node) {
    nodes.erase(std::find(nodes.begin(), nodes.end(), node));
    std::vector<PGNode*>& samePosition = nodesByPosition[node->position];
    samePosition.erase(std::find(samePosition.begin(), samePosition.end(), node));
    if (samePosition.empty()) {
        nodesByPosition.erase(node->position);
    }
}

// The last node found at each end is linked; an end never matches the node
// taken for the other, so a segment from a position to itself makes a node.
void PositionsGraph::addSegment(const Float3& a, const Float3& b) {
    PGNode* nodeA = lastListedNodeAt(a);
    PGNode* nodeB = a == b ? nullptr : lastListedNodeAt(b);
    if (nodeA == nullptr) {
        nodeA = createNode(a);
    }
    if (nodeB == nullptr) {
        nodeB = createNode(b);
    }
    nodeB->neighbours.push_back(nodeA);
    nodeA->neighbours.push_back(nodeB);
}

// Each node at `at`, in list order, loses its first neighbour at
// `neighbourAt`; the first one left alone leaves the list and ends the pass.
void PositionsGraph::unlinkFromNodesAt(const Float3& at, const Float3& neighbourAt) {
    for (PGNode* node : listedNodesAt(at)) {
        std::vector<PGNode*>& neighbours = node->neighbours;
        const auto link = std::find_if(neighbours.begin(), neighbours.end(),
                                       [&](const PGNode* n) { return n->position == neighbourAt; });
        if (link != neighbours.end()) {
            neighbours.erase(link);
        }
        if (neighbours.empty()) {
            takeOutOfList(node);
            return;
        }
    }
}

void PositionsGraph::removeSegment(const Float3& a, const Float3& b) {
    unlinkFromNodesAt(a, b);
    unlinkFromNodesAt(b, a);
}

namespace {

void visit(PositionsGraph::PGNode* node) {
    std::cout << "node: " << node->position << "\n";
    node->visited = true;
}

} // namespace

// Depth first from the last node at start, each node's neighbours in list
// order, a visited node never entered again; the answer is the depth at which
// the goal is first reached. Kept on an explicit stack so that long chains
// cannot exhaust the call stack.
int PositionsGraph::findPath(const Float3& start, const Float3& goal) const {
    for (const std::unique_ptr<PGNode>& node : ownedNodes) {
        node->visited = false;
    }
    PGNode* const startNode = lastListedNodeAt(start);
    std::cout << "start:" << reinterpret_cast<uintptr_t>(startNode) << "\n";
    if (startNode == nullptr) {
        return -1;
    }
    visit(startNode);
    if (startNode->position == goal) {
        return 0;
    }

    struct Frame {
        PGNode* node;
        size_t nextNeighbour;
    };
    std::vector<Frame> path{{startNode, 0}};
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.nextNeighbour == top.node->neighbours.size()) {
            path.pop_back();
            continue;
        }
        PGNode* const next = top.node->neighbours[top.nextNeighbour++];
        if (next->visited) {
            continue;
        }
        visit(next);
        if (next->position == goal) {
            return static_cast<int>(path.size());
        }
        path.push_back({next, 0});
    }
    return -1;
}

void PositionsGraph::printDebug() const {
    for (const PGNode* node : nodes) {
        std::cout << node->position << ":\n";
        for (const PGNode* neighbour : node->neighbours) {
            std::cout << "  " << neighbour->position << "\n";
        }
    }
}
