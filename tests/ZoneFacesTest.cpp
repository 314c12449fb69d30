#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "CubeZoneVertices.h"
#include "CubesTable.h"
#include "Image.h"
#include "TestFiles.h"

namespace {

const float EDGE = 10.f;
const float REGION_EDGE = 100.f;
// The region's origin is (0, 0, 0): cell (x, y, z) spans [10x, 10x + 10) on each axis.
const Float3 REGION_CENTER(50.f, 50.f, 50.f);

// Face numbers in face order.
const int TOP = 0;
const int BOTTOM = 1;
const int LEFT = 4;

CubeZone cubeAt(int x, int y, int z) {
    return CubeZone(Float3(x + 0.5f, y + 0.5f, z + 0.5f) * EDGE, Float3(EDGE, EDGE, EDGE), 0);
}

std::unique_ptr<Image> bumpmap(int width, int height, unsigned char relief) {
    return std::unique_ptr<Image>(Image::newImageWithoutTexture(width, height, false, relief));
}

struct Tessellation {
    std::vector<Float3> vertices;
    std::vector<Float2> texCoord;
    std::vector<bool> shadowed;

    size_t quads() const { return shadowed.size(); }
    size_t shadowedQuads() const {
        size_t count = 0;
        for (const bool quad : shadowed) {
            count += quad ? 1 : 0;
        }
        return count;
    }
};

// Texture ranges 0..1 for the start pair and 10..11 for the end pair, so
// that each face shows which pair it takes.
// With `merged`, the quads level with the face are merged into rectangles.
Tessellation tessellate(const CubesTable& table, const CubeZone& zone, int face, const Image* faceBumpmap,
                        float edge = EDGE, bool merged = false) {
    const std::unique_ptr<Image> flat = bumpmap(4, 4, 128);
    Tessellation out;
    std::vector<unsigned char> mergeSlots;
    CubeZoneVertices::getVerticesAndTexCoordFace(flat.get(), faceBumpmap, Float3(0, 0, 0), Float3(1, 1, 1),
                                                 Float3(10, 10, 10), Float3(11, 11, 11), zone.getSize() * 0.5f,
                                                 zone.getCenter(), face, edge, table, out.vertices, out.texCoord,
                                                 out.shadowed, merged ? &mergeSlots : nullptr);
    EXPECT_EQ(out.vertices.size(), out.quads() * 4);
    EXPECT_EQ(out.texCoord.size(), out.quads() * 4);
    return out;
}

// The region holds the zones; without occluders it has no shadow grid.
std::unique_ptr<CubesTable> regionOf(const std::vector<CubeZone>& zones,
                                     const std::vector<CubeZone*>* occluders = nullptr) {
    return std::make_unique<CubesTable>(EDGE, REGION_EDGE, REGION_CENTER, zones, occluders);
}

void expectNear(const Float3& actual, const Float3& expected, const std::string& what) {
    for (unsigned axis = 0; axis < 3; axis++) {
        EXPECT_NEAR(actual[axis], expected[axis], 1e-4) << what << " axis " << axis;
    }
}

void expectNear(const Float2& actual, const Float2& expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5) << what << " u";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5) << what << " v";
}

// What a tessellation shows at one point of the face's plane, seen along
// the normal: how many quads lie over it, and the one quad's texture
// coordinates, height and shade there.
struct Sample {
    int quads = 0;
    Float2 texCoord;
    float height = 0.f;
    bool shadowed = false;
};

// Quads are rectangles seen along the normal (axis `normal`, in-plane axes
// u and v); their values are interpolated between the corners.
Sample sampleAt(const Tessellation& faces, unsigned u, unsigned v, unsigned normal, float atU, float atV) {
    Sample sample;
    for (size_t quad = 0; quad < faces.quads(); quad++) {
        const Float3* corners = &faces.vertices[quad * 4];
        float lowU = corners[0][u], highU = lowU, lowV = corners[0][v], highV = lowV;
        for (int k = 1; k < 4; k++) {
            lowU = std::min(lowU, corners[k][u]);
            highU = std::max(highU, corners[k][u]);
            lowV = std::min(lowV, corners[k][v]);
            highV = std::max(highV, corners[k][v]);
        }
        if (atU <= lowU || atU >= highU || atV <= lowV || atV >= highV) {
            continue;
        }
        sample.quads++;
        const float fu = (atU - lowU) / (highU - lowU);
        const float fv = (atV - lowV) / (highV - lowV);
        for (int k = 0; k < 4; k++) {
            const float weight = (corners[k][u] == lowU ? 1.f - fu : fu) * (corners[k][v] == lowV ? 1.f - fv : fv);
            sample.texCoord += faces.texCoord[quad * 4 + k] * weight;
            sample.height += corners[k][normal] * weight;
        }
        sample.shadowed = faces.shadowed[quad];
    }
    return sample;
}

} // namespace

TEST(ZoneFacesTest, QuadsPerCubeFollowTheBumpMapSize) {
    const std::unique_ptr<Image> tall = bumpmap(4, 8, 128);
    const std::unique_ptr<Image> wide = bumpmap(8, 4, 128);
    const std::unique_ptr<Image> tiny = bumpmap(2, 2, 128);
    const std::unique_ptr<Image> thin = bumpmap(4, 2, 128);
    const CubeZone cube = cubeAt(5, 5, 5);
    const CubeZone twoCubes(Float3(60, 55, 55), Float3(20, 10, 10), 0);
    struct Case {
        const char* name;
        const CubeZone& zone;
        const Image* faceBumpmap;
        size_t quads;
    };
    const Case cases[] = {
        {"no bump map: the flat 4x4 default", cube, nullptr, 16},
        {"4x8 bump map", cube, tall.get(), 32},
        {"8x4 bump map", cube, wide.get(), 32},
        {"2x2 bump map gives way to the default", cube, tiny.get(), 16},
        {"4x2 bump map gives way to the default", cube, thin.get(), 16},
        {"two cubes long", twoCubes, nullptr, 32},
        {"two cubes long, 4x8 bump map", twoCubes, tall.get(), 64},
    };
    for (const Case& c : cases) {
        const auto table = regionOf({c.zone});
        EXPECT_EQ(tessellate(*table, c.zone, TOP, c.faceBumpmap).quads(), c.quads) << c.name;
    }
}

TEST(ZoneFacesTest, HiddenPartsOfAFaceAreDropped) {
    struct Case {
        const char* name;
        std::vector<CubeZone> neighbours;
        size_t quads;
    };
    const Case cases[] = {
        {"isolated cube", {}, 16},
        {"cubes beside it only", {cubeAt(4, 5, 5), cubeAt(6, 5, 5), cubeAt(5, 5, 4), cubeAt(5, 5, 6)}, 16},
        // The ring of a covered face stays, bar its corners on open edges.
        {"one cube on top", {cubeAt(5, 6, 5)}, 8},
        {"one cube on top, in a floor",
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(6, 5, 5), cubeAt(5, 5, 4), cubeAt(5, 5, 6)},
         12},
        {"on top and all around the cube on top",
         {cubeAt(5, 6, 5), cubeAt(4, 6, 5), cubeAt(6, 6, 5), cubeAt(5, 6, 4), cubeAt(5, 6, 6)},
         0},
        // A side of the ring stays only where the seam with the cube on top
        // reaches the surface: not where cubes stand beside both cubes.
        {"one cube on top, both walled on -x: the -x side goes, its corners stay",
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(4, 6, 5)},
         8},
        {"one cube on top, both walled on -x and +x: the sides along z stay",
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(4, 6, 5), cubeAt(6, 5, 5), cubeAt(6, 6, 5)},
         8},
        {"in a floor under a floor but for one cube: the side toward it stays",
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(6, 5, 5), cubeAt(5, 5, 4), cubeAt(5, 5, 6), cubeAt(4, 6, 5),
          cubeAt(6, 6, 5), cubeAt(5, 6, 4)},
         4},
    };
    const CubeZone cube = cubeAt(5, 5, 5);
    for (const Case& c : cases) {
        std::vector<CubeZone> zones = c.neighbours;
        zones.push_back(cube);
        const auto table = regionOf(zones);
        EXPECT_EQ(tessellate(*table, cube, TOP, nullptr).quads(), c.quads) << c.name;
    }
}

// The first quad (corner quad of the face) of the top face of cube (5, 5, 5),
// a relief byte of 192 (2.5 units out of the face): chamfered on its two open
// edges, flat where the region ends in front of the face.
TEST(ZoneFacesTest, DepthFollowsTheBumpMapAndOpenEdgesEndInAChamfer) {
    const std::unique_ptr<Image> raised = bumpmap(4, 4, 192);
    const float e = EDGE / 8.f; // half a bump pixel
    struct Case {
        const char* name;
        CubeZone zone;
        int face;
        Float3 corners[4];
    };
    const Case cases[] = {
        {"top face, chamfered corner quad",
         cubeAt(5, 5, 5),
         TOP,
         {Float3(50 + e, 60 - e, 50 + e), Float3(50 + e, 60 - e, 52.5f), Float3(52.5f, 62.5f, 52.5f),
          Float3(52.5f, 60 - e, 50 + e)}},
        {"top face on the region's top border: not chamfered",
         cubeAt(5, 9, 5),
         TOP,
         {Float3(50, 102.5f, 50), Float3(50, 102.5f, 52.5f), Float3(52.5f, 102.5f, 52.5f),
          Float3(52.5f, 102.5f, 50)}},
        {"bottom face: relief outward, below the face",
         cubeAt(5, 0, 5),
         BOTTOM,
         {Float3(50, -2.5f, 50), Float3(52.5f, -2.5f, 50), Float3(52.5f, -2.5f, 52.5f),
          Float3(50, -2.5f, 52.5f)}},
    };
    for (const Case& c : cases) {
        const auto table = regionOf({c.zone});
        const Tessellation faces = tessellate(*table, c.zone, c.face, raised.get());
        ASSERT_EQ(faces.quads(), 16u) << c.name;
        for (int corner = 0; corner < 4; corner++) {
            expectNear(faces.vertices[corner], c.corners[corner], std::string(c.name) + " corner " +
                                                                      std::to_string(corner));
        }
    }
    // An inner quad of the chamfered face is raised flat.
    const CubeZone cube = cubeAt(5, 5, 5);
    const auto table = regionOf({cube});
    const Tessellation top = tessellate(*table, cube, TOP, raised.get());
    for (int corner = 0; corner < 4; corner++) {
        EXPECT_FLOAT_EQ(top.vertices[5 * 4 + corner].y(), 62.5f) << "quad (1, 1) corner " << corner;
    }
}

// Without cubes in the region nothing is hidden and nothing chamfered: the
// first quad shows the corner order, the texture pair of the face and its
// texture components, flipped vertically.
TEST(ZoneFacesTest, CornerOrderAndTexturePairPerFace) {
    const CubeZone cube = cubeAt(5, 5, 5);
    const auto emptyRegion = regionOf({});
    struct Case {
        int face;
        Float3 corners[4];
        Float2 texCoords[4];
    };
    const Case cases[] = {
        {TOP,
         {Float3(50, 60, 50), Float3(50, 60, 52.5f), Float3(52.5f, 60, 52.5f), Float3(52.5f, 60, 50)},
         {Float2(10, -9), Float2(10, -9.25f), Float2(10.25f, -9.25f), Float2(10.25f, -9)}},
        {LEFT,
         {Float3(50, 50, 50), Float3(50, 50, 52.5f), Float3(50, 52.5f, 52.5f), Float3(50, 52.5f, 50)},
         {Float2(0, 1), Float2(0.25f, 1), Float2(0.25f, 0.75f), Float2(0, 0.75f)}},
    };
    for (const Case& c : cases) {
        const Tessellation faces = tessellate(*emptyRegion, cube, c.face, nullptr);
        ASSERT_EQ(faces.quads(), 16u);
        for (int corner = 0; corner < 4; corner++) {
            const std::string what = "face " + std::to_string(c.face) + " corner " + std::to_string(corner);
            expectNear(faces.vertices[corner], c.corners[corner], what);
            expectNear(faces.texCoord[corner], c.texCoords[corner], what);
        }
    }
}

// Texture coordinates follow the grid even on chamfered quads.
TEST(ZoneFacesTest, ChamferKeepsGridTextureCoordinates) {
    const CubeZone cube = cubeAt(5, 5, 5);
    const auto table = regionOf({cube});
    const Tessellation top = tessellate(*table, cube, TOP, nullptr);
    expectNear(top.texCoord[0], Float2(10, -9), "chamfered corner");
    expectNear(top.texCoord[2], Float2(10.25f, -9.25f), "inner corner");
}

TEST(ZoneFacesTest, QuadsInShadowedCellsAreMarked) {
    const CubeZone cube = cubeAt(5, 5, 5);
    // Occluders cast along (-1, -1, -1) from their own cells.
    CubeZone overFront = cubeAt(6, 7, 6);  // shades (5, 6, 5), the cell in front of the top face
    CubeZone overBeside = cubeAt(7, 7, 6); // shades (6, 6, 5), its +x neighbour
    CubeZone farAway = cubeAt(0, 9, 9);
    struct Case {
        const char* name;
        std::vector<CubeZone*> occluders;
        size_t shadowedQuads;
    };
    const Case cases[] = {
        {"nothing casts", {&farAway}, 0},
        {"front cell in shadow", {&overFront}, 16},
        // The diagonal border: quads whose centre has x fraction above z fraction.
        {"+x neighbour in shadow", {&overBeside}, 6},
    };
    for (const Case& c : cases) {
        const auto table = regionOf({cube}, &c.occluders);
        const Tessellation top = tessellate(*table, cube, TOP, nullptr);
        EXPECT_EQ(top.quads(), 16u) << c.name;
        EXPECT_EQ(top.shadowedQuads(), c.shadowedQuads) << c.name;
    }
}

// A zone edge like 3 x 0.45 gives 2.9999998 cubes in floats: the face still
// has three cubes of quads, all inside the face.
TEST(ZoneFacesTest, CubeEdgeWithoutExactFloatLosesNoRow) {
    const float edge = 0.45f;
    const CubeZone zone(Float3(0.675f, 0.225f, 0.225f), Float3(3 * edge, edge, edge), 0);
    const CubesTable emptyRegion(edge, 10 * edge, Float3(2.25f, 2.25f, 2.25f), {}, nullptr);
    const Tessellation top = tessellate(emptyRegion, zone, TOP, nullptr, edge);
    EXPECT_EQ(top.quads(), 48u);
    for (const Float3& vertex : top.vertices) {
        EXPECT_GE(vertex.x(), -1e-5f);
        EXPECT_LE(vertex.x(), 3 * edge + 1e-5f);
    }
}

TEST(ZoneFacesTest, TessellationChecksAreFatal) {
    const CubeZone cube = cubeAt(5, 5, 5);
    const auto table = regionOf({cube});
    const std::unique_ptr<Image> flat = bumpmap(4, 4, 128);
    const std::unique_ptr<Image> square8 = bumpmap(8, 8, 128);
    struct Case {
        const char* condition;
        const Image* defaultBumpmap;
        const Image* faceBumpmap;
        int face;
    };
    const Case cases[] = {
        {"bumpmapTexture->getWidth()==4 || bumpmapTexture->getHeight()==4", flat.get(), square8.get(), TOP},
        {"defaultBumpmap != NULL", nullptr, nullptr, TOP},
        {"false", flat.get(), nullptr, 6},
    };
    for (const Case& c : cases) {
        std::vector<Float3> vertices;
        std::vector<Float2> texCoord;
        std::vector<bool> shadowed;
        EXPECT_EXIT(CubeZoneVertices::getVerticesAndTexCoordFace(
                        c.defaultBumpmap, c.faceBumpmap, Float3(0, 0, 0), Float3(1, 1, 1), Float3(0, 0, 0),
                        Float3(1, 1, 1), cube.getSize() * 0.5f, cube.getCenter(), c.face, EDGE, *table, vertices,
                        texCoord, shadowed),
                    testing::ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("src/CubeZoneVertices", c.condition,
                                                                         nullptr)))
            << c.condition;
    }
}

// Merging replaces the quads level with the face by rectangles of one shade,
// and the chamfered quads along one open side by strips of one shade, which
// show the same: two points inside every bump pixel of the face show the
// same quad count, texture coordinates, height and shade either way. An
// isolated face keeps its four chamfered corners, one strip per side and one
// quad inside.
TEST(ZoneFacesTest, MergedQuadsShowTheSameFace) {
    const std::unique_ptr<Image> raised = bumpmap(4, 4, 192);
    const std::unique_ptr<Image> tall = bumpmap(4, 8, 128);
    const std::unique_ptr<Image> flat = bumpmap(4, 4, 128);
    const CubeZone cube = cubeAt(5, 5, 5);
    const CubeZone twoCubes(Float3(60, 55, 55), Float3(20, 10, 10), 0);
    const std::vector<CubeZone> floor = {cubeAt(4, 5, 5), cubeAt(6, 5, 5), cubeAt(5, 5, 4), cubeAt(5, 5, 6)};
    std::vector<CubeZone> coveredFloor = floor;
    coveredFloor.push_back(cubeAt(5, 6, 5));
    CubeZone overFront = cubeAt(6, 7, 6);  // shades the cell in front of the top face
    CubeZone overBeside = cubeAt(7, 7, 6); // shades its +x neighbour: the border crosses the cell
    struct Case {
        const char* name;
        const CubeZone& zone;
        std::vector<CubeZone> neighbours;
        std::vector<CubeZone*> occluders;
        int face;
        const Image* faceBumpmap;
        size_t mergedQuads;
    };
    const Case cases[] = {
        {"isolated", cube, {}, {}, TOP, nullptr, 9},
        {"isolated, side face", cube, {}, {}, LEFT, nullptr, 9},
        {"4 x 8 bump map, two cubes long", twoCubes, {}, {}, TOP, tall.get(), 9},
        {"raised: nothing is level", cube, {}, {}, TOP, raised.get(), 16},
        {"covered: the four sides of the ring", cube, {cubeAt(5, 6, 5)}, {}, TOP, nullptr, 4},
        {"in a floor: one quad", cube, floor, {}, TOP, nullptr, 1},
        {"covered in a floor: the four sides of the ring", cube, coveredFloor, {}, TOP, nullptr, 4},
        {"covered, walled on -x on both levels: three sides of the ring", cube,
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(4, 6, 5)}, {}, TOP, nullptr, 3},
        {"raised, covered, walled on -x on both levels: the ring bar its open corners", cube,
         {cubeAt(5, 6, 5), cubeAt(4, 5, 5), cubeAt(4, 6, 5)}, {}, TOP, raised.get(), 10},
        {"in a floor, in shadow", cube, floor, {&overFront}, TOP, nullptr, 1},
        {"in shadow", cube, {}, {&overFront}, TOP, nullptr, 9},
        // Quad (r, s) is in shade when r > s: the -v and +u strips are, the
        // -u and +v strips are not; the inside splits in three.
        {"shadow border", cube, {}, {&overBeside}, TOP, nullptr, 11},
        {"shadow border in a floor: a staircase of seven", cube, floor, {&overBeside}, TOP, nullptr, 7},
    };
    for (const Case& c : cases) {
        std::vector<CubeZone> zones = c.neighbours;
        zones.push_back(c.zone);
        const auto table = regionOf(zones, &c.occluders);
        const Tessellation cut = tessellate(*table, c.zone, c.face, c.faceBumpmap);
        const Tessellation merged = tessellate(*table, c.zone, c.face, c.faceBumpmap, EDGE, true);
        EXPECT_EQ(merged.quads(), c.mergedQuads) << c.name;
        const unsigned u = c.face == TOP ? 0 : 2;
        const unsigned v = c.face == TOP ? 2 : 1;
        const unsigned normal = c.face == TOP ? 1 : 0;
        const Float3 low = c.zone.getCenter() - c.zone.getSize() * 0.5f;
        const Image& pixels = c.faceBumpmap != nullptr ? *c.faceBumpmap : *flat;
        const float stepU = EDGE / pixels.getWidth();
        const float stepV = EDGE / pixels.getHeight();
        for (float pu = 0.f; pu < c.zone.getSize()[u] / stepU; pu++) {
            for (float pv = 0.f; pv < c.zone.getSize()[v] / stepV; pv++) {
                for (const Float2 within : {Float2(0.3f, 0.6f), Float2(0.7f, 0.2f)}) {
                    const float atU = low[u] + (pu + within.x()) * stepU;
                    const float atV = low[v] + (pv + within.y()) * stepV;
                    const Sample expected = sampleAt(cut, u, v, normal, atU, atV);
                    const Sample actual = sampleAt(merged, u, v, normal, atU, atV);
                    const std::string where = std::string(c.name) + " at (" + std::to_string(atU) + ", " +
                                              std::to_string(atV) + ")";
                    ASSERT_EQ(actual.quads, expected.quads) << where;
                    if (expected.quads == 1) {
                        expectNear(actual.texCoord, expected.texCoord, where);
                        EXPECT_NEAR(actual.height, expected.height, 1e-4) << where;
                        EXPECT_EQ(actual.shadowed, expected.shadowed) << where;
                    }
                }
            }
        }
    }
}
