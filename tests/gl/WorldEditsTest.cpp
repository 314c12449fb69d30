/*
 * Tests the world's cube edits: box and ball holes and fills, zone merging and region optimizing.
 * Zones are read back as whole-cell boxes and cubes as a voxel map. `expectedAfterEdit`
 * recomputes, cube by cube, what an edit should leave, and the random test compares that model
 * with the world after every edit and after each periodic full optimize. Some tests compare zone
 * lists in order, so their expected lists depend on the order in which a region stores its zones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "IndexedWorldFixture.h"
#include "OutputCapture.h"

namespace {

// A zone as a box of cells [lower, lower + count).
struct ZoneBox {
    Cell lower;
    Cell count;
    int type;

    // A cell is held only when every axis lies in the half-open range; with lower 1 and count 2,
    // cells 1 and 2 are held but 3 is not.
    bool holds(const Cell& cell) const {
        for (int axis = 0; axis < 3; axis++) {
            if (cell[axis] < lower[axis] || cell[axis] >= lower[axis] + count[axis]) {
                return false;
            }
        }
        return true;
    }
};

// All three fields must match, so a zone of the same extent but another type is a different zone.
// Vector comparisons built on this also depend on order.
bool operator==(const ZoneBox& a, const ZoneBox& b) {
    return a.lower == b.lower && a.count == b.count && a.type == b.type;
}

// Lets gtest print mismatching zone lists readably.
std::ostream& operator<<(std::ostream& out, const ZoneBox& box) {
    return out << "(" << box.lower[0] << "," << box.lower[1] << "," << box.lower[2] << ") x (" << box.count[0]
               << "," << box.count[1] << "," << box.count[2] << ") type " << box.type;
}

// The cube edge is 1: a cell's centre is its index plus one half.
float distanceToCenter(const Float3& center, const Cell& cell) {
    // Euclidean distance to the cell centre. For centre (0,0,0) and cell (-1,-1,-1), each axis
    // gives 0.5, the sum is 0.75 and the distance is about 0.87, so the cell lies in a ball of
    // radius 1.
    float sum = 0.f;
    for (unsigned axis = 0; axis < 3; axis++) {
        const float d = center[axis] - (float(cell[axis]) + 0.5f);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// What an edit does to the cubes of a world, cube by cube: inside(cell) says
// whether a cell lies in the edited shape, sampled(cell) whether a sample of
// the edit falls in it (a zone holding such a cell is taken apart).
template <class Inside, class Sampled>
Voxels expectedAfterEdit(const Voxels& before, const std::vector<ZoneBox>& zones, bool inverse, int cubeType,
                         const std::vector<Cell>& samples, Inside inside, Sampled sampled) {
    Voxels after = before;
    // A fill only gives the type to sampled cells that are inside the shape and hold no cube yet.
    // Existing cubes keep their type and the zones are not consulted.
    if (cubeType != -1) {
        for (const Cell& cell : samples) {
            if (inside(cell) && before.count(cell) == 0) {
                after[cell] = cubeType;
            }
        }
        return after;
    }
    // A removal touches only zones that hold at least one sampled cell. The zone list is the one
    // taken before the edit.
    for (const ZoneBox& zone : zones) {
        bool met = false;
        for (const Cell& cell : samples) {
            met = met || (sampled(cell) && zone.holds(cell));
        }
        if (!met) {
            continue;
        }
        for (auto it = after.begin(); it != after.end();) {
            // With inverse false the cubes inside the shape go; with inverse true the cubes
            // outside it go. Either way only cubes of a met zone are affected.
            const bool drop = zone.holds(it->first) && inside(it->first) != inverse;
            // `erase` answers the next iterator, so the walk stays valid while removing.
            it = drop ? after.erase(it) : std::next(it);
        }
    }
    return after;
}

// Enumerates x outermost and z innermost. A count of zero on any axis gives no cells.
std::vector<Cell> cellsOfBox(const Cell& lower, const Cell& count) {
    std::vector<Cell> cells;
    for (int x = 0; x < count[0]; x++) {
        for (int y = 0; y < count[1]; y++) {
            for (int z = 0; z < count[2]; z++) {
                cells.push_back(Cell{lower[0] + x, lower[1] + y, lower[2] + z});
            }
        }
    }
    return cells;
}

} // namespace

class WorldEditsTest : public IndexedWorldFixture {
protected:
    // Converts a zone's centre and size back to whole cells. For example, centre 1.5 and size 3
    // give lower 0 and count 3. `lround` absorbs float error in the centre.
    static ZoneBox boxOf(const CubeZone& zone) {
        ZoneBox box{};
        for (unsigned axis = 0; axis < 3; axis++) {
            box.lower[axis] = int(std::lround(zone.getCenter()[axis] - zone.getSize()[axis] / 2.f));
            box.count[axis] = int(std::lround(zone.getSize()[axis]));
        }
        box.type = zone.getType();
        return box;
    }

    // Collects the zones of every region in the order `forEachRegion` visits them.
    std::vector<ZoneBox> zoneBoxes() const {
        std::vector<ZoneBox> boxes;
        forEachRegion([&](const Int3&, const WorldRegion& region) {
            for (const CubeZone& zone : region.getCubeZones()) {
                boxes.push_back(boxOf(zone));
            }
        });
        return boxes;
    }

    // The zones of the region at an absolute index, in its list order.
    std::vector<ZoneBox> zonesOfRegion(const Int3& absolute) const {
        std::vector<ZoneBox> boxes;
        for (const CubeZone& zone : regionAtAbsoluteIndex(absolute)->getCubeZones()) {
            boxes.push_back(boxOf(zone));
        }
        return boxes;
    }

    // A cell box becomes a centre and size. Lower (1,1,1) with count (1,1,1) gives centre
    // (1.5,1.5,1.5) and size 1. A `cubeType` of -1 removes cubes; any other value fills.
    void boxEdit(const Cell& lower, const Cell& count, bool inverse, int cubeType) {
        const Float3 size = Float3(float(count[0]), float(count[1]), float(count[2]));
        const Float3 center = Float3(float(lower[0]), float(lower[1]), float(lower[2])) + size / 2.f;
        world->removeCubesParallelepipedHole_(center, size, inverse, cubeType);
    }
};

TEST_F(WorldEditsTest, AHoleInTheMiddleOfABlockLeavesSixZonesInScanOrder) {
    const int t = addType();
    // `addCubeZone` takes the lower and the exclusive upper corner, so this is a 3 x 3 x 3 block.
    world->addCubeZone(Int3(0, 0, 0), Int3(3, 3, 3), t);
    boxEdit(Cell{1, 1, 1}, Cell{1, 1, 1}, false, -1);
    // The six pieces hold 9 + 6 + 4 + 4 + 2 + 1 = 26 cubes, the 27 of the block minus the hole.
    const std::vector<ZoneBox> expected = {
        {{0, 0, 0}, {3, 3, 1}, t}, {{0, 0, 1}, {3, 1, 2}, t}, {{0, 1, 1}, {1, 2, 2}, t},
        {{1, 1, 2}, {2, 2, 1}, t}, {{1, 2, 1}, {2, 1, 1}, t}, {{2, 1, 1}, {1, 1, 1}, t},
    };
    EXPECT_EQ(zonesOfRegion(Int3(0, 0, 0)), expected);
}

TEST_F(WorldEditsTest, AFillNeverReplacesCubes) {
    const int t = addType();
    const int u = addType();
    // Upper corner (2,1,1) makes this a single cube at x = 1.
    world->addCubeZone(Int3(1, 0, 0), Int3(2, 1, 1), u);
    boxEdit(Cell{0, 0, 0}, Cell{3, 1, 1}, false, t);
    // Each cell ends up as its own one-cube zone, and the u cube in the middle keeps its type.
    const std::vector<ZoneBox> expected = {
        {{0, 0, 0}, {1, 1, 1}, t}, {{1, 0, 0}, {1, 1, 1}, u}, {{2, 0, 0}, {1, 1, 1}, t}};
    EXPECT_EQ(zonesOfRegion(Int3(0, 0, 0)), expected);

    const Voxels before = voxels();
    boxEdit(Cell{1, 0, 0}, Cell{1, 1, 1}, false, t);
    EXPECT_EQ(voxels(), before) << "the cube there is taken apart and put back as it was";
    EXPECT_EQ(zoneCount(), 3);
}

TEST_F(WorldEditsTest, InverseKeepsTheInsideOfTheZonesItMeetsOnly) {
    const int t = addType();
    // Two zones: x 0..3 with y 0..1, and x 0..3 with y 3. Only the first meets the edited box.
    world->addCubeZone(Int3(0, 0, 0), Int3(4, 2, 1), t);
    world->addCubeZone(Int3(0, 3, 0), Int3(4, 4, 1), t);
    boxEdit(Cell{1, 0, 0}, Cell{2, 1, 1}, true, -1);
    // The untouched zone comes first and the kept piece of the edited zone after it.
    const std::vector<ZoneBox> expected = {{{0, 3, 0}, {4, 1, 1}, t}, {{1, 0, 0}, {2, 1, 1}, t}};
    EXPECT_EQ(zonesOfRegion(Int3(0, 0, 0)), expected);
}

TEST_F(WorldEditsTest, BallFillsAroundACorner) {
    const int t = addType();
    // Radius 0 reaches no cell centre, so nothing is filled.
    world->removeCubesSphericalHole_(Float3(0.f, 0.f, 0.f), 0.f, false, t);
    EXPECT_TRUE(voxels().empty());
    // Radius 1 at the corner reaches the eight cells whose centres lie about 0.87 away. Each of
    // those cells lies in a different region.
    world->removeCubesSphericalHole_(Float3(0.f, 0.f, 0.f), 1.f, false, t);
    Voxels expected;
    for (const Cell& cell : cellsOfBox(Cell{-1, -1, -1}, Cell{2, 2, 2})) {
        expected[cell] = t;
    }
    EXPECT_EQ(voxels(), expected);
    EXPECT_EQ(zoneCount(), 8) << "one cube in each of the eight regions around the origin";
}

TEST_F(WorldEditsTest, TheMergeGrowsAlongXThenYThenZ) {
    const int t = addType();
    const int u = addType();
    int grid[] = {t, t, t, t, t, u};
    // The grid is read x fastest, so its last entry is cell (2,1,0).
    world->optimizedAddCubeZones_(grid, Int3(3, 2, 1), Float3(0.f, 0.f, 0.f));
    // Row y = 0 is all t and becomes one 3-long zone. Row y = 1 stops at the u cell, so the merge
    // cannot grow the first zone along y.
    const std::vector<ZoneBox> expected = {
        {{0, 0, 0}, {3, 1, 1}, t}, {{0, 1, 0}, {2, 1, 1}, t}, {{2, 1, 0}, {1, 1, 1}, u}};
    EXPECT_EQ(zonesOfRegion(Int3(0, 0, 0)), expected);
    // Every grid entry used by the merge is overwritten with -1.
    for (const int cell : grid) {
        EXPECT_EQ(cell, -1);
    }
}

TEST_F(WorldEditsTest, OptimizingARegionOfObjectsOnlyKeepsThemAndPrintsOneLine) {
    world->addCustomObject(Float3(5.f, 1.f, 1.f), 3, false, "");
    StdoutCapture stdoutCapture;
    // The region holds an object but no cubes; optimizing must keep the object and log only one
    // line.
    world->optimizeCubesRegion(Float3(5.f, 1.f, 1.f));
    EXPECT_EQ(stdoutCapture.take(), "Optimizing (2,1,1) ... done.\n");
    EXPECT_EQ(world->getObjectTypeAt(Float3(5.f, 1.f, 1.f)), 3);
}

TEST_F(WorldEditsTest, OptimizingMergesSmallZonesIntoLargerOnes) {
    const int t = addType();
    // 64 single cubes on x and z from -4 to 3 fill 16 cells in each of four regions, which
    // optimizing merges into one zone per region.
    for (int x = -4; x < 4; x++) {
        for (int z = -4; z < 4; z++) {
            world->addCubeZone(Int3(x, 0, z), Int3(x + 1, 1, z + 1), t);
        }
    }
    const Voxels before = voxels();
    StdoutCapture stdoutCapture;
    world->optimizeCubesAll();
    const std::string output = stdoutCapture.take();
    EXPECT_EQ(voxels(), before);
    EXPECT_EQ(zoneCount(), 4) << "one 4 x 1 x 4 zone per region";
    // The output must begin with the header line that prints the table size.
    EXPECT_EQ(output.rfind("Optimizing ... (size=BasicVector<3,?(sizeof=4)> (2;2;2;))\n", 0), 0u) << output;
    EXPECT_NE(output.find("Optimizing (0,1,0) ... done.\n"), std::string::npos) << output;
    EXPECT_NE(output.find("... optimizing done.\n"), std::string::npos);
}

// Random box and ball edits over several regions on both sides of the
// origin, each checked cube by cube against a plain model of the cubes.
TEST_F(WorldEditsTest, RandomEditsMatchAVoxelModel) {
    // A fixed seed makes every run replay the same edits.
    std::mt19937 random(20240611);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int i = 0; i < 3; i++) {
        addType();
    }
    Voxels model;
    for (int step = 0; step < 400; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::vector<ZoneBox> zones = zoneBoxes();
        // One edit in four is inverse.
        const bool inverse = between(0, 3) == 0;
        // One edit in three removes; the rest fill with one of the three types added above.
        const int cubeType = between(0, 2) == 0 ? -1 : between(0, 2);
        if (between(0, 1) == 0) {
            // Boxes lie between -9 and 10 on each axis, so they cross region borders on both sides
            // of the origin.
            const Cell lower{between(-9, 6), between(-9, 6), between(-9, 6)};
            const Cell count{between(1, 5), between(1, 5), between(1, 5)};
            const std::vector<Cell> samples = cellsOfBox(lower, count);
            const ZoneBox box{lower, count, 0};
            const auto inside = [&](const Cell& cell) { return box.holds(cell); };
            // For a box, the shape and the samples are the same cells.
            model = expectedAfterEdit(model, zones, inverse, cubeType, samples, inside, inside);
            boxEdit(lower, count, inverse, cubeType);
        } else {
            const Float3 center(float(between(-8, 8)), float(between(-8, 8)), float(between(-8, 8)));
            const float radius = float(between(0, 3));
            // Cells from centre - reach to centre + reach - 1 cover every cell whose centre lies
            // within the radius. With centre 0 and radius 2, that is cells -3 to 2, while the
            // ball's cells are -2 to 1.
            const int reach = int(radius) + 1;
            const Cell lower{int(center.x()) - reach, int(center.y()) - reach, int(center.z()) - reach};
            const std::vector<Cell> samples = cellsOfBox(lower, Cell{2 * reach, 2 * reach, 2 * reach});
            const auto inside = [&](const Cell& cell) { return distanceToCenter(center, cell) <= radius; };
            // Every cell of the sample cube counts as met, so the model takes apart any zone
            // touching that cube, even where no cube lies inside the ball.
            const auto sampled = [](const Cell&) { return true; };
            model = expectedAfterEdit(model, zones, inverse, cubeType, samples, inside, sampled);
            world->removeCubesSphericalHole_(center, radius, inverse, cubeType);
        }
        // ASSERT stops at the first divergence, so later steps do not pile up failures.
        ASSERT_EQ(voxels(), model);
        // Every 50 steps, a full optimize must keep every cube and must never raise the zone
        // count.
        if (step % 50 == 49) {
            const int zonesBefore = zoneCount();
            StdoutCapture stdoutCapture;
            world->optimizeCubesAll();
            stdoutCapture.take();
            ASSERT_EQ(voxels(), model);
            ASSERT_LE(zoneCount(), zonesBefore);
        }
    }
    // Guards against edit sequences that leave too little to compare.
    EXPECT_GT(model.size(), 100u) << "the edits should leave a world worth checking";
}
