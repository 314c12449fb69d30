#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "CubesTable.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// A region of n cubes of edge e per axis, centred on center.
struct Region {
    float edge;
    int cubes;
    Float3 center;

    float size() const { return edge * float(cubes); }
    Float3 origin() const { return center - Float3(size() / 2.f, size() / 2.f, size() / 2.f); }

    // The zone covering cells first .. first + count - 1 of this region's grid.
    CubeZone zone(const Int3& first, const Int3& count, int type) const {
        const Float3 low = origin() + Float3(float(first.x()), float(first.y()), float(first.z())) * edge;
        const Float3 extent = Float3(float(count.x()), float(count.y()), float(count.z())) * edge;
        return CubeZone(low + extent / 2.f, extent, type);
    }

    std::unique_ptr<CubesTable> table(const std::vector<CubeZone>& zones) const {
        return std::make_unique<CubesTable>(edge, size(), center, zones, nullptr);
    }

    std::unique_ptr<CubesTable> tableWithShadows(const std::vector<CubeZone>& zones,
                                                 const std::vector<CubeZone*>& occluders) const {
        return std::make_unique<CubesTable>(edge, size(), center, zones, &occluders);
    }
};

struct Cell {
    Int3 position;
    int type;
};

// The whole cube grid expected when only the given cells hold cubes.
std::vector<int> gridWith(int n, const std::vector<Cell>& cells) {
    std::vector<int> grid(size_t(n) * size_t(n) * size_t(n), -1);
    for (const Cell& cell : cells) {
        grid[size_t(cell.position.x() + n * (cell.position.y() + n * cell.position.z()))] = cell.type;
    }
    return grid;
}

std::vector<int> gridOf(const CubesTable& table) {
    Int3 size;
    int* copy = table.getBufferCopy(size);
    std::vector<int> grid(copy, copy + size_t(size.x()) * size_t(size.y()) * size_t(size.z()));
    delete[] copy;
    return grid;
}

std::vector<Int3> shadowedCells(const CubesTable& table) {
    std::vector<Int3> cells;
    const Int3 size = table.getSizeTableShadows();
    for (int z = 0; z < size.z(); z++) {
        for (int y = 0; y < size.y(); y++) {
            for (int x = 0; x < size.x(); x++) {
                if (table.isShadowed(Int3(x, y, z))) {
                    cells.push_back(Int3(x, y, z));
                }
            }
        }
    }
    return cells;
}

// Occluder boxes in whole cells of the region's grid (first cell, count).
struct CellBox {
    Int3 first;
    Int3 count;

    bool contains(const Int3& cell) const {
        return first <= cell && cell < first + count;
    }
};

// Independent statement of the shadow grid: a cell is in shadow when going
// up the diagonal (+1, +1, +1) from it reaches a caster's cell, and the cell
// is not inside a caster behind another of its cells (those lie in the
// caster, not in its shadow).
bool bruteForceShadowed(const std::vector<CellBox>& boxes, const Int3& cell) {
    for (const CellBox& box : boxes) {
        if (box.contains(cell - Int3(1, 1, 1))) {
            continue;
        }
        int lowest = 0;
        int highest = 1 << 20;
        for (unsigned a = 0; a < 3; a++) {
            lowest = std::max(lowest, box.first[a] - cell[a]);
            highest = std::min(highest, box.first[a] + box.count[a] - 1 - cell[a]);
        }
        if (lowest <= highest) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(CubesTableTest, RegionWithoutZonesHasNoGridEvenWithCasters) {
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    std::vector<CubeZone> casters = {region.zone(Int3(0, 0, 0), Int3(4, 4, 4), 0)};
    std::vector<CubeZone*> occluders = {&casters[0]};
    const auto table = region.tableWithShadows({}, occluders);

    EXPECT_EQ(table->getSizeTableCubes(), Int3(0, 0, 0));
    EXPECT_EQ(table->getSizeTableShadows(), Int3(0, 0, 0));
    EXPECT_EQ(table->getTableCubes(), nullptr);
    EXPECT_EQ(table->getTableShadowsReference(), nullptr);
    Int3 size(9, 9, 9);
    EXPECT_EQ(table->getBufferCopy(size), nullptr);
    EXPECT_EQ(size, Int3(0, 0, 0));
    for (const Int3& cell : {Int3(0, 0, 0), Int3(1, 2, 3), Int3(-1, 0, 0)}) {
        EXPECT_FALSE(table->isThereCube(cell));
        EXPECT_FALSE(table->isShadowed(cell));
        EXPECT_EQ(table->getCubeTypeAt(cell), -1);
    }
    EXPECT_FALSE(table->isPointShadowed(Float3(1.f, 1.f, 1.f), 0));
}

TEST(CubesTableTest, CubeGridHoldsTheZonesCells) {
    const Region region{10.f, 4, Float3(100.f, -50.f, 20.f)};
    struct Case {
        const char* name;
        std::vector<CubeZone> zones;
        std::vector<Cell> expected;
    };
    const std::vector<Case> cases = {
        {"one cube", {region.zone(Int3(1, 2, 3), Int3(1, 1, 1), 5)}, {{Int3(1, 2, 3), 5}}},
        {"later zone wins where they overlap",
         {region.zone(Int3(0, 0, 0), Int3(2, 1, 1), 1), region.zone(Int3(1, 0, 0), Int3(2, 1, 1), 2)},
         {{Int3(0, 0, 0), 1}, {Int3(1, 0, 0), 2}, {Int3(2, 0, 0), 2}}},
        {"far side on the region border fills the last layer and no more",
         {region.zone(Int3(3, 3, 2), Int3(1, 1, 2), 7)},
         {{Int3(3, 3, 2), 7}, {Int3(3, 3, 3), 7}}},
        {"a box of several cubes on each axis",
         {region.zone(Int3(1, 1, 1), Int3(2, 1, 2), 0)},
         {{Int3(1, 1, 1), 0}, {Int3(2, 1, 1), 0}, {Int3(1, 1, 2), 0}, {Int3(2, 1, 2), 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = region.table(c.zones);
        EXPECT_EQ(table->getSizeTableCubes(), Int3(4, 4, 4));
        EXPECT_EQ(gridOf(*table), gridWith(4, c.expected));
        for (const Cell& cell : c.expected) {
            EXPECT_TRUE(table->isThereCube(cell.position));
            EXPECT_EQ(table->getCubeTypeAt(cell.position), cell.type);
        }
    }
}

// Cubes of the regions beside this one count only in the layer of cells
// just outside a side of the grid, not beyond it nor past its edges; the
// region's own cells answer as before and isThereCube ignores neighbours.
TEST(CubesTableTest, NeighbourCubesCountInTheLayerAroundTheGrid) {
    const Region region{2.f, 4, Float3(4.f, 4.f, 4.f)};
    const std::vector<CubeZone> zones = {region.zone(Int3(3, 0, 1), Int3(1, 2, 2), 1)};
    // Beside +x: cells x 4..5, y 0..1, z 1..2; below: x 0..3, y -1, z 0; a box reaching
    // past the grid's edge along z from the -z side.
    const CubeZone besideX = region.zone(Int3(4, 0, 1), Int3(2, 2, 2), 2);
    const CubeZone below = region.zone(Int3(0, -1, 0), Int3(4, 1, 1), 2);
    const CubeZone besideMinusZ = region.zone(Int3(2, 2, -3), Int3(3, 1, 3), 2);
    const std::vector<const CubeZone*> neighbours = {&besideX, &below, &besideMinusZ};
    const CubesTable table(region.edge, region.size(), region.center, zones, nullptr, &neighbours);
    struct Case {
        Int3 cell;
        bool cube;
    };
    const std::vector<Case> cases = {
        {Int3(4, 0, 1), true},   {Int3(4, 1, 2), true},   {Int3(4, 2, 1), false},  {Int3(4, 0, 0), false},
        {Int3(5, 0, 1), false},  {Int3(0, -1, 0), true},  {Int3(3, -1, 0), true},  {Int3(3, -1, 1), false},
        {Int3(0, -2, 0), false}, {Int3(2, 2, -1), true},  {Int3(3, 2, -1), true},  {Int3(4, 2, -1), false},
        {Int3(4, -1, 1), false}, {Int3(3, 0, 1), true},   {Int3(2, 0, 1), false},  {Int3(-1, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.x() << " " << c.cell.y() << " " << c.cell.z());
        EXPECT_EQ(table.isThereCubeOrNeighbour(c.cell), c.cube);
        EXPECT_EQ(table.isThereCube(c.cell), table.isInRange(c.cell) && c.cube);
    }
    const CubesTable alone(region.edge, region.size(), region.center, zones, nullptr);
    EXPECT_FALSE(alone.isThereCubeOrNeighbour(Int3(4, 0, 1)));
}

TEST(CubesTableTest, NonIntegerCubeEdgeFillsExactlyTheZonesCells) {
    // Adding 0.1 nine times from 0.8 ends a hair below 1.7, so a walk adding
    // the edge up takes a tenth step; positions on cell borders, divided by
    // 0.1, fall a hair below whole numbers and land two cubes in one cell.
    const Region tenths{0.1f, 32, Float3(0.f, 0.f, 0.f)};
    const auto table = tenths.table({tenths.zone(Int3(8, 0, 0), Int3(9, 1, 1), 3)});
    std::vector<Cell> expected;
    for (int x = 8; x < 17; x++) {
        expected.push_back({Int3(x, 0, 0), 3});
    }
    EXPECT_EQ(gridOf(*table), gridWith(32, expected));

    // A zone reaching the region's last layer with an edge of 0.7.
    const Region sevenths{0.7f, 32, Float3(0.f, 0.f, 0.f)};
    const auto border = sevenths.table({sevenths.zone(Int3(29, 31, 0), Int3(3, 1, 1), 1)});
    EXPECT_EQ(gridOf(*border), gridWith(32, {{Int3(29, 31, 0), 1}, {Int3(30, 31, 0), 1}, {Int3(31, 31, 0), 1}}));
}

TEST(CubesTableTest, RegionEdgeNotAWholeNumberOfCubesTruncatesTheGrid) {
    std::vector<CubeZone> zones = {CubeZone(Float3(-12.5f, -12.5f, -12.5f), Float3(10.f, 10.f, 10.f), 0)};
    std::vector<CubeZone*> occluders = {&zones[0]};
    const CubesTable table(10.f, 35.f, Float3(0.f, 0.f, 0.f), zones, &occluders);
    EXPECT_EQ(table.getSizeTableCubes(), Int3(3, 3, 3));
    EXPECT_EQ(table.getSizeTableShadows(), Int3(4, 4, 4));
    EXPECT_EQ(table.getOrigin(), Float3(-17.5f, -17.5f, -17.5f));
    EXPECT_EQ(gridOf(table), gridWith(3, {{Int3(0, 0, 0), 0}}));
}

TEST(CubesTableTest, ZoneReachingOutsideTheRegionIsFatal) {
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    const std::string pattern = testfiles::fatalReportPattern("src/CubesTable", "isInRange(posIntInRegion)", nullptr);
    EXPECT_EXIT(region.table({region.zone(Int3(3, 0, 0), Int3(2, 1, 1), 0)}), ExitedWithCode(1),
                testing::ContainsRegex(pattern));
    EXPECT_EXIT(region.table({region.zone(Int3(0, -1, 0), Int3(1, 1, 1), 0)}), ExitedWithCode(1),
                testing::ContainsRegex(pattern));
}

TEST(CubesTableTest, CellsOfPositionsAndRanges) {
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    const auto table = region.tableWithShadows({region.zone(Int3(0, 0, 0), Int3(1, 1, 1), 0)}, {});
    struct Case {
        Float3 position;
        Int3 cell;
        bool inCubes;
        bool inShadows;
    };
    const std::vector<Case> cases = {
        {Float3(-20.f, -20.f, -20.f), Int3(0, 0, 0), true, true},
        {Float3(-20.01f, 0.f, 0.f), Int3(-1, 2, 2), false, false},
        {Float3(-10.f, -0.5f, 19.99f), Int3(1, 1, 3), true, true},
        {Float3(20.f, 0.f, 0.f), Int3(4, 2, 2), false, true},
        {Float3(29.f, 29.f, 29.f), Int3(4, 4, 4), false, true},
        {Float3(30.f, 0.f, 0.f), Int3(5, 2, 2), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position);
        EXPECT_EQ(table->getPosIntInRegion(c.position), c.cell);
        EXPECT_EQ(table->isInRange(c.cell), c.inCubes);
        EXPECT_EQ(table->isInRangeShadows(c.cell), c.inShadows);
    }
}

// Boxes near the region, and (second half of the rounds) boxes as far as
// several regions away, whose lines mostly miss the grid.
TEST(CubesTableTest, ShadowGridMatchesABruteForceCast) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        const Region region{10.f, 6, Float3(30.f, -40.f, 70.f)};
        const int m = region.cubes + 1;
        const bool far = round >= 20;
        const int positions = far ? 40 : 14;
        const int lowest = far ? -15 : -5;
        std::vector<CellBox> boxes;
        std::vector<CubeZone> zones;
        const int count = 1 + int(random() % (far ? 12 : 6));
        for (int i = 0; i < count; i++) {
            // Boxes inside, above, beyond and below the region, some across its sides.
            const Int3 first(int(random() % positions) + lowest, int(random() % positions) + lowest,
                             int(random() % positions) + lowest);
            const int extents = far ? 12 : 4;
            const Int3 extent(1 + int(random() % extents), 1 + int(random() % extents), 1 + int(random() % extents));
            boxes.push_back({first, extent});
            zones.push_back(region.zone(first, extent, i));
        }
        std::vector<CubeZone*> occluders;
        for (CubeZone& zone : zones) {
            occluders.push_back(&zone);
        }
        const auto table = region.tableWithShadows({region.zone(Int3(0, 0, 0), Int3(1, 1, 1), 0)}, occluders);
        ASSERT_EQ(table->getSizeTableShadows(), Int3(m, m, m));
        for (int z = 0; z < m; z++) {
            for (int y = 0; y < m; y++) {
                for (int x = 0; x < m; x++) {
                    ASSERT_EQ(table->isShadowed(Int3(x, y, z)), bruteForceShadowed(boxes, Int3(x, y, z)))
                        << "cell " << Int3(x, y, z);
                }
            }
        }
    }
}

// A cube face is hidden when the cell in front of it and the four cells
// beside that one hold cubes of the grid; cells beyond the grid hold none.
// Dense random grids, every cell of the grid and of the layer around it; the
// visible faces of rectangles of cells are found in order, after what the
// list already held.
TEST(CubesTableTest, HiddenCubeFacesMatchABruteForceLook) {
    const Int3 FRONT[6] = {Int3(0, 1, 0), Int3(0, -1, 0), Int3(0, 0, 1), Int3(0, 0, -1), Int3(-1, 0, 0), Int3(1, 0, 0)};
    std::mt19937 random(99);
    const Region region{10.f, 5, Float3(-20.f, 35.f, 5.f)};
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        std::vector<CubeZone> zones;
        for (int z = 0; z < region.cubes; z++) {
            for (int y = 0; y < region.cubes; y++) {
                for (int x = 0; x < region.cubes; x++) {
                    if (random() % 5 != 0) {
                        zones.push_back(region.zone(Int3(x, y, z), Int3(1, 1, 1), 2));
                    }
                }
            }
        }
        const auto table = region.table(zones);
        const auto filled = [&](const Int3& cell) { return table->isThereCube(cell); };
        int hidden = 0;
        for (int z = -1; z <= region.cubes; z++) {
            for (int y = -1; y <= region.cubes; y++) {
                for (int x = -1; x <= region.cubes; x++) {
                    for (int face = 0; face < 6; face++) {
                        const Int3 front = Int3(x, y, z) + FRONT[face];
                        bool expected = filled(front);
                        for (const Int3& step : FRONT) {
                            const bool alongNormal = (step.x() != 0 && FRONT[face].x() != 0) ||
                                                     (step.y() != 0 && FRONT[face].y() != 0) ||
                                                     (step.z() != 0 && FRONT[face].z() != 0);
                            expected = expected && (alongNormal || filled(front + step));
                        }
                        ASSERT_EQ(table->isCubeFaceHidden(Int3(x, y, z), face), expected)
                            << "cell " << Int3(x, y, z) << " face " << face;
                        hidden += expected ? 1 : 0;
                    }
                }
            }
        }
        EXPECT_GT(hidden, 0);

        // Rectangles of cells, inside the grid and reaching out of it.
        struct Rectangle {
            Int3 first;
            int axisA, countA, axisB, countB;
        };
        const Rectangle rectangles[] = {
            {Int3(0, 0, 0), 0, region.cubes, 2, region.cubes},
            {Int3(1, 2, 0), 1, 3, 2, region.cubes},
            {Int3(-1, 3, 2), 0, region.cubes + 2, 1, 2},
            {Int3(4, 4, 4), 2, 1, 0, 1},
        };
        for (const Rectangle& r : rectangles) {
            for (int face = 0; face < 6; face++) {
                std::vector<Int2> expected;
                for (int a = 0; a < r.countA; a++) {
                    for (int b = 0; b < r.countB; b++) {
                        Int3 cell = r.first;
                        cell[r.axisA] += a;
                        cell[r.axisB] += b;
                        if (!table->isCubeFaceHidden(cell, face)) {
                            expected.push_back(Int2(a, b));
                        }
                    }
                }
                std::vector<Int2> visible = {Int2(-7, -7)};
                table->findVisibleCubeFaces(r.first, r.axisA, r.countA, r.axisB, r.countB, face, visible);
                expected.insert(expected.begin(), Int2(-7, -7));
                EXPECT_EQ(visible, expected) << "rectangle from " << r.first << " face " << face;
            }
        }
    }
}

TEST(CubesTableTest, ShadowOfCastersAboveAndBelowTheRegion) {
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    struct Case {
        const char* name;
        Int3 casterCell;
        std::vector<Int3> shadowed;
    };
    const std::vector<Case> cases = {
        {"above: enters through the extra top layer", Int3(2, 6, 2), {Int3(0, 4, 0)}},
        {"high above", Int3(4, 7, 4), {Int3(0, 3, 0), Int3(1, 4, 1)}},
        {"on the top layer itself", Int3(1, 4, 3), {Int3(0, 3, 2), Int3(1, 4, 3)}},
        {"inside", Int3(1, 2, 3), {Int3(0, 1, 2), Int3(1, 2, 3)}},
        {"below", Int3(2, -1, 2), {}},
        {"behind", Int3(2, 2, -1), {}},
        {"above but behind after moving back", Int3(0, 8, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CubeZone> casters = {region.zone(c.casterCell, Int3(1, 1, 1), 0)};
        std::vector<CubeZone*> occluders = {&casters[0]};
        const auto table = region.tableWithShadows({region.zone(Int3(0, 0, 0), Int3(1, 1, 1), 0)}, occluders);
        std::vector<Int3> cells = shadowedCells(*table);
        EXPECT_EQ(cells, c.shadowed);
    }
}

TEST(CubesTableTest, WorkingShadowCopyStartsAsTheReferenceAndIsRestored) {
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    std::vector<CubeZone> casters = {region.zone(Int3(1, 1, 1), Int3(3, 3, 3), 0)};
    std::vector<CubeZone*> occluders = {&casters[0]};
    const auto table = region.tableWithShadows(casters, occluders);
    const size_t cells = 5 * 5 * 5;
    const std::vector<unsigned char> reference(table->getTableShadowsReference(),
                                               table->getTableShadowsReference() + cells);
    auto working = [&] {
        return std::vector<unsigned char>(table->getTableShadowsWorking(), table->getTableShadowsWorking() + cells);
    };
    ASSERT_NE(table->getTableShadowsWorking(), table->getTableShadowsReference());
    EXPECT_EQ(working(), reference);

    std::fill(table->getTableShadowsWorking(), table->getTableShadowsWorking() + cells, 0);
    EXPECT_TRUE(table->isShadowed(Int3(1, 1, 1))) << "queries read the reference copy";
    table->restoreWorkingShadows();
    EXPECT_EQ(working(), reference);
}

TEST(CubesTableTest, PointOnAFaceNextToAShadowEdge) {
    // A single caster cube at (3, 2, 2) shadows (3, 2, 2), (2, 1, 1) and
    // (1, 0, 0): the lit cell (1, 1, 1) has only its +x neighbour in shadow.
    const Region region{10.f, 4, Float3(20.f, 20.f, 20.f)};
    std::vector<CubeZone> casters = {region.zone(Int3(3, 2, 2), Int3(1, 1, 1), 0)};
    std::vector<CubeZone*> occluders = {&casters[0]};
    const auto table = region.tableWithShadows(casters, occluders);
    ASSERT_FALSE(table->isShadowed(Int3(1, 1, 1)));
    ASSERT_TRUE(table->isShadowed(Int3(2, 1, 1)));

    struct Case {
        int face;
        Float3 fraction;  // inside cell (1, 1, 1)
        bool shadowed;
    };
    const std::vector<Case> cases = {
        {0, Float3(0.6f, 0.5f, 0.4f), true},    // +y: x fraction above z fraction
        {1, Float3(0.6f, 0.5f, 0.4f), true},    // -y likewise
        {0, Float3(0.4f, 0.5f, 0.6f), false},   // x below z
        {0, Float3(0.5f, 0.9f, 0.5f), false},   // equal fractions: neither rule
        {2, Float3(0.7f, 0.2f, 0.5f), true},    // +z: x fraction above y fraction
        {3, Float3(0.2f, 0.7f, 0.5f), false},   // -z: x below y
        {4, Float3(0.9f, 0.8f, 0.1f), false},   // x faces: neighbours +y, +z, +y+z are lit
        {5, Float3(0.9f, 0.1f, 0.8f), false},
        {6, Float3(0.9f, 0.1f, 0.1f), false},   // no such face
        {0, Float3(1.5f, 0.5f, 0.5f), true},    // the shadowed cell itself
    };
    const Float3 cellCorner = region.origin() + Float3(10.f, 10.f, 10.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " at " << c.fraction);
        EXPECT_EQ(table->isPointShadowed(cellCorner + c.fraction * 10.f, c.face), c.shadowed);
    }
}

TEST(CubesTableTest, PointShadowedFromTheCellBetweenBothNeighbours) {
    // A caster at (2, 3, 2) shadows (1, 2, 1) and (0, 1, 0): for the lit
    // cell (0, 2, 0), only the neighbour on +x and +z is in shadow.
    const Region region{10.f, 4, Float3(0.f, 0.f, 0.f)};
    std::vector<CubeZone> casters = {region.zone(Int3(2, 3, 2), Int3(1, 1, 1), 0)};
    std::vector<CubeZone*> occluders = {&casters[0]};
    const auto table = region.tableWithShadows(casters, occluders);
    const Float3 inCell = region.origin() + Float3(2.f, 21.f, 8.f);
    EXPECT_TRUE(table->isPointShadowed(inCell, 0));
    EXPECT_FALSE(table->isPointShadowed(inCell, 2));
    EXPECT_FALSE(table->isPointShadowed(inCell, 4));
}

TEST(CubesTableTest, BufferCopyIsTheCallersOwn) {
    const Region region{10.f, 2, Float3(0.f, 0.f, 0.f)};
    const auto table = region.table({region.zone(Int3(1, 1, 1), Int3(1, 1, 1), 4)});
    Int3 size;
    int* copy = table->getBufferCopy(size);
    ASSERT_EQ(size, Int3(2, 2, 2));
    EXPECT_EQ(std::vector<int>(copy, copy + 8), gridWith(2, {{Int3(1, 1, 1), 4}}));
    copy[7] = -1;
    delete[] copy;
    EXPECT_EQ(table->getCubeTypeAt(Int3(1, 1, 1)), 4);
}
