// Builds the demo world's cube world and writes it as a world file, through
// the cube world's own code so that the file is exactly what the game reads.
//
//   make_demo_world <settings file> <empty world file> <output world file>
//
// Run it in the demo folder (the engine's pictures and the settings' paths
// are relative to it) with a display: the cube world needs the engine's
// window. Everything is computed from fixed formulas, so every run writes
// the same world.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "Font.h"
#include "IndexedWorld.h"

namespace {

// Cube-type ids, in the order they are added. Dirt then grass: the editor's
// landscape generator takes a type as the ground and the next as the top.
const int DIRT = 0;
const int GRASS = 1;
const int STONE = 2;
const int SAND = 3;
const int WOOD = 4;
const int LEAVES = 5;
const int BRICK = 6;

// Object-type ids: positions in the script's initActiveObjects list.
const int GEM = 0;
const int TOTEM = 1;

// The island spans these cube columns on x and z.
const int WORLD_MIN = -32;
const int WORLD_MAX = 32;
// Lowest cube layer; the sea floor lies on it.
const int BEDROCK = -3;
// Flat ground around the starting point, in cubes from the origin.
const int PLAZA_RADIUS = 6;

void addCubeTypes(IndexedWorld& world) {
    const bool flags[3] = {true, true, true};
    struct Faces {
        const char* top;
        const char* bottom;
        const char* side;
    };
    const Faces types[] = {
        {"dirt.png", "dirt.png", "dirt.png"},        {"grass.png", "dirt.png", "grass_side.png"},
        {"stone.png", "stone.png", "stone.png"},     {"sand.png", "sand.png", "sand.png"},
        {"rings.png", "rings.png", "bark.png"},      {"leaves.png", "leaves.png", "leaves.png"},
        {"brick.png", "brick.png", "brick.png"},
    };
    for (const Faces& faces : types) {
        world.addCubeType(faces.top, faces.bottom, faces.side, faces.side, faces.side, faces.side, flags, true);
    }
}

// Height of the top cube of a column: rolling hills on an island that sinks
// into the sea toward its edges, flat around the starting point.
int columnTop(int x, int z) {
    const double distance = std::sqrt(double(x * x + z * z));
    if (distance <= PLAZA_RADIUS) {
        return 0;
    }
    const double hills = 2.5 * std::sin(x * 0.15) + 2.0 * std::cos(z * 0.13) + 1.5 * std::sin((x + z) * 0.09);
    const double shore = (distance - 22.0) * 0.45;
    const double blend = std::fmin(1.0, (distance - PLAZA_RADIUS) / 8.0);
    const double height = blend * (hills + 1.5 - std::fmax(0.0, shore));
    return std::max(BEDROCK, int(std::lround(height)));
}

int surfaceKind(int top) {
    if (top < 0) {
        return SAND;
    }
    return top >= 5 ? STONE : GRASS;
}

void addColumn(std::vector<CubeEntry>& cubes, int x, int z) {
    const int top = columnTop(x, z);
    for (int y = BEDROCK; y <= top; y++) {
        const int kind = y == top ? surfaceKind(top) : DIRT;
        cubes.push_back(CubeEntry(x, y, z, kind));
    }
}

// A tree standing on the column (x, z).
void addTree(std::vector<CubeEntry>& cubes, int x, int z) {
    const int ground = columnTop(x, z);
    for (int y = ground + 1; y <= ground + 3; y++) {
        cubes.push_back(CubeEntry(x, y, z, WOOD));
    }
    for (int dx = -1; dx <= 1; dx++) {
        for (int dz = -1; dz <= 1; dz++) {
            for (int y = ground + 4; y <= ground + 5; y++) {
                cubes.push_back(CubeEntry(x + dx, y, z + dz, LEAVES));
            }
        }
    }
    cubes.push_back(CubeEntry(x, ground + 6, z, LEAVES));
}

// A small brick tower with a doorway facing the starting point.
void addTower(std::vector<CubeEntry>& cubes, int x, int z) {
    const int ground = columnTop(x, z);
    for (int dx = -2; dx <= 2; dx++) {
        for (int dz = -2; dz <= 2; dz++) {
            const bool wall = dx == -2 || dx == 2 || dz == -2 || dz == 2;
            for (int y = ground + 1; y <= ground + 6; y++) {
                const bool doorway = dz == -2 && dx == 0 && y <= ground + 2;
                const bool battlement = y == ground + 6 && (dx + dz) % 2 != 0;
                if (wall && !doorway && !battlement) {
                    cubes.push_back(CubeEntry(x + dx, y, z + dz, BRICK));
                }
            }
        }
    }
}

std::vector<CubeEntry> buildIsland() {
    std::vector<CubeEntry> cubes;
    for (int x = WORLD_MIN; x < WORLD_MAX; x++) {
        for (int z = WORLD_MIN; z < WORLD_MAX; z++) {
            addColumn(cubes, x, z);
        }
    }
    const int trees[][2] = {{-14, 9}, {-17, 14}, {-8, 19}, {12, 17}, {17, 10}, {21, -6}, {-19, -11}, {-6, -20}};
    for (const auto& tree : trees) {
        addTree(cubes, tree[0], tree[1]);
    }
    addTower(cubes, 10, -16);
    return cubes;
}

// The centre of the top face of a column, in world units.
Float3 onGround(const IndexedWorld& world, int x, int z) {
    const float edge = world.getSizeOneCube();
    return Float3((float(x) + 0.5f) * edge, float(columnTop(x, z) + 1) * edge, (float(z) + 0.5f) * edge);
}

// The script counts the gems: GEMS_IN_WORLD in world.lua.
void addObjects(IndexedWorld& world) {
    const int gems[][2] = {{4, -3}, {-10, 4}, {15, 2}, {-3, 16}, {-22, -4}, {6, 24}, {20, 13}, {-15, -18},
                           {10, -16}, {-20, 16}, {25, -10}, {0, -26}};
    for (const auto& gem : gems) {
        world.addCustomObject(onGround(world, gem[0], gem[1]), GEM, false, "");
    }
    const int totems[][2] = {{-4, -4}, {18, 19}};
    for (const auto& totem : totems) {
        world.addCustomObject(onGround(world, totem[0], totem[1]), TOTEM, false, "");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <settings file> <empty world file> <output world file>\n", argv[0]);
        return 2;
    }
    DeviceManager::newInstance(argv[0], "make_demo_world", 800, 600, false);
    deviceManager->getConfig().loadFile(argv[1]);
    bool saved = false;
    {
        const Font font;
        IndexedWorld world(font, argv[2], nullptr);
        addCubeTypes(world);
        world.addCubes_(buildIsland());
        addObjects(world);
        saved = world.saveWorldToFile(argv[3]);
    }
    DeviceManager::deleteInstance();
    return saved ? 0 : 1;
}
