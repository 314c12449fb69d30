#ifndef KORVEL_TESTS_INDEXEDWORLDFIXTURE_H
#define KORVEL_TESTS_INDEXEDWORLDFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "DeviceManager.h"
#include "Font.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "IndexedWorld.h"
#include "UniformCubeType.h"
#include "WorldFileBytes.h"
#include "WorldRegion.h"

// A cube cell of the world, in cube indices.
typedef std::array<int, 3> Cell;
// Every cube of a world: cell to cube-type id.
typedef std::map<Cell, int> Voxels;

// A window, the settings a world needs, the engine's images in the working
// folder, and an indexed world loaded from an empty world file. The cube
// edge is 1 and a region is 4 cubes wide unless a fixture says otherwise.
class IndexedWorldFixture : public GlTest {
protected:
    virtual float cubeEdge() const { return 1.f; }
    virtual int cubesPerRegion() const { return 4; }

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        gameassets::copyEngineImages();
        XMLSimple& config = deviceManager->getConfig();
        config.doubles["size_one_cube"] = cubeEdge();
        config.ints["size_one_region"] = cubesPerRegion();
        config.bools["fast_shadows"] = false;
        testfiles::writeFile("world.dat", worldfile::emptyWorld());
        font = std::make_unique<Font>();
        world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
    }

    void TearDown() override {
        world.reset();
        font.reset();
        GlTest::TearDown();
    }

    int addType(bool collidable = true) {
        const bool flags[3] = {true, true, true};
        return addUniformCubeType(*world, "", flags, collidable);
    }

    float regionEdge() const { return cubeEdge() * float(cubesPerRegion()); }

    WorldRegion* regionAtTableIndex(const Int3& index) const {
        return world->getWorldRegionFromTableRegionIndex(index);
    }

    WorldRegion* regionAtAbsoluteIndex(const Int3& index) const {
        return regionAtTableIndex(index - world->getTableRegionOrigin());
    }

    // Calls f(tableIndex, region) for every cell of the table, x outermost.
    template <class F>
    void forEachRegion(F f) const {
        const Int3 size = world->getTableRegionSize();
        for (int x = 0; x < size.x(); x++) {
            for (int y = 0; y < size.y(); y++) {
                for (int z = 0; z < size.z(); z++) {
                    f(Int3(x, y, z), *regionAtTableIndex(Int3(x, y, z)));
                }
            }
        }
    }

    int zoneCount() const {
        int count = 0;
        forEachRegion([&](const Int3&, const WorldRegion& region) { count += int(region.getCubeZones().size()); });
        return count;
    }

    // The cubes of every zone; a cube claimed by two zones, or a zone outside
    // its region, fails the test.
    Voxels voxels() const {
        Voxels cubes;
        forEachRegion([&](const Int3&, const WorldRegion& region) {
            for (const CubeZone& zone : region.getCubeZones()) {
                expectZoneInRegion(zone, region);
                forEachCubeOf(zone, [&](const Cell& cell) {
                    EXPECT_TRUE(cubes.emplace(cell, zone.getType()).second)
                        << "two zones hold the cube " << cell[0] << "," << cell[1] << "," << cell[2];
                });
            }
        });
        return cubes;
    }

    // Calls f(cell) for every cube of a zone.
    template <class F>
    void forEachCubeOf(const CubeZone& zone, F f) const {
        const Float3 lower = zone.getCenter() - zone.getSize() / 2.f;
        Cell first;
        Cell count;
        for (unsigned axis = 0; axis < 3; axis++) {
            first[axis] = int(std::lround(lower[axis] / cubeEdge()));
            count[axis] = int(std::lround(zone.getSize()[axis] / cubeEdge()));
        }
        for (int i = 0; i < count[0]; i++) {
            for (int j = 0; j < count[1]; j++) {
                for (int k = 0; k < count[2]; k++) {
                    f(Cell{first[0] + i, first[1] + j, first[2] + k});
                }
            }
        }
    }

    void expectZoneInRegion(const CubeZone& zone, const WorldRegion& region) const {
        const float half = regionEdge() / 2.f;
        for (unsigned axis = 0; axis < 3; axis++) {
            EXPECT_GE(zone.getCenter()[axis] - zone.getSize()[axis] / 2.f, region.getCenter()[axis] - half);
            EXPECT_LE(zone.getCenter()[axis] + zone.getSize()[axis] / 2.f, region.getCenter()[axis] + half);
        }
    }

    std::unique_ptr<Font> font;
    std::unique_ptr<IndexedWorld> world;
};

#endif
