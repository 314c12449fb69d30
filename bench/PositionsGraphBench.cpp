#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "PositionsGraph.h"

namespace {

// Waypoints on a square grid, each joined to its right and lower neighbours.
void buildGrid(PositionsGraph& graph, int side) {
    for (int x = 0; x < side; x++) {
        for (int z = 0; z < side; z++) {
            const Float3 here(static_cast<float>(x), 0.f, static_cast<float>(z));
            if (x + 1 < side) {
                graph.addSegment(here, Float3(static_cast<float>(x + 1), 0.f, static_cast<float>(z)));
            }
            if (z + 1 < side) {
                graph.addSegment(here, Float3(static_cast<float>(x), 0.f, static_cast<float>(z + 1)));
            }
        }
    }
}

void BM_PositionsGraphBuildGrid(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PositionsGraph graph;
        buildGrid(graph, side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * side * (side - 1));
}
BENCHMARK(BM_PositionsGraphBuildGrid)->Arg(8)->Arg(32)->Arg(128);

// Corner to corner: the depth-first search visits most of the grid.
void BM_PositionsGraphFindPath(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    PositionsGraph graph;
    buildGrid(graph, side);
    const Float3 start(0.f, 0.f, 0.f);
    const Float3 goal(static_cast<float>(side - 1), 0.f, static_cast<float>(side - 1));
    // The trace is formatted but kept out of the benchmark's report.
    std::ostringstream sink;
    for (auto _ : state) {
        sink.str("");
        std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
        benchmark::DoNotOptimize(graph.findPath(start, goal));
        std::cout.rdbuf(saved);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PositionsGraphFindPath)->Arg(8)->Arg(32)->Arg(128);

} // namespace
