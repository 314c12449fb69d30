#ifndef KORVEL_TESTS_INDEXEDWORLDFIXTURE_H
#define KORVEL_TESTS_INDEXEDWORLDFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "DeviceManager.h"
#include "Font.h"
#include "GlHarness.h"
#include "IndexedWorld.h"
#include "WorldRegion.h"

namespace worldfile {

// The bytes of a world file, written piece by piece in little-endian order.
class Bytes {
public:
    Bytes& text(const std::string& value) {
        bytes += value;
        return *this;
    }
    Bytes& i32(int32_t value) { return raw(&value, sizeof(value)); }
    Bytes& f32(float value) { return raw(&value, sizeof(value)); }
    Bytes& vec(const Int3& value) { return i32(value.x()).i32(value.y()).i32(value.z()); }
    Bytes& vec(const Float3& value) { return f32(value.x()).f32(value.y()).f32(value.z()); }
    // A cell with no zone and no object.
    Bytes& emptyCell() { return i32(0).i32(0).i32(0).i32(0); }
    // A zone record without shadow data.
    Bytes& zone(const Float3& center, const Float3& size, int type) {
        vec(center).vec(size).i32(type).i32(0);
        for (int k = 0; k < 6; k++) {
            i32(0);
        }
        return *this;
    }
    // The header and T cube types, all with empty names.
    Bytes& header(int types) {
        text("WORLD").i32(1).i32(types);
        for (int t = 0; t < types; t++) {
            for (int face = 0; face < 6; face++) {
                i32(0);
            }
            i32(0x01010101);
        }
        return *this;
    }
    const std::string& str() const { return bytes; }

private:
    Bytes& raw(const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }

    std::string bytes;
};

// A world with `types` cube types and a table of empty cells.
inline std::string emptyWorld(int types = 0, const Int3& origin = Int3(-1, -1, -1), const Int3& size = Int3(2, 2, 2)) {
    Bytes bytes;
    bytes.header(types).vec(origin).vec(size);
    for (int cell = 0; cell < size.x() * size.y() * size.z(); cell++) {
        bytes.emptyCell();
    }
    return bytes.str();
}

} // namespace worldfile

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
        std::filesystem::copy(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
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
        return world->addCubeType("", "", "", "", "", "", flags, collidable);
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
