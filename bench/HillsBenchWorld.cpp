/*
 * Sets up the shared bench world for the hills benchmarks and writes the world files they load,
 * each at most once per process through function-local statics. hillsReadyWorld applies the world
 * settings and then returns the world only when its cube and region edges match the hills.
 * hillsWorldFile snapshots the world's prior content first, then loads the empty world, adds the
 * hills, saves them and loads the empty world again. leaveHillsWorld reloads that snapshot.
 */
#include "HillsBenchWorld.h"

#include <filesystem>
#include <fstream>

#include "BenchWindow.h"
#include "BenchWorld.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "HillsWorld.h"
#include "IndexedWorld.h"

namespace {

namespace fs = std::filesystem;

// The demo's textures of the three ground types, in the bench folder.
void copyGroundTextures() {
    // KORVEL_SOURCE_DIR is a build-time macro; both texture folders are relative to the working
    // directory.
    const fs::path demo = fs::path(KORVEL_SOURCE_DIR) / "demo";
    for (const std::string& folder : {CubeType::DIRECTORY_TEXTURES, CubeType::DIRECTORY_SHADOWED_TEXTURES}) {
        fs::create_directories(folder);
        for (const char* name : {"dirt.png", "grass.png", "grass_side.png", "sand.png"}) {
            // Overwriting keeps repeated runs from failing on files copied earlier.
            fs::copy_file(demo / folder / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
        }
    }
}

} // namespace

IndexedWorld* hillsReadyWorld() {
    if (!openBenchWindow()) {
        return nullptr;
    }
    // The settings go in before benchIndexedWorld() is first called, so a world made here takes
    // them.
    useBenchWorldSettings(HILLS_CUBES_PER_REGION);
    XMLSimple& config = deviceManager->getConfig();
    config.bools["fast_shadows"] = true;
    config.bools["enable_parallelization_regions_near"] = false;
    config.bools["enable_parallelization_regions_far"] = false;
    config.bools["optimization_world_load_progressive"] = true;
    config.doubles["max_view_distance_detailed_in_region_units"] = 1.0;
    IndexedWorld* const world = benchIndexedWorld();
    // A world made earlier with other settings keeps its scale, so a mismatch yields nullptr.
    const bool isHillsScale =
        CubeZone::getSizeOneCube() == 1.f && world->getCubesSizeOneRegion() == HILLS_CUBES_PER_REGION;
    return isHillsScale ? world : nullptr;
}

namespace {

const std::string& worldBeforeHillsFile() {
    static const std::string path = [] {
        const std::string made = "world_before_hills.dat";
        const MutedOutput muted;
        // Saves whatever the shared world holds on the first call; later calls return the same
        // path without saving.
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
        // Called only for its side effect: the snapshot must be taken before the clear below wipes
        // the content.
        worldBeforeHillsFile();
        const MutedOutput muted;
        copyGroundTextures();
        world->clearAndLoadWorldFromFile(emptyWorldFile());
        // With 14 regions of 32 cubes, half is 224, so the hills span cubes -224 to 224.
        const int half = HILLS_REGIONS_ACROSS * HILLS_CUBES_PER_REGION / 2;
        hillsworld::addHills(*world, -half, half);
        world->saveWorldToFile(made);
        // The saved file keeps the hills while the live world is left empty.
        world->clearAndLoadWorldFromFile(emptyWorldFile());
        return made;
    }();
    return path;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads whitespace-separated tokens until the VmRSS key.
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0.0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        // Skips the rest of the line, up to 65536 characters.
        status.ignore(1 << 16, '\n');
    }
    // Gives 0 when the key or the file is absent.
    return 0.0;
}
