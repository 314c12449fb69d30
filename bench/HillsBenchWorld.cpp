#include "HillsBenchWorld.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "BenchWindow.h"
#include "BenchWorld.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "IndexedWorld.h"

namespace {

namespace fs = std::filesystem;

const int DIRT = 0;
const int GRASS = 1;
const int SAND = 2;
// Columns whose top lies below this height are topped with sand.
const int SAND_BELOW = 20;

// The demo's textures of the three ground types, in the bench folder.
void copyGroundTextures() {
    const fs::path demo = fs::path(KORVEL_SOURCE_DIR) / "demo";
    for (const std::string& folder : {CubeType::DIRECTORY_TEXTURES, CubeType::DIRECTORY_SHADOWED_TEXTURES}) {
        fs::create_directories(folder);
        for (const char* name : {"dirt.png", "grass.png", "grass_side.png", "sand.png"}) {
            fs::copy_file(demo / folder / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
        }
    }
}

void addGroundTypes(IndexedWorld& world) {
    const bool flags[3] = {true, true, true};
    world.addCubeType("dirt.png", "dirt.png", "dirt.png", "dirt.png", "dirt.png", "dirt.png", flags, true);
    world.addCubeType("grass.png", "dirt.png", "grass_side.png", "grass_side.png", "grass_side.png",
                      "grass_side.png", flags, true);
    world.addCubeType("sand.png", "sand.png", "sand.png", "sand.png", "sand.png", "sand.png", flags, true);
}

// Height in cubes of the column at (x, z): 12 to 48.
int hillHeight(int x, int z) {
    const double waves = 12.0 * std::sin(x * 0.045) + 8.0 * std::cos(z * 0.06) + 5.0 * std::sin((x + z) * 0.11);
    return std::clamp(int(std::lround(30.0 + waves)), 12, 48);
}

void addHills(IndexedWorld& world) {
    const int half = HILLS_REGIONS_ACROSS * HILLS_CUBES_PER_REGION / 2;
    for (int x = -half; x < half; x++) {
        for (int z = -half; z < half; z++) {
            const int top = hillHeight(x, z) - 1;
            world.addCubeZone(Int3(x, 0, z), Int3(x + 1, top, z + 1), DIRT);
            world.addCubeZone(Int3(x, top, z), Int3(x + 1, top + 1, z + 1), top < SAND_BELOW ? SAND : GRASS);
        }
    }
}

} // namespace

IndexedWorld* hillsReadyWorld() {
    if (!openBenchWindow()) {
        return nullptr;
    }
    useBenchWorldSettings(HILLS_CUBES_PER_REGION);
    XMLSimple& config = deviceManager->getConfig();
    config.bools["fast_shadows"] = true;
    config.bools["enable_parallelization_regions_near"] = false;
    config.bools["enable_parallelization_regions_far"] = false;
    config.bools["optimization_world_load_progressive"] = true;
    config.doubles["max_view_distance_detailed_in_region_units"] = 1.0;
    IndexedWorld* const world = benchIndexedWorld();
    const bool isHillsScale =
        CubeZone::getSizeOneCube() == 1.f && world->getCubesSizeOneRegion() == HILLS_CUBES_PER_REGION;
    return isHillsScale ? world : nullptr;
}

namespace {

const std::string& worldBeforeHillsFile() {
    static const std::string path = [] {
        const std::string made = "world_before_hills.dat";
        const MutedOutput muted;
        benchIndexedWorld()->saveWorldToFile(made);
        return made;
    }();
    return path;
}

} // namespace

void leaveHillsWorld() {
    const MutedOutput muted;
    benchIndexedWorld()->clearAndLoadWorldFromFile(worldBeforeHillsFile());
}

const std::string& emptyWorldFile() {
    static const std::string path = [] {
        const std::string made = "empty_world.dat";
        writeEmptyWorld(made);
        return made;
    }();
    return path;
}

const std::string& hillsWorldFile() {
    static const std::string path = [] {
        const std::string made = "hills_world.dat";
        IndexedWorld* const world = hillsReadyWorld();
        worldBeforeHillsFile();
        const MutedOutput muted;
        copyGroundTextures();
        world->clearAndLoadWorldFromFile(emptyWorldFile());
        addGroundTypes(*world);
        addHills(*world);
        world->saveWorldToFile(made);
        world->clearAndLoadWorldFromFile(emptyWorldFile());
        return made;
    }();
    return path;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0.0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0.0;
}
