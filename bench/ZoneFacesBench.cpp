#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "CubesTable.h"
#include "DeviceManager.h"

namespace {

namespace fs = std::filesystem;

const float CUBE_EDGE = 10.f;
const int CUBES_PER_REGION = 32;
const float REGION_EDGE = CUBE_EDGE * CUBES_PER_REGION;
const Float3 REGION_CENTER(REGION_EDGE / 2.f, REGION_EDGE / 2.f, REGION_EDGE / 2.f);
const int TYPE_COUNT = 3;

// The folder the benchmarks start in (the repository root under CI), which
// holds the engine's images.

// Cube textures made from copies of the engine's images, so that every face
// of every type has a texture of its own.
void writeCubeTextures() {
    const std::vector<std::string> images = {"default_texture.png", "editor_box.png", "loading.png",
                                             "main_menu.png", "menu_mouse.png", "options_menu.png"};
    fs::create_directories(CubeType::DIRECTORY_TEXTURES);
    fs::create_directories(CubeType::DIRECTORY_SHADOWED_TEXTURES);
    for (int type = 0; type < TYPE_COUNT; type++) {
        for (int face = 0; face < 6; face++) {
            const std::string name = "t" + std::to_string(type) + "f" + std::to_string(face) + ".png";
            const fs::path source = "images_engine/" + images[(type + face) % images.size()];
            fs::copy_file(source, CubeType::DIRECTORY_TEXTURES + name, fs::copy_options::overwrite_existing);
            fs::copy_file(source, CubeType::DIRECTORY_SHADOWED_TEXTURES + name,
                          fs::copy_options::overwrite_existing);
        }
    }
}

// A window (shared with the other benchmarks of the binary), the engine's
// images and cube types with loaded textures; NULL without a display.
CubeTypeManager* cubeTypes() {
    static CubeTypeManager* const types = []() -> CubeTypeManager* {
        if (!openBenchWindow()) {
            return nullptr;
        }
        writeCubeTextures();
        CubeTypeManager* const manager = new CubeTypeManager();
        const bool flags[3] = {true, false, true};
        for (int type = 0; type < TYPE_COUNT; type++) {
            std::string names[6];
            for (int face = 0; face < 6; face++) {
                names[face] = "t" + std::to_string(type) + "f" + std::to_string(face) + ".png";
            }
            manager->addCubeType(names[0], names[1], names[2], names[3], names[4], names[5], flags, true);
            manager->getCubeType(type)->loadIfNeeded();
        }
        return manager;
    }();
    return types;
}

// Ground columns of one cube across, 4 to 27 cubes high, over the whole region.
std::vector<CubeZone> terrain() {
    std::vector<CubeZone> zones;
    for (int x = 0; x < CUBES_PER_REGION; x++) {
        for (int z = 0; z < CUBES_PER_REGION; z++) {
            const int height = 4 + (x * 7 + z * 13) % 24;
            const Float3 size(CUBE_EDGE, CUBE_EDGE * float(height), CUBE_EDGE);
            const Float3 center(CUBE_EDGE * (float(x) + 0.5f), size.y() / 2.f, CUBE_EDGE * (float(z) + 0.5f));
            zones.push_back(CubeZone(center, size, (x + z) % TYPE_COUNT));
        }
    }
    return zones;
}

// The batch table of a terrain region with fast shadows: far (argument 0)
// or near (1). The near fill logs the release of its flat bump map per zone;
// that output is dropped here.
void BM_ZoneFacesTerrainRegion(benchmark::State& state) {
    if (cubeTypes() == nullptr) {
        state.SkipWithError("needs a display and the engine's images");
        return;
    }
    const bool near = state.range(0) != 0;
    std::vector<CubeZone> zones = terrain();
    std::vector<CubeZone*> occluders;
    for (CubeZone& zone : zones) {
        occluders.push_back(&zone);
    }
    const CubesTable table(CUBE_EDGE, REGION_EDGE, REGION_CENTER, zones, &occluders);
    for (CubeZone& zone : zones) {
        zone.calculateFastShadows(table, !near);
    }
    std::ostringstream dropped;
    std::streambuf* const standardOutput = std::cout.rdbuf(dropped.rdbuf());
    size_t quads = 0;
    for (auto _ : state) {
        BatchTable batches;
        for (const CubeZone& zone : zones) {
            zone.fillEnhancedVBO(batches, table, near);
        }
        quads = 0;
        for (const auto& batch : batches) {
            quads += batch.second.verticesQuadVect.size() / 4;
        }
        benchmark::DoNotOptimize(batches.size());
        dropped.str("");
    }
    std::cout.rdbuf(standardOutput);
    state.counters["quads"] = static_cast<double>(quads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(zones.size()));
}
BENCHMARK(BM_ZoneFacesTerrainRegion)->ArgName("near")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
