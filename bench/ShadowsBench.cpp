#include <benchmark/benchmark.h>

#include <vector>

#include "BenchWindow.h"
#include "CubeZone.h"
#include "CubeZoneFastShadows.h"
#include "CubeZoneStaticShadows.h"
#include "CubesTable.h"
#include "DeviceManager.h"

namespace {


const float CUBE_EDGE = 10.f;
const int CUBES_PER_REGION = 32;
const float REGION_EDGE = CUBE_EDGE * CUBES_PER_REGION;
const Float3 REGION_CENTER(REGION_EDGE / 2.f, REGION_EDGE / 2.f, REGION_EDGE / 2.f);

// The folder the benchmarks start in (the repository root under CI), which
// holds the engine's images.

// Columns `footprint` cubes across, 4 to 27 cubes high, over the whole
// region, and four slabs floating above them that shade the ground.
std::vector<CubeZone> terrainWithSlabs(int footprint) {
    std::vector<CubeZone> zones;
    const float width = CUBE_EDGE * static_cast<float>(footprint);
    for (int x = 0; x < CUBES_PER_REGION; x += footprint) {
        for (int z = 0; z < CUBES_PER_REGION; z += footprint) {
            const int height = 4 + (x * 7 + z * 13) % 24;
            const Float3 size(width, CUBE_EDGE * static_cast<float>(height), width);
            const Float3 center(CUBE_EDGE * x + width / 2.f, size.y() / 2.f, CUBE_EDGE * z + width / 2.f);
            zones.push_back(CubeZone(center, size, 0));
        }
    }
    for (int slab = 0; slab < 4; slab++) {
        const Float3 center(80.f + 160.f * static_cast<float>(slab % 2), 295.f,
                            80.f + 160.f * static_cast<float>(slab / 2));
        zones.push_back(CubeZone(center, Float3(80.f, 10.f, 80.f), 0));
    }
    return zones;
}

std::vector<CubeZone*> pointersTo(std::vector<CubeZone>& zones) {
    std::vector<CubeZone*> pointers;
    for (CubeZone& zone : zones) {
        pointers.push_back(&zone);
    }
    return pointers;
}

// Fast shadows of every zone of a full region of one-cube columns, from the
// shadow grid that the region's cell grid already holds.
void BM_FastShadowsRegion(benchmark::State& state) {
    std::vector<CubeZone> zones = terrainWithSlabs(1);
    const std::vector<CubeZone*> occluders = pointersTo(zones);
    const CubesTable table(CUBE_EDGE, REGION_EDGE, REGION_CENTER, zones, &occluders);
    std::vector<Float3> lists[6];
    size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const CubeZone& zone : zones) {
            CubeZoneFastShadows::computeShadows(table, zone, lists);
            triangles += (lists[1].size() + lists[3].size() + lists[5].size()) / 3;
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(zones.size()));
}
BENCHMARK(BM_FastShadowsRegion)->Unit(benchmark::kMillisecond);

// The cover test looks cube types up: a window and a cube-type list whose
// type 0 is solid (the one of another benchmark of the binary if it made one
// first); false without a display.
bool haveCubeTypes() {
    static const bool ready = [] {
        if (!openBenchWindow()) {
            return false;
        }
        if (cubeTypeManagerInstance == NULL) {
            const bool flags[3] = {true, true, true};
            (new CubeTypeManager())->addCubeType("", "", "", "", "", "", flags, true);
        }
        return CubeTypeManager::getInstance()->getNbCubeType() > 0;
    }();
    return ready;
}

// Static shadows of every zone of a region, lit as the editor's shadow pass
// lights it, every zone of the region being an occluder; the argument is the
// columns' width in cubes.
void BM_StaticShadowsRegion(benchmark::State& state) {
    if (!haveCubeTypes()) {
        state.SkipWithError("needs a display and the engine's images");
        return;
    }
    std::vector<CubeZone> zones = terrainWithSlabs(static_cast<int>(state.range(0)));
    const std::vector<CubeZone*> occluders = pointersTo(zones);
    const Float3 light = REGION_CENTER + Float3(-3000.f, 10000.f, -3000.f);
    size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (CubeZone& zone : zones) {
            CubeZoneStaticShadows::computeShadows(occluders, &zone, zone.shadowTriangles, zone.faceShadowed, light);
            for (const std::vector<Float3>& list : zone.shadowTriangles) {
                triangles += list.size() / 3;
            }
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(zones.size()));
}
BENCHMARK(BM_StaticShadowsRegion)->ArgName("columnWidth")->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
