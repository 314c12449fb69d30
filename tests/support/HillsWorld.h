#ifndef KORVEL_TESTS_HILLSWORLD_H
#define KORVEL_TESTS_HILLSWORLD_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "IndexedWorld.h"
#include "UniformCubeType.h"

// Rolling hills of cube columns, made from fixed formulas so that every run
// makes the same world: a dirt column under one top cube, grass on the hills
// and sand in the low parts, 12 to 48 cubes high, with the demo's textures.
// Shared by the picture test and the frame benchmark.
namespace hillsworld {

const int LOWEST_TOP = 12;
const int HIGHEST_TOP = 48;
// Columns whose height is below this get sand on top.
const int SAND_BELOW = 20;

// Links the demo's cube texture folders into the folder, where cube types look for them.
inline void linkDemoTextures(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(KORVEL_SOURCE_DIR) / "demo";
    for (const char* name : {"cube_textures", "cube_shadowed_textures", "cube_bumpmap_textures"}) {
        fs::create_symlink(demo / name, fs::path(folder) / name);
    }
}

// The number of cubes in the column (x, z), between LOWEST_TOP and HIGHEST_TOP.
inline int columnHeight(int x, int z) {
    const double hills = 11.0 * std::sin(x * 0.043) * std::cos(z * 0.052) + 7.0 * std::sin((x + z) * 0.027) +
                         3.0 * std::cos((x - 2 * z) * 0.11);
    const int height = 30 + int(std::lround(hills));
    return std::max(LOWEST_TOP, std::min(HIGHEST_TOP, height));
}

// Adds the three cube types (dirt, grass, sand) and the columns x and z from
// first to last - 1. The world's cube edge scales the columns.
inline void addHills(IndexedWorld& world, int first, int last) {
    const bool flags[3] = {true, true, true};
    const int dirt = addUniformCubeType(world, "dirt.png", flags, true);
    const int grass = world.addCubeType("grass.png", "dirt.png", "grass_side.png", "grass_side.png",
                                        "grass_side.png", "grass_side.png", flags, true);
    const int sand = addUniformCubeType(world, "sand.png", flags, true);
    for (int x = first; x < last; x++) {
        for (int z = first; z < last; z++) {
            const int height = columnHeight(x, z);
            world.addCubeZone(Int3(x, 0, z), Int3(x + 1, height - 1, z + 1), dirt);
            world.addCubeZone(Int3(x, height - 1, z), Int3(x + 1, height, z + 1), height < SAND_BELOW ? sand : grass);
        }
    }
}

} // namespace hillsworld

#endif
