#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "BenchWindow.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "Font.h"
#include "IndexedWorld.h"
#include "WorldRegion.h"

namespace {

const int TERRAIN_EDGE = 128;     // cubes along x and z
const int CUBES_PER_REGION = 32;  // a 4 x 4 table of regions

void writeEmptyWorld(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const int32_t numbers[] = {1, 0, -1, -1, -1, 2, 2, 2};
    out.write("WORLD", 5);
    out.write(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    const std::string emptyCells(8 * 16, '\0');
    out.write(emptyCells.data(), std::streamsize(emptyCells.size()));
}

// A window (shared with the other benchmarks), the engine's pictures in the
// current folder, the settings and an empty world file; false without a display.
bool prepare() {
    static const bool ready = [] {
        if (!openBenchWindow()) {
            return false;
        }
        XMLSimple& config = deviceManager->getConfig();
        if (config.doubles["size_one_cube"] <= 0.0) {
            config.doubles["size_one_cube"] = 1.0;
        }
        config.ints["size_one_region"] = CUBES_PER_REGION;
        config.bools["fast_shadows"] = false;
        writeEmptyWorld("world_edits_bench.dat");
        return true;
    }();
    return ready;
}

// Standard output is muted while a benchmark runs: edits print their progress.
class MutedOutput {
public:
    MutedOutput() : previous(std::cout.rdbuf(nullptr)) {}
    ~MutedOutput() { std::cout.rdbuf(previous); }

private:
    std::streambuf* previous;
};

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

// One world with one cube type for the whole run.
IndexedWorld* benchWorld() {
    static IndexedWorld* const world = [] {
        const MutedOutput muted;
        static Font font;
        IndexedWorld* const made = new IndexedWorld(font, "world_edits_bench.dat", nullptr);
        const bool flags[3] = {true, true, true};
        made->addCubeType("", "", "", "", "", "", flags, true);
        return made;
    }();
    return world;
}

// The world holding the terrain as it was built, unoptimised.
IndexedWorld* freshTerrain() {
    IndexedWorld* const world = benchWorld();
    world->clearAll();
    buildTerrain(*world);
    return world;
}

int zoneCount(const IndexedWorld& world) {
    const Int3 size = world.getTableRegionSize();
    int count = 0;
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                count += int(world.getWorldRegionFromTableRegionIndex(Int3(x, y, z))->getCubeZones().size());
            }
        }
    }
    return count;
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
