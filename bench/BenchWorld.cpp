/*
 * Builds the one empty indexed world that the benchmarks share. writeEmptyWorld lays the file
 * down, benchIndexedWorld loads it once and adds cube types to it, useBenchWorldSettings changes
 * the loaded config, and zoneCount adds up the zones over the world's region table.
 */
#include "BenchWorld.h"

#include <cstdint>
#include <fstream>

#include "DeviceManager.h"
#include "Font.h"
#include "IndexedWorld.h"
#include "WorldRegion.h"

void writeEmptyWorld(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    // The file is "WORLD", these eight 32-bit integers, then 8 cells of 16 zero bytes: 5 + 32 +
    // 128 = 165 bytes.
    const int32_t numbers[] = {1, 0, -1, -1, -1, 2, 2, 2};
    out.write("WORLD", 5);
    out.write(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    const std::string emptyCells(8 * 16, '\0');
    out.write(emptyCells.data(), std::streamsize(emptyCells.size()));
}

void useBenchWorldSettings(int cubesPerRegion) {
    XMLSimple& config = deviceManager->getConfig();
    // An edge already set above zero is kept, and zero or less becomes 1.
    if (config.doubles["size_one_cube"] <= 0.0) {
        config.doubles["size_one_cube"] = 1.0;
    }
    config.ints["size_one_region"] = cubesPerRegion;
    config.bools["fast_shadows"] = false;
}

IndexedWorld* benchIndexedWorld() {
    // The lambda runs only at the first call. The font is static, and the world is never deleted,
    // so both last for the whole run.
    static IndexedWorld* const world = [] {
        const MutedOutput muted;
        static Font font;
        const char* const path = "bench_world.dat";
        writeEmptyWorld(path);
        IndexedWorld* const made = new IndexedWorld(font, path, nullptr);
        const bool flags[3] = {true, true, true};
        // Six cube types, each with empty texture names and all three flags true.
        for (int t = 0; t < 6; t++) {
            made->addCubeType("", "", "", "", "", "", flags, true);
        }
        return made;
    }();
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
