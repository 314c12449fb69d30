#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "CubeZone.h"
#include "CubeZoneFastShadows.h"
#include "CubesTable.h"
#include "TestFiles.h"

using testing::ExitedWithCode;
using testing::Pointwise;

namespace {

// A region of 10 x 10 x 10 cubes of edge 10 with its minimum corner at the
// world origin: cell (i, j, k) spans [10i, 10i + 10) on each axis.
const float EDGE = 10.f;
const float REGION_EDGE = 100.f;
const Float3 REGION_CENTRE(50.f, 50.f, 50.f);

const int PLUS_X = 1, PLUS_Y = 3, PLUS_Z = 5;

CubeZone zoneOver(const Int3& first, const Int3& count) {
    Float3 centre, size;
    for (unsigned a = 0; a < 3; a++) {
        centre[a] = EDGE * (static_cast<float>(first[a]) + static_cast<float>(count[a]) * 0.5f);
        size[a] = EDGE * static_cast<float>(count[a]);
    }
    return CubeZone(centre, size, 0);
}

// Pointers to every zone of the lists, list by list, as casters are given.
std::vector<CubeZone*> pointersTo(std::initializer_list<std::vector<CubeZone>*> lists) {
    std::vector<CubeZone*> pointers;
    for (std::vector<CubeZone>* list : lists) {
        for (CubeZone& zone : *list) {
            pointers.push_back(&zone);
        }
    }
    return pointers;
}

// The cell grid of a region holding the zone, with a one-cube shadow caster
// in each of the given cells: those cells are in shadow, and so are the
// cells down the diagonal from each, toward -x, -y, -z.
std::unique_ptr<CubesTable> tableWithCasters(const CubeZone& zone, const std::vector<Int3>& casterCells) {
    std::vector<CubeZone> casters;
    for (const Int3& cell : casterCells) {
        casters.push_back(zoneOver(cell, Int3(1, 1, 1)));
    }
    std::vector<CubeZone*> occluders = pointersTo({&casters});
    return std::make_unique<CubesTable>(EDGE, REGION_EDGE, REGION_CENTRE, std::vector<CubeZone>{zone}, &occluders);
}

struct Shadows {
    std::vector<Float3> lists[6];
};

// The report of a zone that reaches out of the table's cube grid.
std::string zoneOutOfGridReport() {
    return testfiles::fatalReportPattern(
        "src/CubeZoneFastShadows", "cubesTable.isInRange(minCubeInt) && cubesTable.isInRange(maxCubeInt-Int3(1,1,1))",
        nullptr);
}

Shadows shadowsOf(const CubesTable& table, const CubeZone& zone) {
    Shadows shadows;
    CubeZoneFastShadows::computeShadows(table, zone, shadows.lists);
    return shadows;
}

// Two points equal to a ten-thousandth on every axis.
MATCHER(NearPoint, "") {
    const Float3 d = std::get<0>(arg) - std::get<1>(arg);
    return std::fabs(d.x()) < 1e-4f && std::fabs(d.y()) < 1e-4f && std::fabs(d.z()) < 1e-4f;
}

using Points = std::vector<Float3>;

void expectOnlyList(const Shadows& shadows, int list, const std::vector<Float3>& expected) {
    for (int k = 0; k < 6; k++) {
        EXPECT_THAT(shadows.lists[k], Pointwise(NearPoint(), k == list ? expected : Points{})) << "list " << k;
    }
}

// The two triangles of a rectangle of cells [u0, u1) x [w0, w1) on the +z
// face of a zone whose layer is z = layer; cell edges are 10 and the zone
// centre is given.
std::vector<Float3> plusZRectangle(const Float3& centre, int layer, int u0, int u1, int w0, int w1) {
    const float x0 = EDGE * u0 - centre.x(), x1 = EDGE * u1 - centre.x();
    const float y0 = EDGE * w0 - centre.y(), y1 = EDGE * w1 - centre.y();
    const float z = EDGE * layer - centre.z() + 0.4f;
    return {Float3(x0, y0, z), Float3(x1, y0, z), Float3(x1, y1, z),
            Float3(x0, y0, z), Float3(x1, y1, z), Float3(x0, y1, z)};
}

void append(std::vector<Float3>& to, const std::vector<Float3>& points) {
    to.insert(to.end(), points.begin(), points.end());
}

} // namespace

TEST(FastShadowsTest, SelfShadowingSetsTheThreeFacesTurnedFromTheLight) {
    bool flags[6] = {false, true, false, true, false, true};
    CubeZoneFastShadows::computeSelfShadowing(flags);
    const bool expected[6] = {true, false, true, false, true, false};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(flags[k], expected[k]) << "flag " << k;
    }
}

TEST(FastShadowsTest, ZoneWithoutShadowAroundItGetsSixEmptyLists) {
    const CubeZone zone = zoneOver(Int3(2, 3, 4), Int3(3, 2, 1));
    std::vector<CubeZone*> noCasters;
    const CubesTable withEmptyShadowGrid(EDGE, REGION_EDGE, REGION_CENTRE, {zone}, &noCasters);
    const CubesTable withoutShadowGrid(EDGE, REGION_EDGE, REGION_CENTRE, {zone}, nullptr);
    for (const CubesTable* table : {&withEmptyShadowGrid, &withoutShadowGrid}) {
        Shadows shadows;
        for (std::vector<Float3>& list : shadows.lists) {
            list.assign(3, Float3(1.f, 2.f, 3.f));
        }
        CubeZoneFastShadows::computeShadows(*table, zone, shadows.lists);
        expectOnlyList(shadows, -1, {});
    }
}

// Zone of 3 x 2 x 4 cubes from cell (2, 3, 4): centre (35, 40, 60), size
// (30, 20, 40), layers x = 5, y = 5, z = 8. Each face's whole layer in
// shadow gives one rectangle over the face, the +y face wound the other way.
TEST(FastShadowsTest, WholeLayerInShadowIsOneRectangleOverTheFace) {
    struct Case {
        const char* face;
        std::vector<Int3> layerCells;
        int list;
        std::vector<Float3> expected;
    };
    std::vector<Int3> plusZ, plusY, plusX;
    for (int a = 0; a < 4; a++) {
        for (int b = 0; b < 4; b++) {
            if (a < 3 && b < 2) plusZ.push_back(Int3(2 + a, 3 + b, 8));
            if (a < 3) plusY.push_back(Int3(2 + a, 5, 4 + b));
            if (a < 2) plusX.push_back(Int3(5, 3 + a, 4 + b));
        }
    }
    const Case cases[] = {
        {"+z", plusZ, PLUS_Z,
         {Float3(-15, -10, 20.4f), Float3(15, -10, 20.4f), Float3(15, 10, 20.4f),
          Float3(-15, -10, 20.4f), Float3(15, 10, 20.4f), Float3(-15, 10, 20.4f)}},
        {"+y", plusY, PLUS_Y,
         {Float3(-15, 10.4f, -20), Float3(15, 10.4f, 20), Float3(15, 10.4f, -20),
          Float3(-15, 10.4f, -20), Float3(-15, 10.4f, 20), Float3(15, 10.4f, 20)}},
        {"+x", plusX, PLUS_X,
         {Float3(15.4f, -10, -20), Float3(15.4f, 10, -20), Float3(15.4f, 10, 20),
          Float3(15.4f, -10, -20), Float3(15.4f, 10, 20), Float3(15.4f, -10, 20)}},
    };
    const CubeZone zone = zoneOver(Int3(2, 3, 4), Int3(3, 2, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        expectOnlyList(shadowsOf(*tableWithCasters(zone, c.layerCells), zone), c.list, c.expected);
    }
}

// Zone of 3 x 3 x 1 cubes from cell (2, 2, 2), +z layer z = 3; cells are
// given relative to the face's first cell. Rows run along x (the outer
// loop) and grow along y; a cell already taken by a rectangle adds nothing.
TEST(FastShadowsTest, ShadowedCellsAreTakenByGreedyRectanglesInScanOrder) {
    struct Rectangle {
        int u0, u1, w0, w1;
    };
    struct Case {
        const char* name;
        std::vector<Int3> shadowed;
        std::vector<Rectangle> rectangles;
    };
    const Case cases[] = {
        {"L of three cells", {Int3(0, 0, 0), Int3(1, 0, 0), Int3(0, 1, 0)}, {{0, 2, 0, 1}, {0, 1, 1, 2}}},
        {"mirrored L", {Int3(0, 1, 0), Int3(1, 0, 0), Int3(1, 1, 0)}, {{0, 2, 1, 2}, {1, 2, 0, 1}}},
        {"block with a notch", {Int3(0, 0, 0), Int3(1, 0, 0), Int3(0, 1, 0), Int3(1, 1, 0), Int3(0, 2, 0)},
         {{0, 2, 0, 2}, {0, 1, 2, 3}}},
        {"shorter second row", {Int3(0, 0, 0), Int3(1, 0, 0), Int3(2, 0, 0), Int3(0, 1, 0), Int3(1, 1, 0)},
         {{0, 3, 0, 1}, {0, 2, 1, 2}}},
    };
    const Int3 first(2, 2, 2);
    const CubeZone zone = zoneOver(first, Int3(3, 3, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Int3> casters;
        for (const Int3& cell : c.shadowed) {
            casters.push_back(Int3(first.x() + cell.x(), first.y() + cell.y(), 3));
        }
        std::vector<Float3> expected;
        for (const Rectangle& r : c.rectangles) {
            append(expected, plusZRectangle(zone.getCenter(), 3, first.x() + r.u0, first.x() + r.u1,
                                            first.y() + r.w0, first.y() + r.w1));
        }
        expectOnlyList(shadowsOf(*tableWithCasters(zone, casters), zone), PLUS_Z, expected);
    }
}

// A one-cube zone at cell (4, 4, 4): each lit face is one lit cell of its
// layer, and its four neighbours in the layer lie outside the zone's face.
TEST(FastShadowsTest, LitCellGetsHalfCellTrianglesFromPairsOfShadowedNeighbours) {
    struct Face {
        const char* name;
        int list;
        Int3 layerCell;
        Int3 plusU, plusW;
        std::vector<Float3> triangleA, triangleB;
    };
    const Face faces[] = {
        {"+z", PLUS_Z, Int3(4, 4, 5), Int3(1, 0, 0), Int3(0, 1, 0),
         {Float3(-5, -5, 5.4f), Float3(5, -5, 5.4f), Float3(5, 5, 5.4f)},
         {Float3(-5, -5, 5.4f), Float3(5, 5, 5.4f), Float3(-5, 5, 5.4f)}},
        {"+y", PLUS_Y, Int3(4, 5, 4), Int3(1, 0, 0), Int3(0, 0, 1),
         {Float3(-5, 5.4f, -5), Float3(5, 5.4f, 5), Float3(5, 5.4f, -5)},
         {Float3(-5, 5.4f, -5), Float3(-5, 5.4f, 5), Float3(5, 5.4f, 5)}},
        {"+x", PLUS_X, Int3(5, 4, 4), Int3(0, 1, 0), Int3(0, 0, 1),
         {Float3(5.4f, -5, -5), Float3(5.4f, 5, -5), Float3(5.4f, 5, 5)},
         {Float3(5.4f, -5, -5), Float3(5.4f, 5, 5), Float3(5.4f, -5, 5)}},
    };
    struct Neighbours {
        const char* name;
        bool plusU, minusW, minusU, plusW;
        bool a, b;
    };
    const Neighbours patterns[] = {
        {"+u and -w", true, true, false, false, true, false},
        {"-u and +w", false, false, true, true, false, true},
        {"all four", true, true, true, true, true, true},
        {"+u alone", true, false, false, false, false, false},
        {"+u and +w", true, false, false, true, false, false},
        {"-u and -w", false, true, true, false, false, false},
    };
    const CubeZone zone = zoneOver(Int3(4, 4, 4), Int3(1, 1, 1));
    for (const Face& face : faces) {
        for (const Neighbours& n : patterns) {
            SCOPED_TRACE(std::string(face.name) + ", " + n.name);
            std::vector<Int3> casters;
            if (n.plusU) casters.push_back(face.layerCell + face.plusU);
            if (n.minusW) casters.push_back(face.layerCell - face.plusW);
            if (n.minusU) casters.push_back(face.layerCell - face.plusU);
            if (n.plusW) casters.push_back(face.layerCell + face.plusW);
            std::vector<Float3> expected;
            if (n.a) append(expected, face.triangleA);
            if (n.b) append(expected, face.triangleB);
            expectOnlyList(shadowsOf(*tableWithCasters(zone, casters), zone), face.list, expected);
        }
    }
}

// Random shadow over a 5 x 4 face and the ring of cells around it. Two
// points per cell, one in each half cut by the cell's diagonal, tell what
// covers it: a shadowed cell is covered once on both halves (rectangles
// never overlap), a lit cell's lower-right half only under triangle A and
// its upper-left half only under triangle B.
TEST(FastShadowsTest, RectanglesCoverEachShadowedCellOnceAndHalfCellsFollowTheirNeighbours) {
    const Int3 first(2, 2, 2);
    const int width = 5, height = 4, layer = 3;
    const CubeZone zone = zoneOver(first, Int3(width, height, 1));
    const Float3 centre = zone.getCenter();
    std::mt19937 random(1234);
    for (int round = 0; round < 30; round++) {
        bool shadowed[width + 2][height + 2] = {};
        std::vector<Int3> casters;
        for (int u = 0; u < width + 2; u++) {
            for (int w = 0; w < height + 2; w++) {
                shadowed[u][w] = random() % 2 == 0;
                if (shadowed[u][w]) {
                    casters.push_back(Int3(first.x() - 1 + u, first.y() - 1 + w, layer));
                }
            }
        }
        const Shadows shadows = shadowsOf(*tableWithCasters(zone, casters), zone);
        const std::vector<Float3>& list = shadows.lists[PLUS_Z];
        ASSERT_EQ(list.size() % 3, 0u);

        const auto timesCovered = [&](float x, float y) {
            int covered = 0;
            for (size_t i = 0; i < list.size(); i += 3) {
                const Float3 &p = list[i], &q = list[i + 1], &r = list[i + 2];
                const float d1 = (q.x() - p.x()) * (y - p.y()) - (q.y() - p.y()) * (x - p.x());
                const float d2 = (r.x() - q.x()) * (y - q.y()) - (r.y() - q.y()) * (x - q.x());
                const float d3 = (p.x() - r.x()) * (y - r.y()) - (p.y() - r.y()) * (x - r.x());
                covered += ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ? 1 : 0;
            }
            return covered;
        };
        for (int u = 1; u <= width; u++) {
            for (int w = 1; w <= height; w++) {
                const float x = EDGE * (first.x() - 1 + u) - centre.x();
                const float y = EDGE * (first.y() - 1 + w) - centre.y();
                const bool a = shadowed[u + 1][w] && shadowed[u][w - 1];
                const bool b = shadowed[u - 1][w] && shadowed[u][w + 1];
                const int lowerRight = timesCovered(x + 7.1f, y + 2.3f);
                const int upperLeft = timesCovered(x + 2.3f, y + 7.1f);
                SCOPED_TRACE(testing::Message() << "round " << round << ", cell " << u - 1 << ", " << w - 1);
                EXPECT_EQ(lowerRight, shadowed[u][w] ? 1 : (a ? 1 : 0));
                EXPECT_EQ(upperLeft, shadowed[u][w] ? 1 : (b ? 1 : 0));
            }
        }
    }
}

// Zones are computed one after another on one table: each leaves the
// scratch grid as the reference, so the order of the zones never matters.
TEST(FastShadowsTest, EveryZoneLeavesTheWorkingShadowGridEqualToTheReference) {
    const std::vector<CubeZone> zones = {zoneOver(Int3(0, 0, 0), Int3(10, 2, 10)),
                                         zoneOver(Int3(2, 2, 2), Int3(3, 3, 3)),
                                         zoneOver(Int3(6, 2, 5), Int3(2, 4, 2))};
    std::vector<CubeZone> casters = zones;
    casters.push_back(zoneOver(Int3(3, 8, 3), Int3(5, 1, 5)));
    std::vector<CubeZone*> occluders = pointersTo({&casters});
    const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
    const Int3 size = table.getSizeTableShadows();
    const size_t cells = static_cast<size_t>(size.x()) * size.y() * size.z();

    std::vector<Shadows> alone;
    for (const CubeZone& zone : zones) {
        const CubesTable fresh(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
        alone.push_back(shadowsOf(fresh, zone));
    }
    size_t triangles = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (size_t z = 0; z < zones.size(); z++) {
            const size_t i = pass == 0 ? z : zones.size() - 1 - z;
            const Shadows shadows = shadowsOf(table, zones[i]);
            EXPECT_EQ(std::memcmp(table.getTableShadowsWorking(), table.getTableShadowsReference(), cells), 0);
            for (int k = 0; k < 6; k++) {
                EXPECT_THAT(shadows.lists[k], Pointwise(NearPoint(), alone[i].lists[k]))
                    << "zone " << i << ", list " << k;
                triangles += shadows.lists[k].size() / 3;
            }
        }
    }
    EXPECT_GT(triangles, 0u);
}

// The +x layer of a zone on the region's +x side is the shadow grid's extra
// layer x = 10; a caster beyond the region at cell (11, 5, 5) throws its
// shadow line in through cell (10, 4, 4).
TEST(FastShadowsTest, ZoneOnTheHighXSideTakesShadowFromBeyondTheRegion) {
    const CubeZone zone = zoneOver(Int3(7, 4, 4), Int3(3, 1, 1));
    const std::unique_ptr<CubesTable> table = tableWithCasters(zone, {Int3(11, 5, 5)});
    ASSERT_TRUE(table->isShadowed(Int3(10, 4, 4)));
    expectOnlyList(shadowsOf(*table, zone), PLUS_X,
                   {Float3(15.4f, -5, -5), Float3(15.4f, 5, -5), Float3(15.4f, 5, 5),
                    Float3(15.4f, -5, -5), Float3(15.4f, 5, 5), Float3(15.4f, -5, 5)});
}

TEST(FastShadowsDeathTest, ZoneReachingOutOfTheCubeGridIsFatal) {
    const std::string pattern = zoneOutOfGridReport();
    const CubeZone inside = zoneOver(Int3(0, 0, 0), Int3(1, 1, 1));
    const std::unique_ptr<CubesTable> table = tableWithCasters(inside, {});
    const CubeZone outside[] = {zoneOver(Int3(-1, 0, 0), Int3(2, 1, 1)), zoneOver(Int3(8, 0, 0), Int3(3, 1, 1)),
                                zoneOver(Int3(0, 9, 0), Int3(1, 2, 1))};
    for (const CubeZone& zone : outside) {
        EXPECT_EXIT(shadowsOf(*table, zone), ExitedWithCode(1), testing::ContainsRegex(pattern));
    }
}

// Shade inside a cube could never be seen, so cells of a layer that hold a
// cube get none. Zone of 3 x 3 x 1 cubes from cell (2, 2, 2) with its whole
// +z layer (z = 3) in shadow and cubes in the layer cells (3, 2) and (3, 3):
// the rectangles grow around them.
TEST(FastShadowsTest, LayerCellsHoldingACubeGetNoShade) {
    const Int3 first(2, 2, 2);
    const CubeZone zone = zoneOver(first, Int3(3, 3, 1));
    std::vector<CubeZone> casters;
    for (int x = 2; x < 5; x++) {
        for (int y = 2; y < 5; y++) {
            casters.push_back(zoneOver(Int3(x, y, 3), Int3(1, 1, 1)));
        }
    }
    std::vector<CubeZone*> occluders = pointersTo({&casters});
    const std::vector<CubeZone> zones = {zone, zoneOver(Int3(3, 2, 3), Int3(1, 1, 1)),
                                         zoneOver(Int3(3, 3, 3), Int3(1, 1, 1))};
    const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
    std::vector<Float3> expected;
    append(expected, plusZRectangle(zone.getCenter(), 3, 2, 3, 2, 5));
    append(expected, plusZRectangle(zone.getCenter(), 3, 3, 5, 4, 5));
    append(expected, plusZRectangle(zone.getCenter(), 3, 4, 5, 2, 4));
    expectOnlyList(shadowsOf(table, zone), PLUS_Z, expected);
}

// A one-cube zone at cell (4, 4, 4) whose +z layer cell (4, 4, 5) is lit
// with its +x and -y neighbours in shadow: half-cell triangle A, unless a
// cube fills the cell.
TEST(FastShadowsTest, LitCellHoldingACubeGetsNoHalfCellTriangle) {
    const CubeZone zone = zoneOver(Int3(4, 4, 4), Int3(1, 1, 1));
    std::vector<CubeZone> casters = {zoneOver(Int3(5, 4, 5), Int3(1, 1, 1)), zoneOver(Int3(4, 3, 5), Int3(1, 1, 1))};
    std::vector<CubeZone*> occluders = {&casters[0], &casters[1]};
    const CubesTable withoutCube(EDGE, REGION_EDGE, REGION_CENTRE, {zone}, &occluders);
    EXPECT_EQ(shadowsOf(withoutCube, zone).lists[PLUS_Z].size(), 3u);
    const CubesTable withCube(EDGE, REGION_EDGE, REGION_CENTRE, {zone, zoneOver(Int3(4, 4, 5), Int3(1, 1, 1))},
                              &occluders);
    expectOnlyList(shadowsOf(withCube, zone), -1, {});
}

namespace {

// Type ids below this are in the cube-type list (drawn with shadows).
const int LISTED_TYPES = 2;

CubeZone typedZoneOver(const Int3& first, const Int3& count, int type) {
    const CubeZone zone = zoneOver(first, count);
    return CubeZone(zone.getCenter(), zone.getSize(), type);
}

CubeZoneFastShadows::RegionShadows orderedRegionShadowsOf(const CubesTable& table, const std::vector<CubeZone>& zones) {
    CubeZoneFastShadows::RegionShadows shadows;
    CubeZoneFastShadows::computeRegionShadows(table, zones, LISTED_TYPES, shadows);
    EXPECT_EQ(shadows.points.size(), 3 * shadows.lists.size());
    return shadows;
}

// The region's triangles sorted into lists, in drawing order in each.
Shadows regionShadowsOf(const CubesTable& table, const std::vector<CubeZone>& zones) {
    const CubeZoneFastShadows::RegionShadows ordered = orderedRegionShadowsOf(table, zones);
    Shadows shadows;
    for (size_t t = 0; t < ordered.lists.size() && 3 * t + 3 <= ordered.points.size(); t++) {
        std::vector<Float3>& list = shadows.lists[ordered.lists[t]];
        list.insert(list.end(), ordered.points.begin() + 3 * t, ordered.points.begin() + 3 * t + 3);
    }
    return shadows;
}

// A shadow triangle of one lit face, flattened to its plane: the layer it
// lies on, its corners in (u, w) world units, and the sign of its winding.
struct FlatTriangle {
    int layer;
    float u[3];
    float w[3];
    bool positive;
};

struct LitAxes {
    int list, u, w, axis;
};
const LitAxes LIT_AXES[3] = {{PLUS_Z, 0, 1, 2}, {PLUS_Y, 0, 2, 1}, {PLUS_X, 1, 2, 0}};

// Triangles in world positions flattened; every point must lie on a corner
// of the cell grid, lifted 0.4 off its layer.
std::vector<FlatTriangle> flatten(const std::vector<Float3>& points, const LitAxes& axes) {
    EXPECT_EQ(points.size() % 3, 0u);
    std::vector<FlatTriangle> triangles;
    for (size_t p = 0; p + 3 <= points.size(); p += 3) {
        FlatTriangle t;
        t.layer = static_cast<int>(std::lround((points[p][axes.axis] - 0.4f) / EDGE));
        for (int i = 0; i < 3; i++) {
            const Float3& point = points[p + i];
            EXPECT_NEAR(point[axes.axis], EDGE * t.layer + 0.4f, 1e-3f) << "off the lifted layer";
            EXPECT_NEAR(point[axes.u], EDGE * std::round(point[axes.u] / EDGE), 1e-3f) << "off the cell corners";
            EXPECT_NEAR(point[axes.w], EDGE * std::round(point[axes.w] / EDGE), 1e-3f) << "off the cell corners";
            t.u[i] = point[axes.u];
            t.w[i] = point[axes.w];
        }
        t.positive = (t.u[1] - t.u[0]) * (t.w[2] - t.w[0]) - (t.w[1] - t.w[0]) * (t.u[2] - t.u[0]) > 0;
        triangles.push_back(t);
    }
    return triangles;
}

bool covers(const FlatTriangle& t, float u, float w) {
    float d[3];
    for (int i = 0; i < 3; i++) {
        const int j = (i + 1) % 3;
        d[i] = (t.u[j] - t.u[i]) * (w - t.w[i]) - (t.w[j] - t.w[i]) * (u - t.u[i]);
    }
    return (d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0);
}

// How many times each sample point of each cell of each layer is covered:
// four points per cell, two in each half cut by the cell's diagonal, tell
// apart full cells and each half cell. They lie more than a five-hundredth
// of a cell off the diagonal of any rectangle of up to 20 x 20 cells.
std::vector<int> coverage(const std::vector<FlatTriangle>& triangles) {
    const float samples[4][2] = {{0.3141f, 0.6731f}, {0.6731f, 0.3141f}, {0.1379f, 0.0713f}, {0.9287f, 0.9613f}};
    const int first = -1, last = 11;
    std::vector<int> counts;
    for (int layer = first; layer <= last; layer++) {
        std::vector<const FlatTriangle*> onLayer;
        for (const FlatTriangle& t : triangles) {
            if (t.layer == layer) {
                onLayer.push_back(&t);
            }
        }
        for (int u = first; u <= last; u++) {
            for (int w = first; w <= last; w++) {
                for (const auto& s : samples) {
                    int count = 0;
                    for (const FlatTriangle* t : onLayer) {
                        count += covers(*t, EDGE * (u + s[0]), EDGE * (w + s[1])) ? 1 : 0;
                    }
                    counts.push_back(count);
                }
            }
        }
    }
    return counts;
}

// The zones' own lists of the zones drawn with shadows, in world positions.
Shadows perZoneShadowsInWorld(const CubesTable& table, const std::vector<CubeZone>& zones) {
    Shadows all;
    for (const CubeZone& zone : zones) {
        if (zone.getType() < 0 || zone.getType() >= LISTED_TYPES) {
            continue;
        }
        const Shadows own = shadowsOf(table, zone);
        for (int k = 0; k < 6; k++) {
            for (const Float3& point : own.lists[k]) {
                all.lists[k].push_back(zone.getCenter() + point);
            }
        }
    }
    return all;
}

// A hilly region: per (x, z) column a random height, split at a random
// height into two zones of random types (type 2 is not in the list), a few
// wider flat zones, and floating casters (not cubes of the region) that
// throw shadow on the tops; columns at x = 9 and z = 9 and tops at y = 9
// have their layers on the region's border.
std::vector<CubeZone> hillZones(std::mt19937& random, std::vector<CubeZone>& casters) {
    std::vector<CubeZone> zones;
    for (int x = 0; x < 10; x++) {
        for (int z = 0; z < 10; z++) {
            if (x >= 6 && x < 8 && z >= 6 && z < 9) {
                continue;
            }
            const int height = static_cast<int>(random() % 11);
            const int split = height == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(height));
            if (split > 0) {
                zones.push_back(typedZoneOver(Int3(x, 0, z), Int3(1, split, 1), static_cast<int>(random() % 3)));
            }
            if (height > split) {
                zones.push_back(
                    typedZoneOver(Int3(x, split, z), Int3(1, height - split, 1), static_cast<int>(random() % 3)));
            }
        }
    }
    zones.push_back(typedZoneOver(Int3(6, 0, 6), Int3(2, 3, 3), 0));
    zones.push_back(typedZoneOver(Int3(6, 3, 6), Int3(1, 2, 3), 1));
    for (int i = 0; i < 6; i++) {
        const Int3 cell(static_cast<int>(random() % 12), 9 + static_cast<int>(random() % 3),
                        static_cast<int>(random() % 12));
        casters.push_back(zoneOver(cell, Int3(1 + static_cast<int>(random() % 3), 1, 1 + static_cast<int>(random() % 3))));
    }
    return zones;
}

} // namespace

// The region-wide pass shades exactly the cells and half cells that the
// zones' own passes shade, zone type by zone type, with the same lift and
// winding; only the rectangles differ, and there are fewer of them.
TEST(FastShadowsTest, RegionPassCoversExactlyWhatTheZonePassesCover) {
    std::mt19937 random(77);
    size_t zoneTriangles = 0, regionTriangles = 0;
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<CubeZone> casters;
        std::vector<CubeZone> zones = hillZones(random, casters);
        std::vector<CubeZone*> occluders = pointersTo({&zones, &casters});
        const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
        const Shadows perZone = perZoneShadowsInWorld(table, zones);
        const Shadows region = regionShadowsOf(table, zones);
        for (int k : {0, 2, 4}) {
            EXPECT_TRUE(region.lists[k].empty()) << "list " << k;
        }
        for (const LitAxes& axes : LIT_AXES) {
            SCOPED_TRACE(testing::Message() << "list " << axes.list);
            const std::vector<FlatTriangle> fromZones = flatten(perZone.lists[axes.list], axes);
            const std::vector<FlatTriangle> fromRegion = flatten(region.lists[axes.list], axes);
            ASSERT_FALSE(fromZones.empty());
            const std::vector<int> expected = coverage(fromZones);
            const std::vector<int> got = coverage(fromRegion);
            ASSERT_EQ(got.size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < got.size(); i++) {
                differing += got[i] != expected[i] ? 1 : 0;
                EXPECT_LE(got[i], 1) << "sample " << i << " covered twice";
            }
            EXPECT_EQ(differing, 0u);
            for (const FlatTriangle& t : fromRegion) {
                EXPECT_EQ(t.positive, fromZones[0].positive) << "winding";
            }
            zoneTriangles += fromZones.size();
            regionTriangles += fromRegion.size();
        }
    }
    EXPECT_LT(regionTriangles, zoneTriangles) << "rectangles merged across zones";
}

namespace {

const LitAxes& litAxesOf(int list) {
    for (const LitAxes& axes : LIT_AXES) {
        if (axes.list == list) {
            return axes;
        }
    }
    ADD_FAILURE() << "no lit list " << list;
    return LIT_AXES[0];
}

// A cell of a layer of a lit list: list, layer, u, w.
using ListCell = std::tuple<int, int, int, int>;

// The cells a flattened triangle touches with a sample point of coverage().
std::vector<ListCell> cellsUnder(const FlatTriangle& t, int list) {
    const float samples[4][2] = {{0.3141f, 0.6731f}, {0.6731f, 0.3141f}, {0.1379f, 0.0713f}, {0.9287f, 0.9613f}};
    std::vector<ListCell> cells;
    const int u0 = static_cast<int>(std::floor(std::min({t.u[0], t.u[1], t.u[2]}) / EDGE));
    const int u1 = static_cast<int>(std::ceil(std::max({t.u[0], t.u[1], t.u[2]}) / EDGE));
    const int w0 = static_cast<int>(std::floor(std::min({t.w[0], t.w[1], t.w[2]}) / EDGE));
    const int w1 = static_cast<int>(std::ceil(std::max({t.w[0], t.w[1], t.w[2]}) / EDGE));
    for (int u = u0; u < u1; u++) {
        for (int w = w0; w < w1; w++) {
            for (const auto& sample : samples) {
                if (covers(t, EDGE * (u + sample[0]), EDGE * (w + sample[1]))) {
                    cells.emplace_back(list, t.layer, u, w);
                    break;
                }
            }
        }
    }
    return cells;
}

} // namespace

// Shade triangles write depth as they blend, so their order shows where
// they overlap. Every cell a region triangle covers had its place in the
// zones' drawing order (zone index, then list); of two region triangles on
// different planes, the first one's cells all came before the second one's.
TEST(FastShadowsTest, RegionPassKeepsTheDrawingOrderOfTheZonesLists) {
    std::mt19937 random(4242);
    size_t checkedPairs = 0;
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<CubeZone> casters;
        std::vector<CubeZone> zones = hillZones(random, casters);
        std::vector<CubeZone*> occluders = pointersTo({&zones, &casters});
        const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);

        std::map<ListCell, int> placeOfCell;
        for (size_t z = 0; z < zones.size(); z++) {
            if (zones[z].getType() >= LISTED_TYPES) {
                continue;
            }
            const Shadows own = shadowsOf(table, zones[z]);
            for (const LitAxes& axes : LIT_AXES) {
                std::vector<Float3> world;
                for (const Float3& point : own.lists[axes.list]) {
                    world.push_back(zones[z].getCenter() + point);
                }
                for (const FlatTriangle& t : flatten(world, axes)) {
                    for (const ListCell& cell : cellsUnder(t, axes.list)) {
                        placeOfCell[cell] = static_cast<int>(3 * z) + axes.list / 2;
                    }
                }
            }
        }

        const CubeZoneFastShadows::RegionShadows ordered = orderedRegionShadowsOf(table, zones);
        struct Span {
            int list, layer, first, last;
        };
        std::vector<Span> spans;
        for (size_t t = 0; t < ordered.lists.size(); t++) {
            const int list = ordered.lists[t];
            const std::vector<Float3> points(ordered.points.begin() + 3 * t, ordered.points.begin() + 3 * t + 3);
            const FlatTriangle triangle = flatten(points, litAxesOf(list))[0];
            Span span{list, triangle.layer, 1 << 30, -1};
            for (const ListCell& cell : cellsUnder(triangle, list)) {
                const auto found = placeOfCell.find(cell);
                ASSERT_NE(found, placeOfCell.end()) << "a cell no zone shaded";
                span.first = std::min(span.first, found->second);
                span.last = std::max(span.last, found->second);
            }
            ASSERT_GE(span.last, 0) << "triangle " << t << " covers no cell";
            spans.push_back(span);
        }
        for (size_t i = 0; i < spans.size(); i++) {
            for (size_t j = i + 1; j < spans.size(); j++) {
                if (spans[i].list == spans[j].list && spans[i].layer == spans[j].layer) {
                    continue;
                }
                checkedPairs++;
                ASSERT_LT(spans[i].last, spans[j].first) << "triangles " << i << " and " << j;
            }
        }
    }
    EXPECT_GT(checkedPairs, 1000u);
}

// Three one-cube zones in a row along x, their +y layer wholly in shadow:
// one rectangle over the three, in world positions, wound as the +y lists
// are; a zone whose type is not in the list adds no shade, and a cell of the
// layer holding a cube none.
TEST(FastShadowsTest, RegionPassGrowsOneRectangleAcrossZonesOfListedTypes) {
    struct Case {
        const char* name;
        std::vector<int> types;
        std::vector<Float3> expected;
    };
    const auto plusYRectangle = [](float x0, float x1) {
        return std::vector<Float3>{Float3(x0, 40.4f, 20), Float3(x1, 40.4f, 30), Float3(x1, 40.4f, 20),
                                   Float3(x0, 40.4f, 20), Float3(x0, 40.4f, 30), Float3(x1, 40.4f, 30)};
    };
    const Case cases[] = {
        {"three listed zones", {0, 1, 0}, plusYRectangle(20, 50)},
        {"last zone unlisted", {1, 0, 2}, plusYRectangle(20, 40)},
        {"middle zone unlisted", {0, 2, 1}, [&] {
             std::vector<Float3> both = plusYRectangle(20, 30);
             append(both, plusYRectangle(40, 50));
             return both;
         }()},
    };
    std::vector<CubeZone> casters;
    for (int x = 2; x < 5; x++) {
        casters.push_back(zoneOver(Int3(x, 4, 2), Int3(1, 1, 1)));
    }
    std::vector<CubeZone*> occluders = pointersTo({&casters});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CubeZone> zones;
        for (int x = 2; x < 5; x++) {
            zones.push_back(typedZoneOver(Int3(x, 3, 2), Int3(1, 1, 1), c.types[static_cast<size_t>(x - 2)]));
        }
        const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
        expectOnlyList(regionShadowsOf(table, zones), PLUS_Y, c.expected);
    }
    std::vector<CubeZone> zones = {typedZoneOver(Int3(2, 3, 2), Int3(3, 1, 1), 0),
                                   typedZoneOver(Int3(3, 4, 2), Int3(1, 1, 1), 2)};
    const CubesTable table(EDGE, REGION_EDGE, REGION_CENTRE, zones, &occluders);
    std::vector<Float3> expected = plusYRectangle(20, 30);
    append(expected, plusYRectangle(40, 50));
    EXPECT_THAT(regionShadowsOf(table, zones).lists[PLUS_Y], Pointwise(NearPoint(), expected)) << "a cube in the layer";
}

TEST(FastShadowsDeathTest, RegionWithAZoneOutOfTheCubeGridIsFatal) {
    const std::string pattern = zoneOutOfGridReport();
    const CubeZone inside = zoneOver(Int3(0, 0, 0), Int3(1, 1, 1));
    const std::unique_ptr<CubesTable> table = tableWithCasters(inside, {});
    for (int type : {0, 2}) {
        const std::vector<CubeZone> zones = {inside, typedZoneOver(Int3(8, 0, 0), Int3(3, 1, 1), type)};
        EXPECT_EXIT(regionShadowsOf(*table, zones), ExitedWithCode(1), testing::ContainsRegex(pattern))
            << "type " << type;
    }
}
