#include <benchmark/benchmark.h>

#include <vector>

#include "CubeZone.h"
#include "CubesTable.h"

namespace {

const float CUBE_EDGE = 10.f;
const int CUBES_PER_REGION = 32;
const float REGION_EDGE = CUBE_EDGE * CUBES_PER_REGION;

// Ground columns of one cube across, of varied height, over the region whose
// minimum corner is at (x0, 0, z0).
std::vector<CubeZone> terrain(float x0, float z0) {
    std::vector<CubeZone> zones;
    for (int x = 0; x < CUBES_PER_REGION; x++) {
        for (int z = 0; z < CUBES_PER_REGION; z++) {
            const int height = 4 + (x * 7 + z * 13 + int(x0 + z0) / 10) % 24;
            const Float3 size(CUBE_EDGE, CUBE_EDGE * float(height), CUBE_EDGE);
            const Float3 center(x0 + CUBE_EDGE * (float(x) + 0.5f), size.y() / 2.f, z0 + CUBE_EDGE * (float(z) + 0.5f));
            zones.push_back(CubeZone(center, size, (x + z) % 5));
        }
    }
    return zones;
}

const Float3 REGION_CENTER(REGION_EDGE / 2.f, REGION_EDGE / 2.f, REGION_EDGE / 2.f);

// The cube grid of a terrain region of 1024 column zones.
void BM_CubesTableTerrain(benchmark::State& state) {
    const std::vector<CubeZone> zones = terrain(0.f, 0.f);
    for (auto _ : state) {
        CubesTable table(CUBE_EDGE, REGION_EDGE, REGION_CENTER, zones, nullptr);
        benchmark::DoNotOptimize(table.getTableCubes());
    }
    state.SetItemsProcessed(state.iterations() * CUBES_PER_REGION * CUBES_PER_REGION * CUBES_PER_REGION);
}
BENCHMARK(BM_CubesTableTerrain)->Unit(benchmark::kMicrosecond);

// The same with its shadow grid, cast by the zones of the region and of its
// three neighbours on the +x and +z sides.
void BM_CubesTableTerrainWithShadows(benchmark::State& state) {
    const std::vector<CubeZone> zones = terrain(0.f, 0.f);
    std::vector<CubeZone> casters = zones;
    for (const Float3& offset : {Float3(REGION_EDGE, 0.f, 0.f), Float3(0.f, 0.f, REGION_EDGE),
                                 Float3(REGION_EDGE, 0.f, REGION_EDGE)}) {
        for (const CubeZone& zone : terrain(offset.x(), offset.z())) {
            casters.push_back(zone);
        }
    }
    std::vector<CubeZone*> occluders;
    for (CubeZone& zone : casters) {
        occluders.push_back(&zone);
    }
    for (auto _ : state) {
        CubesTable table(CUBE_EDGE, REGION_EDGE, REGION_CENTER, zones, &occluders);
        benchmark::DoNotOptimize(table.getTableShadowsReference());
    }
    state.SetItemsProcessed(state.iterations() * CUBES_PER_REGION * CUBES_PER_REGION * CUBES_PER_REGION);
}
BENCHMARK(BM_CubesTableTerrainWithShadows)->Unit(benchmark::kMicrosecond);

// A region filled by one zone that also casts the shadow.
void BM_CubesTableFullRegionWithShadows(benchmark::State& state) {
    std::vector<CubeZone> zones = {CubeZone(REGION_CENTER, Float3(REGION_EDGE, REGION_EDGE, REGION_EDGE), 0)};
    const std::vector<CubeZone*> occluders = {&zones[0]};
    for (auto _ : state) {
        CubesTable table(CUBE_EDGE, REGION_EDGE, REGION_CENTER, zones, &occluders);
        benchmark::DoNotOptimize(table.getTableShadowsReference());
    }
    state.SetItemsProcessed(state.iterations() * CUBES_PER_REGION * CUBES_PER_REGION * CUBES_PER_REGION);
}
BENCHMARK(BM_CubesTableFullRegionWithShadows)->Unit(benchmark::kMicrosecond);

} // namespace
