#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "BenchWindow.h"
#include "BenchWorld.h"
#include "CubeZone.h"
#include "IndexedWorld.h"

namespace {

const int TERRAIN_EDGE = 128;     // cubes along x and z
const int CUBES_PER_REGION = 32;  // a 4 x 4 table of regions

// A window (shared with the other benchmarks), the engine's pictures in the
// current folder and the settings; false without a display.
bool prepare() {
    static const bool ready = [] {
        if (!openBenchWindow()) {
            return false;
        }
        useBenchWorldSettings(CUBES_PER_REGION);
        return true;
    }();
    return ready;
}

// A rolling terrain of one-cube-wide columns, 1 to 16 cubes high, over a
// 4 x 4 table of regions: 16384 zones before any optimisation.
void buildTerrain(IndexedWorld& world) {
    for (int x = 0; x < TERRAIN_EDGE; x++) {
        for (int z = 0; z < TERRAIN_EDGE; z++) {
            const float wave = 2.f + std::sin(float(x) * 0.11f) + std::cos(float(z) * 0.07f);
            const int height = 1 + int(7.5f * wave / 2.f);
            world.addCubeZone(Int3(x, 0, z), Int3(x + 1, height, z + 1), 0);
        }
    }
}

IndexedWorld* benchWorld() {
    return benchIndexedWorld();
}

// The world holding the terrain as it was built, unoptimised.
IndexedWorld* freshTerrain() {
    IndexedWorld* const world = benchWorld();
    world->clearAll();
    buildTerrain(*world);
    return world;
}

Float3 cubes(float x, float y, float z) {
    return Float3(x, y, z) * CubeZone::getSizeOneCube();
}

// Digs a 16-cube box across four regions and fills it again.
void BM_BoxEditDigAndFill(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("no display or no engine images");
        return;
    }
    const MutedOutput muted;
    IndexedWorld* const world = freshTerrain();
    const Float3 center = cubes(32.f, 8.f, 32.f);
    const Float3 size = cubes(16.f, 16.f, 16.f);
    for (auto _ : state) {
        world->removeCubesParallelepipedHole_(center, size, false, -1);
        world->removeCubesParallelepipedHole_(center, size, false, 0);
    }
    state.SetItemsProcessed(state.iterations() * 2 * 16 * 16 * 16);
}
BENCHMARK(BM_BoxEditDigAndFill)->Unit(benchmark::kMillisecond);

// Rebuilds every region of the terrain (16384 columns) as few large zones.
void BM_OptimizeCubesAll(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("no display or no engine images");
        return;
    }
    const MutedOutput muted;
    IndexedWorld* world = NULL;
    for (auto _ : state) {
        state.PauseTiming();
        world = freshTerrain();
        state.ResumeTiming();
        world->optimizeCubesAll();
    }
    state.SetItemsProcessed(state.iterations() * TERRAIN_EDGE * TERRAIN_EDGE);
    state.counters["zones"] = zoneCount(*world);
}
BENCHMARK(BM_OptimizeCubesAll)->Unit(benchmark::kMillisecond);

} // namespace
