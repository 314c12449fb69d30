/*
 * Times loading one region's static geometry from a terrain of columns, far or near, with the
 * region worker's parallelisation off or on. openWorld sets up the window, the config and one cube
 * type once per process, and addTerrain fills the region. BM_RegionLoad then repeats loadStatic,
 * clearing the result outside the timing, and reports the vertex count of the last load.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchWindow.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "WorldRegion.h"

namespace {

const float EDGE = 10.f;
const int CUBES = 32;
const float REGION_EDGE = EDGE * CUBES;

// The engine's window and one cube type, once; false without a display.
bool openWorld() {
    // The lambda runs only on the first call; a failed setup is cached too and is never retried.
    static const bool opened = [] {
        if (!openBenchWindow()) {
            return false;
        }
        deviceManager->getConfig().doubles["size_one_cube"] = EDGE;
        deviceManager->getConfig().bools["fast_shadows"] = true;
        new CubeTypeManager();
        const bool flags[3] = {true, false, false};
        CubeTypeManager::getInstance()->addCubeType("", "", "", "", "", "", flags, true);
        return true;
    }();
    return opened;
}

// Rolling ground of one-cube columns over a 32x32 region, 4 to 20 cubes high.
void addTerrain(WorldRegion& region, const Float3& corner) {
    for (int x = 0; x < CUBES; x++) {
        for (int z = 0; z < CUBES; z++) {
            // Heights run from 4 (x=0, z=0) to 20; x=5, z=2 gives 4 + 41%9 + 1%9 = 4 + 5 + 1 = 10.
            const int height = 4 + (x * 7 + z * 3) % 9 + (x / 4 + z / 4) % 9;
            const Float3 size(EDGE, EDGE * static_cast<float>(height), EDGE);
            region.addElement(CubeZone(corner + Float3(EDGE * (x + 0.5f), size.y() / 2.f, EDGE * (z + 0.5f)),
                                       size, 0));
        }
    }
}

void BM_RegionLoad(benchmark::State& state) {
    if (!openWorld()) {
        state.SkipWithError("no display");
        return;
    }
    const bool near = state.range(0) != 0;
    const bool parallel = state.range(1) != 0;
    deviceManager->getConfig().bools["enable_parallelization_regions_near"] = parallel;
    deviceManager->getConfig().bools["enable_parallelization_regions_far"] = parallel;
    startRegionWorkerThread();
    // The region spans 0 to 320 on each axis, so terrain placed from the origin fills it.
    WorldRegion region(REGION_EDGE, Float3(REGION_EDGE / 2.f, REGION_EDGE / 2.f, REGION_EDGE / 2.f));
    addTerrain(region, Float3(0.f, 0.f, 0.f));
    const std::vector<CubeZone*> occluders = region.getAllOcclusiveObjects();
    int vertices = 0;
    for (auto _ : state) {
        vertices = region.loadStatic(near, occluders).second;
        // Clearing is untimed, so each load starts from an empty region.
        state.PauseTiming();
        region.clearStatic();
        state.ResumeTiming();
    }
    stopRegionWorkerThread();
    state.counters["vertices"] = vertices;
    state.SetLabel(std::string(near ? "near" : "far") + (parallel ? ", with the worker" : ""));
}
BENCHMARK(BM_RegionLoad)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
