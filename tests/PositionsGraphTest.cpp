/*
 * Tests a graph of 3D positions that is built from segments, checking what findPath returns and
 * the trace it prints on stdout, and what printDebug prints. The trace is a "start:" line, then
 * one "node: " line for each position the search visits, in visit order. searchFrom and debugOf
 * capture stdout around a single call, so each test compares the printed text exactly. The cases
 * cover depth-first order, exact float matching, duplicate and self segments, removal and clear(),
 * and a chain long enough to stress the search.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OutputCapture.h"
#include "PositionsGraph.h"

namespace {

// E is placed apart from the other positions, so cases use it as a dead end, an unreachable goal
// or a position that is not in the graph at all.
const Float3 A(0.f, 0.f, 0.f);
const Float3 B(1.f, 0.f, 0.f);
const Float3 C(1.f, 2.f, 0.f);
const Float3 D(0.f, 2.f, -3.5f);
const Float3 E(9.f, 9.f, 9.f);

// The two ends handed to addSegment, which links them both ways.
typedef std::pair<Float3, Float3> Segment;

// answer is the number of segments on the path found, or -1 when the search fails; output is
// everything findPath printed.
struct Search {
    int answer;
    std::string output;
};

// findPath runs before take(), so the whole trace is in the capture, and the capture ends with
// this function.
Search searchFrom(const PositionsGraph& graph, const Float3& start, const Float3& goal) {
    StdoutCapture stdoutCapture;
    const int answer = graph.findPath(start, goal);
    return Search{answer, stdoutCapture.take()};
}

// The trace of a search, without the first line and its node address.
std::string visitedNodes(const Search& search) {
    // If the output has no newline, find gives npos and npos + 1 wraps to 0, so the whole output
    // is returned.
    return search.output.substr(search.output.find('\n') + 1);
}

// Uses Float3's own operator<<, so the expected lines are formatted the same way findPath prints
// positions; an empty list gives "".
std::string nodeLines(const std::vector<Float3>& positions) {
    std::ostringstream out;
    for (const Float3& position : positions) {
        out << "node: " << position << "\n";
    }
    return out.str();
}

std::string debugOf(const PositionsGraph& graph) {
    StdoutCapture stdoutCapture;
    graph.printDebug();
    return stdoutCapture.take();
}

} // namespace

TEST(PositionsGraphTest, EmptyGraphHasNoPath) {
    PositionsGraph graph;
    const Search search = searchFrom(graph, A, A);
    EXPECT_EQ(search.answer, -1);
    // The start position is in no node, so the printed address is 0 and no node line follows.
    EXPECT_EQ(search.output, "start:0\n");
}

TEST(PositionsGraphTest, SearchAnswersTheFirstPathFoundDepthFirst) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        Float3 start, goal;
        int answer;
        std::vector<Float3> visited;
    };
    // Neighbours are tried in the order their segments were added. In "first neighbour first", A's
    // links are B then C, so the search goes A, B, C and answers 2 even though A to C is one
    // segment.
    const Case cases[] = {
        {"along a chain", {{A, B}, {B, C}}, A, C, 2, {A, B, C}},
        {"the chain backwards", {{A, B}, {B, C}}, C, A, 2, {C, B, A}},
        {"start is the goal", {{A, B}, {B, C}}, A, A, 0, {A}},
        {"first neighbour first, not the shortest", {{A, B}, {B, C}, {A, C}}, A, C, 2, {A, B, C}},
        {"the direct segment added first", {{A, C}, {A, B}, {B, C}}, A, C, 1, {A, C}},
        // D is reached from A through B and C; a visited node is not entered again.
        {"long branch first", {{A, B}, {B, C}, {C, D}, {A, D}}, A, D, 3, {A, B, C, D}},
        {"dead end, then back", {{A, B}, {B, E}, {A, C}}, A, C, 1, {A, B, E, C}},
        {"cycle without the goal", {{A, B}, {B, C}, {C, A}, {D, E}}, A, D, -1, {A, B, C}},
        {"goal missing", {{A, B}}, A, E, -1, {A, B}},
        {"start missing", {{A, B}}, E, A, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionsGraph graph;
        for (const Segment& s : c.segments) {
            graph.addSegment(s.first, s.second);
        }
        const Search search = searchFrom(graph, c.start, c.goal);
        EXPECT_EQ(search.answer, c.answer);
        EXPECT_EQ(visitedNodes(search), nodeLines(c.visited));
        // Every trace starts with "start:", and it starts with "start:0" exactly in the cases
        // where nothing is visited, that is where the start position is missing.
        EXPECT_EQ(search.output.rfind("start:", 0), 0u);
        EXPECT_EQ(search.output.rfind("start:0\n", 0) == 0, c.visited.empty());
    }
}

// The same search twice, then another one: equal answers show that one search leaves nothing
// behind that changes the next.
TEST(PositionsGraphTest, SearchesCanBeRepeated) {
    PositionsGraph graph;
    graph.addSegment(A, B);
    graph.addSegment(B, C);
    EXPECT_EQ(searchFrom(graph, A, C).answer, 2);
    EXPECT_EQ(searchFrom(graph, A, C).answer, 2);
    EXPECT_EQ(searchFrom(graph, C, B).answer, 1);
}

TEST(PositionsGraphTest, PositionsMatchByExactFloatEquality) {
    PositionsGraph graph;
    graph.addSegment(Float3(0.7f, 0.f, 0.f), B);
    // 0.1f + 0.6f rounds to a float just above 0.7f.
    const Search rounded = searchFrom(graph, Float3(0.1f + 0.6f, 0.f, 0.f), B);
    EXPECT_EQ(rounded.answer, -1);
    EXPECT_EQ(rounded.output, "start:0\n");

    graph.addSegment(A, C);
    // -0.f compares equal to 0.f, so this position matches A.
    EXPECT_EQ(searchFrom(graph, Float3(-0.f, 0.f, -0.f), C).answer, 1);

    // A position holding a not-a-number is never found again.
    const Float3 nowhere(std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f);
    graph.addSegment(nowhere, A);
    // NaN never compares equal, even to itself, so the node just added cannot be found as a start.
    // The search from A at the next line still answers 1.
    EXPECT_EQ(searchFrom(graph, nowhere, A).answer, -1);
    EXPECT_EQ(searchFrom(graph, A, C).answer, 1);
}

TEST(PositionsGraphTest, SegmentsAddedTwiceLinkTwice) {
    PositionsGraph graph;
    graph.addSegment(A, B);
    graph.addSegment(A, B);
    std::ostringstream twice;
    // printDebug prints each node's position and a colon, then each neighbour indented by two
    // spaces. Adding the segment twice lists B twice under A, and A twice under B.
    twice << A << ":\n  " << B << "\n  " << B << "\n" << B << ":\n  " << A << "\n  " << A << "\n";
    EXPECT_EQ(debugOf(graph), twice.str());

    // One removal drops only one of the two duplicate links on each side.
    graph.removeSegment(A, B);
    std::ostringstream once;
    once << A << ":\n  " << B << "\n" << B << ":\n  " << A << "\n";
    EXPECT_EQ(debugOf(graph), once.str());
    EXPECT_EQ(searchFrom(graph, A, B).answer, 1);

    graph.removeSegment(A, B);
    // Once the last link goes, both nodes leave the listing, and a search no longer finds A.
    EXPECT_EQ(debugOf(graph), "");
    EXPECT_EQ(searchFrom(graph, A, B).output, "start:0\n");
}

TEST(PositionsGraphTest, RemovingTheOnlySegmentTakesBothNodesOut) {
    PositionsGraph graph;
    graph.addSegment(A, B);
    graph.addSegment(B, C);
    graph.removeSegment(A, B);
    EXPECT_EQ(searchFrom(graph, A, B).answer, -1);
    EXPECT_EQ(searchFrom(graph, B, C).answer, 1);
    // Removing a segment that does not exist changes nothing.
    graph.removeSegment(A, C);
    graph.removeSegment(D, E);
    EXPECT_EQ(searchFrom(graph, C, B).answer, 1);
    // A removed position comes back as a new node.
    graph.addSegment(A, B);
    // The path is A, B, C again: 2 segments.
    EXPECT_EQ(searchFrom(graph, A, C).answer, 2);
}

TEST(PositionsGraphTest, SegmentsFromAPositionToItselfMakeNodes) {
    PositionsGraph graph;
    // A self-segment creates two nodes at A, each linked to the other, as the two listed entries
    // show.
    graph.addSegment(A, A);
    std::ostringstream two;
    two << A << ":\n  " << A << "\n" << A << ":\n  " << A << "\n";
    EXPECT_EQ(debugOf(graph), two.str());

    // The third node links to the last of the two.
    graph.addSegment(A, A);
    std::ostringstream three;
    three << A << ":\n  " << A << "\n" << A << ":\n  " << A << "\n  " << A << "\n" << A << ":\n  " << A << "\n";
    EXPECT_EQ(debugOf(graph), three.str());
}

TEST(PositionsGraphTest, NodeLeftOutOfTheListByASelfSegmentStaysUsable) {
    // Two self-segments, then one removal: the middle node stays listed, still
    // linked to the third node, which has left the list.
    PositionsGraph graph;
    graph.addSegment(A, A);
    graph.addSegment(A, A);
    graph.removeSegment(A, A);
    std::ostringstream left;
    left << A << ":\n  " << A << "\n";
    EXPECT_EQ(debugOf(graph), left.str());

    // The search walks into the unlisted node; it is never freed before clear().
    const Search search = searchFrom(graph, A, B);
    EXPECT_EQ(search.answer, -1);
    // A is printed twice: first the listed node, then the unlisted node it still links to. B is
    // never reached.
    EXPECT_EQ(visitedNodes(search), nodeLines({A, A}));
    graph.addSegment(A, B);
    EXPECT_EQ(searchFrom(graph, A, B).answer, 1);
    // After clear() nothing is listed, and not even A is found.
    graph.clear();
    EXPECT_EQ(debugOf(graph), "");
    EXPECT_EQ(searchFrom(graph, A, A).answer, -1);
}

TEST(PositionsGraphTest, LongChainIsSearchedWithoutExhaustingTheStack) {
    // The chain has 100000 segments, so the forward and backward answers must equal length.
    const int length = 100000;
    PositionsGraph graph;
    for (int i = 0; i < length; i++) {
        graph.addSegment(Float3(static_cast<float>(i), 0.f, 0.f), Float3(static_cast<float>(i + 1), 0.f, 0.f));
    }
    const Float3 first(0.f, 0.f, 0.f);
    const Float3 last(static_cast<float>(length), 0.f, 0.f);
    const Search forward = searchFrom(graph, first, last);
    EXPECT_EQ(forward.answer, length);
    EXPECT_EQ(searchFrom(graph, last, first).answer, length);
    // -1 is on no node, so the search fails with -1.
    EXPECT_EQ(searchFrom(graph, first, Float3(-1.f, 0.f, 0.f)).answer, -1);
}
