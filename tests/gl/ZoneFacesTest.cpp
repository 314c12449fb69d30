/*
 * Checks how cube zones become batches of textured quads and triangles keyed by texture id: the
 * far fill gives whole faces, and the near fill cuts each face by its bump map and shadow. Before
 * each test the fixture writes coloured face pictures, darker shadowed ones and bump maps, and
 * addType then registers and loads a cube type over them. fill builds one CubesTable region of all
 * the given zones, so that every zone can hide its neighbours' faces, and fills only the first of
 * them into a BatchTable. The helpers count quads (four vertices) and triangles (three vertices)
 * per texture, and compare or append whole tables.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "CubesTable.h"
#include "CubeTypesFixture.h"
#include "GlHarness.h"
#include "Image.h"
#include "OutputCapture.h"
#include "Sprite.h"
#include "VBO.h"

using glharness::Rgb;

// The GLX query alone: the X headers' Font clashes with the engine's.
extern "C" struct __GLXcontextRec* glXGetCurrentContext(void);

namespace {

// With a cube edge of 10 and a region edge of 100, a region holds 10 cells per axis, so cell
// indices 0 to 9 lie inside it.
const float EDGE = 10.f;
const float REGION_EDGE = 100.f;
// The region's origin is (0, 0, 0): cell (x, y, z) spans [10x, 10x + 10) on each axis.
const Float3 REGION_CENTER(50.f, 50.f, 50.f);

// Face numbers in face order, and the shadow flags in axis order.
const int TOP = 0;
const int BOTTOM = 1;
// Index 3 of faceShadowed marks the top face (face 0) and index 2 the bottom face (face 1), as the
// flagged cases below expect, so the flag index is not the face number.
const int AXIS_PLUS_Y_FLAG = 3;
const int AXIS_MINUS_Y_FLAG = 2;

// Face textures and their shadowed variants, in face order.
const Rgb FACE_COLOURS[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
// Each full channel of the face colours is halved to 128, so a pixel check can tell a lit face
// from its shadowed variant.
const Rgb SHADED_COLOURS[6] = {{128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {128, 128, 0}, {0, 128, 128}, {128, 0, 128}};

// The cube is centred in its cell: cubeAt(5, 5, 5, t) has centre (55, 55, 55) and size 10, so it
// spans [50, 60) on each axis.
CubeZone cubeAt(int x, int y, int z, int type) {
    return CubeZone(Float3(x + 0.5f, y + 0.5f, z + 0.5f) * EDGE, Float3(EDGE, EDGE, EDGE), type);
}

// A zone of count.x by count.y by count.z cubes whose first cube is (x, y, z).
CubeZone boxAt(int x, int y, int z, const Int3& count, int type) {
    // The centre is the first cube's corner plus half the size: boxAt(5, 5, 5, Int3(2, 1, 1), t)
    // has size (20, 10, 10) and centre (60, 55, 55), so it covers x from 50 to 70.
    const Float3 size = Float3(count.x(), count.y(), count.z()) * EDGE;
    return CubeZone(Float3(x, y, z) * EDGE + size * 0.5f, size, type);
}

int textureOf(const Sprite* sprite) {
    // The sprite must hold at least one image; its first image's texture id is the key the fill
    // uses for that face.
    return sprite->images[0]->getTextureId();
}

size_t quadsOf(const BatchTable& batches, int texture) {
    const auto found = batches.find(texture);
    // A texture with no batch counts as 0 quads; otherwise every four quad vertices make one quad.
    return found == batches.end() ? 0 : found->second.verticesQuadVect.size() / 4;
}

size_t trianglesOf(const BatchTable& batches, int texture) {
    const auto found = batches.find(texture);
    // Every three triangle vertices make one triangle, and a missing batch gives 0.
    return found == batches.end() ? 0 : found->second.verticesTriVect.size() / 3;
}

size_t allQuads(const BatchTable& batches) {
    size_t quads = 0;
    for (const auto& batch : batches) {
        quads += batch.second.verticesQuadVect.size() / 4;
    }
    return quads;
}

// Two tables are equal only when they have the same texture keys and, for each key, all four
// vectors hold the same values in the same order, so a fill that emits the same faces in another
// order does not count as equal.
bool sameBatches(const BatchTable& a, const BatchTable& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& batch : a) {
        const auto other = b.find(batch.first);
        if (other == b.end() || batch.second.verticesQuadVect != other->second.verticesQuadVect ||
            batch.second.texCoordQuadVect != other->second.texCoordQuadVect ||
            batch.second.verticesTriVect != other->second.verticesTriVect ||
            batch.second.texCoordTriVect != other->second.texCoordTriVect) {
            return false;
        }
    }
    return true;
}

// Appends every batch of `from` to `to`, as the region merges its two halves.
void mergeBatches(BatchTable& to, const BatchTable& from) {
    for (const auto& batch : from) {
        // operator[] makes an empty entry for a texture that `to` lacks, so `from`'s vertices
        // always land after any that `to` already held for that texture.
        EnhancedVBO::EnhancedVBOTable& target = to[batch.first];
        const EnhancedVBO::EnhancedVBOTable& source = batch.second;
        target.verticesQuadVect.insert(target.verticesQuadVect.end(), source.verticesQuadVect.begin(),
                                       source.verticesQuadVect.end());
        target.texCoordQuadVect.insert(target.texCoordQuadVect.end(), source.texCoordQuadVect.begin(),
                                       source.texCoordQuadVect.end());
        target.verticesTriVect.insert(target.verticesTriVect.end(), source.verticesTriVect.begin(),
                                      source.verticesTriVect.end());
        target.texCoordTriVect.insert(target.texCoordTriVect.end(), source.texCoordTriVect.begin(),
                                      source.texCoordTriVect.end());
    }
}

// Fills the zones in the half-open range [first, last); each zone looks at the whole region table,
// so zones outside the range still hide faces.
void fillZones(BatchTable& batches, const std::vector<CubeZone>& zones, size_t first, size_t last,
               const CubesTable& table, bool near) {
    for (size_t zone = first; zone < last; zone++) {
        zones[zone].fillEnhancedVBO(batches, table, near);
    }
}

// The four texture coordinates of the one quad a batch holds.
std::vector<Float2> onlyQuadTexCoords(const BatchTable& batches, int texture) {
    // A wrong count only records a failure; an absent texture yields an empty vector, which
    // expectTexCoords then rejects by its size.
    EXPECT_EQ(quadsOf(batches, texture), 1u);
    const auto found = batches.find(texture);
    return found == batches.end() ? std::vector<Float2>() : found->second.texCoordQuadVect;
}

void expectTexCoords(const std::vector<Float2>& actual, const std::vector<Float2>& expected, const char* what) {
    // ASSERT_EQ returns from this helper only; the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t corner = 0; corner < actual.size(); corner++) {
        EXPECT_NEAR(actual[corner].x(), expected[corner].x(), 1e-5) << what << " corner " << corner;
        EXPECT_NEAR(actual[corner].y(), expected[corner].y(), 1e-5) << what << " corner " << corner;
    }
}

} // namespace

// Cube types with six face textures of their own colours, their darker
// shadowed variants, and bump maps for the faces that name one.
class ZoneFacesGlTest : public CubeTypesFixture {
protected:
    // Every test starts from these pictures: face0.png to face5.png in both the plain and the
    // shadowed directory, plus the three top pictures that carry bump maps.
    void SetUp() override {
        CubeTypesFixture::SetUp();
        // A skipped fixture writes no pictures and loads nothing.
        if (IsSkipped()) {
            return;
        }
        for (int face = 0; face < 6; face++) {
            writeColourTexture(CubeType::DIRECTORY_TEXTURES + faceName(face), FACE_COLOURS[face]);
            writeColourTexture(CubeType::DIRECTORY_SHADOWED_TEXTURES + faceName(face), SHADED_COLOURS[face]);
        }
        writeColourTexture(CubeType::DIRECTORY_TEXTURES + "tall.png", FACE_COLOURS[TOP]);
        writeColourTexture(CubeType::DIRECTORY_SHADOWED_TEXTURES + "tall.png", SHADED_COLOURS[TOP]);
        // tall gets a level 4 x 8 bump map with a shadowed variant, raised gets a lighter 4 x 8
        // map and no shadowed picture, and square8 gets an 8 x 8 map, which the near fill rejects.
        writeTexture(CubeType::DIRECTORY_BUMPMAP_TEXTURES + "tall.png", GREY, 4, 8);
        writeColourTexture(CubeType::DIRECTORY_TEXTURES + "raised.png", FACE_COLOURS[TOP]);
        writeTexture(CubeType::DIRECTORY_BUMPMAP_TEXTURES + "raised.png", RAISED, 4, 8);
        writeColourTexture(CubeType::DIRECTORY_TEXTURES + "square8.png", FACE_COLOURS[TOP]);
        writeTexture(CubeType::DIRECTORY_BUMPMAP_TEXTURES + "square8.png", GREY, 8, 8);
        // The default type is loaded so that cases using a type id beyond the list can compare
        // against its textures.
        types->defaultCubeType->loadIfNeeded();
    }

    void TearDown() override {
        // enableShadows is static and FarFillAddsTheZonesShadowTriangles switches it off in one
        // case; resetting it here keeps a failed assertion in that test from leaking the setting
        // into later tests.
        CubeZone::enableShadows = true;
        CubeTypesFixture::TearDown();
    }

    // Bump maps: level with the face, and raised off it.
    static constexpr Rgb GREY = {128, 128, 128};
    static constexpr Rgb RAISED = {192, 192, 192};

    static void writeColourTexture(const std::string& path, const Rgb& colour) { writeTexture(path, colour, 2, 2); }

    // For example, faceName(3) gives "face3.png".
    static std::string faceName(int face) { return "face" + std::to_string(face) + ".png"; }

    // A loaded type with the six coloured faces, the top one replaced when asked.
    int addType(bool repeatPerCube, bool freeAtZone, bool noRandomOffsets, const std::string& top = "") {
        // The three flags go to addCubeType in this order; an empty `top` keeps face0.png on the
        // top face.
        const bool flags[3] = {repeatPerCube, freeAtZone, noRandomOffsets};
        const int id = types->addCubeType(top.empty() ? faceName(0) : top, faceName(1), faceName(2), faceName(3),
                                          faceName(4), faceName(5), flags, true);
        // Loading right after adding makes the sprites that face() and shaded() read exist.
        types->getCubeType(id)->loadIfNeeded();
        return id;
    }

    // Indexes cubeTypes directly, so `id` must be a type that addType returned, not the
    // out-of-range id 7 that some cases use.
    const CubeType& typeOf(int id) const { return *types->cubeTypes[id]; }
    int face(int id, int face) const { return textureOf(typeOf(id).textureFace[face]); }
    int shaded(int id, int face) const { return textureOf(typeOf(id).textureFaceShadowed[face]); }

    static std::unique_ptr<CubesTable> regionOf(const std::vector<CubeZone>& zones,
                                                const std::vector<CubeZone*>* occluders = nullptr) {
        // Centre 50 with edge 100 puts the region's origin at (0, 0, 0); a null occluder list is
        // the "no shadow grid" case of the shadow tests.
        return std::make_unique<CubesTable>(EDGE, REGION_EDGE, REGION_CENTER, zones, occluders);
    }

    // Fills the first `filled` zones (all by default) of a region of all the zones.
    static BatchTable fill(const std::vector<CubeZone>& zones, bool near, size_t filled = 0,
                           const std::vector<CubeZone*>* occluders = nullptr) {
        // The table is built over all the zones even when only the first `filled` are filled, so
        // unfilled zones act purely as neighbours; since 0 means all, there is no way to fill
        // none.
        const auto table = regionOf(zones, occluders);
        BatchTable batches;
        fillZones(batches, zones, 0, filled == 0 ? zones.size() : filled, *table, near);
        return batches;
    }

};

TEST_F(ZoneFacesGlTest, FarFillGivesOneQuadPerVisibleFaceWithItsTexture) {
    const int plain = addType(true, true, true);
    // Both y flags are set, so this cube's top and bottom faces are shadowed; it is used in the
    // "flagged faces" case.
    CubeZone shadowedBelowAndAbove = cubeAt(5, 5, 5, plain);
    shadowedBelowAndAbove.faceShadowed[AXIS_PLUS_Y_FLAG] = true;
    shadowedBelowAndAbove.faceShadowed[AXIS_MINUS_Y_FLAG] = true;
    struct Case {
        const char* name;
        std::vector<CubeZone> zones;
        size_t filled;
        std::vector<std::pair<int, size_t>> quadsPerTexture;
    };
    // In the side-by-side case the cubes meet along x, so faces 4 and 5 (the x faces) keep one
    // quad each: 2 cubes times 6 faces minus the 2 hidden faces gives 10 quads. With type 7, all
    // six faces share the default texture and land in one batch of 6.
    const Case cases[] = {
        {"isolated cube",
         {cubeAt(5, 5, 5, plain)},
         1,
         {{face(plain, 0), 1}, {face(plain, 1), 1}, {face(plain, 2), 1}, {face(plain, 3), 1},
          {face(plain, 4), 1}, {face(plain, 5), 1}}},
        {"two cubes side by side along x: the faces between them are dropped",
         {cubeAt(5, 5, 5, plain), cubeAt(6, 5, 5, plain)},
         2,
         {{face(plain, 0), 2}, {face(plain, 1), 2}, {face(plain, 2), 2}, {face(plain, 3), 2},
          {face(plain, 4), 1}, {face(plain, 5), 1}}},
        {"long zone half covered on top keeps its top face",
         {boxAt(5, 5, 5, Int3(2, 1, 1), plain), cubeAt(5, 6, 5, plain)},
         1,
         {{face(plain, 0), 1}, {face(plain, 1), 1}, {face(plain, 2), 1}, {face(plain, 3), 1},
          {face(plain, 4), 1}, {face(plain, 5), 1}}},
        {"long zone wholly covered on top loses it",
         {boxAt(5, 5, 5, Int3(2, 1, 1), plain), boxAt(5, 6, 5, Int3(2, 1, 1), plain)},
         1,
         {{face(plain, 1), 1}, {face(plain, 2), 1}, {face(plain, 3), 1}, {face(plain, 4), 1},
          {face(plain, 5), 1}}},
        {"cube on the region's floor keeps its bottom face", {cubeAt(5, 0, 5, plain)}, 1,
         {{face(plain, 0), 1}, {face(plain, 1), 1}, {face(plain, 2), 1}, {face(plain, 3), 1},
          {face(plain, 4), 1}, {face(plain, 5), 1}}},
        {"flagged faces take the shadowed textures",
         {shadowedBelowAndAbove},
         1,
         {{shaded(plain, 0), 1}, {shaded(plain, 1), 1}, {face(plain, 2), 1}, {face(plain, 3), 1},
          {face(plain, 4), 1}, {face(plain, 5), 1}}},
        {"type beyond the list: the default texture on every face",
         {cubeAt(5, 5, 5, 7)},
         1,
         {{textureOf(types->defaultCubeType->textureFace[0]), 6}}},
    };
    for (const Case& c : cases) {
        const BatchTable batches = fill(c.zones, false, c.filled);
        size_t expectedQuads = 0;
        for (const auto& expected : c.quadsPerTexture) {
            EXPECT_EQ(quadsOf(batches, expected.first), expected.second) << c.name << ", texture " << expected.first;
            expectedQuads += expected.second;
        }
        // The total must equal the listed counts, so no unlisted texture may receive any quad.
        EXPECT_EQ(allQuads(batches), expectedQuads) << c.name;
    }
}

// A zone of two cubes along x; the top face's corners run (-x,-z), (-x,+z),
// (+x,+z), (+x,-z).
TEST_F(ZoneFacesGlTest, FarTextureCoordinatesFollowTheMappingFlags) {
    const int perCube = addType(true, true, true);
    const int stretched = addType(false, true, true);
    // The texture value -1 marks this case: its quads are read from the only batch rather than by
    // texture id.
    const int perCubeDefault = 7; // beyond the list: the default type, all flags set
    // Two cubes along x repeat the texture twice across x and once across z: u runs from 2 at the
    // -x corners to 0 at the +x corners, and v from 0 at -z to 1 at +z.
    const std::vector<Float2> repeated = {Float2(2, 0), Float2(2, 1), Float2(0, 1), Float2(0, 0)};
    struct Case {
        const char* name;
        int type;
        std::vector<Float2> texCoords;
        int texture;
    };
    const Case cases[] = {
        {"repeated once per cube", perCube, repeated, face(perCube, TOP)},
        {"stretched once over the face", stretched, {Float2(1, 0), Float2(1, 1), Float2(0, 1), Float2(0, 0)},
         face(stretched, TOP)},
        {"default type", perCubeDefault, repeated, -1},
    };
    for (const Case& c : cases) {
        const BatchTable batches = fill({boxAt(5, 5, 5, Int3(2, 1, 1), c.type)}, false);
        if (c.texture >= 0) {
            expectTexCoords(onlyQuadTexCoords(batches, c.texture), c.texCoords, c.name);
        } else {
            // All six faces of a default-type zone share one texture, so there is exactly one
            // batch; its first four coordinates are checked against the top-face pattern.
            ASSERT_EQ(batches.size(), 1u);
            const std::vector<Float2>& all = batches.begin()->second.texCoordQuadVect;
            expectTexCoords(std::vector<Float2>(all.begin(), all.begin() + 4), c.texCoords, c.name);
        }
    }
}

TEST_F(ZoneFacesGlTest, WorldAlignedTextureContinuesAcrossNeighbourZones) {
    // With the second flag off, the texture is placed by world position rather than restarting at
    // each zone.
    const int aligned = addType(true, false, true);
    const CubeZone west = boxAt(5, 5, 5, Int3(2, 1, 1), aligned);
    const CubeZone east = boxAt(7, 5, 5, Int3(1, 1, 1), aligned);
    // Each zone is filled alone, so neither hides the other's faces; west covers x from 50 to 70
    // and east from 70 to 80.
    const BatchTable westFaces = fill({west}, false);
    const BatchTable eastFaces = fill({east}, false);
    const std::vector<Float2> westTop = onlyQuadTexCoords(westFaces, face(aligned, TOP));
    const std::vector<Float2> eastTop = onlyQuadTexCoords(eastFaces, face(aligned, TOP));
    ASSERT_EQ(westTop.size(), 4u);
    ASSERT_EQ(eastTop.size(), 4u);
    // wrapped drops whole repeats, for example 2.25 becomes 0.25, so the two zones need only agree
    // modulo one texture width.
    auto wrapped = [](float a) { return a - std::floor(a); };
    // West's +x corners (2, 3) meet east's -x corners (1, 0) at x = 70.
    EXPECT_NEAR(wrapped(westTop[2].x()), wrapped(eastTop[1].x()), 1e-5);
    EXPECT_NEAR(wrapped(westTop[3].x()), wrapped(eastTop[0].x()), 1e-5);
    EXPECT_NEAR(westTop[2].y(), eastTop[1].y(), 1e-5);
    // One texture spans eight cubes.
    EXPECT_NEAR(std::fabs(westTop[0].x() - westTop[3].x()), 2.f / 8.f, 1e-5);
    EXPECT_NEAR(std::fabs(eastTop[0].x() - eastTop[3].x()), 1.f / 8.f, 1e-5);
}

// Without the third flag the far fill shifts the texture of each pair of
// opposite faces at random, each time; the near fill never does.
TEST_F(ZoneFacesGlTest, RandomOffsetsOnlyInTheFarFillWithoutTheThirdFlag) {
    // With the third flag off, the far fill adds a random shift.
    const int shifted = addType(true, true, false);
    const CubeZone zone = boxAt(5, 5, 5, Int3(2, 1, 1), shifted);
    const std::vector<Float2> unshifted = {Float2(2, 0), Float2(2, 1), Float2(0, 1), Float2(0, 0)};
    std::vector<float> offsets;
    for (int fillCount = 0; fillCount < 8; fillCount++) {
        const std::vector<Float2> top = onlyQuadTexCoords(fill({zone}, false), face(shifted, TOP));
        ASSERT_EQ(top.size(), 4u);
        const float du = top[0].x() - unshifted[0].x();
        const float dv = top[0].y() - unshifted[0].y();
        // du lies in [0, 2): two repeats across the two cubes along x. dv lies in (-1, 0].
        EXPECT_GE(du, 0.f);
        EXPECT_LT(du, 2.f);
        EXPECT_LE(dv, 0.f); // added before the vertical flip
        EXPECT_GT(dv, -1.f);
        // All four corners must shift by the same amount, so the whole quad moves and is not
        // distorted.
        for (int corner = 1; corner < 4; corner++) {
            EXPECT_NEAR(top[corner].x() - unshifted[corner].x(), du, 1e-5);
            EXPECT_NEAR(top[corner].y() - unshifted[corner].y(), dv, 1e-5);
        }
        offsets.push_back(du);
    }
    // Eight far fills must not all draw the same shift.
    EXPECT_NE(*std::min_element(offsets.begin(), offsets.end()), *std::max_element(offsets.begin(), offsets.end()));
    // Two near fills of the same zone must give identical tables, so the near fill adds no
    // randomness.
    EXPECT_TRUE(sameBatches(fill({zone}, true), fill({zone}, true)));
}

// Quads that lie level with the face merge into rectangles of one shade, the
// chamfered quads along one open side into strips: an isolated face keeps
// its four chamfered corners, one strip per side and one quad inside, for a
// 4 x 4 map as for a 4 x 8 one.
TEST_F(ZoneFacesGlTest, NearFillCutsEachCubeFaceByItsBumpMap) {
    const int plain = addType(true, true, true);
    const int tall = addType(true, true, true, "tall.png");
    const int raised = addType(true, true, true, "raised.png");
    ASSERT_NE(typeOf(tall).textureFaceBumpmap[TOP], nullptr);
    // Only the top of tall names a bump map; its other faces fall back to the no-bump-map cut.
    ASSERT_EQ(typeOf(tall).textureFaceBumpmap[BOTTOM], nullptr);
    // The first zone is filled, the others are its neighbours in the region.
    struct Case {
        const char* name;
        std::vector<CubeZone> zones;
        int topTexture;
        size_t topQuads;
        size_t otherQuadsPerFace;
    };
    // No bump map gives 4 corners, 4 strips and 1 inside, which is 9 quads per face. The raised 4
    // x 8 map gives 32 unmerged quads. In the two-cube case otherQuadsPerFace is 0, so only the
    // top is checked.
    const Case cases[] = {
        {"no bump map: 4 x 4 per cube face", {cubeAt(5, 5, 5, plain)}, face(plain, TOP), 9, 9},
        {"level 4 x 8 bump map on top", {cubeAt(5, 5, 5, tall)}, face(tall, TOP), 9, 9},
        {"raised 4 x 8 bump map on top: nothing merges", {cubeAt(5, 5, 5, raised)}, face(raised, TOP), 32, 9},
        {"two cubes long: strips and inside over both", {boxAt(5, 5, 5, Int3(2, 1, 1), plain)}, face(plain, TOP),
         9, 0},
        {"in a floor, nothing open: the whole top is one quad",
         {cubeAt(5, 5, 5, plain), cubeAt(4, 5, 5, plain), cubeAt(6, 5, 5, plain), cubeAt(5, 5, 4, plain),
          cubeAt(5, 5, 6, plain)},
         face(plain, TOP),
         1,
         0},
    };
    for (const Case& c : cases) {
        // Only the first zone is filled; the others in a case only hide its faces.
        const BatchTable batches = fill(c.zones, true, 1);
        EXPECT_EQ(quadsOf(batches, c.topTexture), c.topQuads) << c.name;
        if (c.otherQuadsPerFace != 0) {
            // The top's quads plus nine for each of the five other faces.
            EXPECT_EQ(allQuads(batches), c.topQuads + 5 * c.otherQuadsPerFace) << c.name;
        }
        // The near fill adds no shadow triangles.
        EXPECT_EQ(trianglesOf(batches, textureOf(typeOf(plain).textureShadow)), 0u) << c.name;
    }
}

// Faces without a bump map share one flat map made once: filling zones prints
// no image line, however many zones there are.
TEST_F(ZoneFacesGlTest, NearFillOfFacesWithoutBumpMapPrintsNothing) {
    const int plain = addType(true, true, true);
    const std::vector<CubeZone> zones = {cubeAt(1, 1, 1, plain), cubeAt(3, 1, 1, plain),
                                         boxAt(5, 5, 5, Int3(2, 1, 1), plain)};
    const auto table = regionOf(zones);
    // The second run checks that the shared flat map, once made, still prints nothing.
    for (int run = 0; run < 2; run++) {
        // The capture is made anew each run, so each run's output is checked on its own.
        StdoutCapture stdoutCapture;
        BatchTable batches;
        fillZones(batches, zones, 0, zones.size(), *table, true);
        EXPECT_EQ(stdoutCapture.take(), "") << "run " << run;
        // Two single cubes, then the four long faces and two ends of the long zone.
        EXPECT_EQ(allQuads(batches), 2 * 6 * 9u + 4 * 9u + 2 * 9u) << "run " << run;
    }
}

TEST_F(ZoneFacesGlTest, NearFillWithAnEightByEightBumpMapIsFatal) {
    const int square8 = addType(true, true, true, "square8.png");
    const std::vector<CubeZone> zones = {cubeAt(5, 5, 5, square8)};
    // EXPECT_EXIT runs the fill in a child process, which must exit with status 1 and a report
    // naming the source and the failed condition; an 8 x 8 map has no side of 4.
    EXPECT_EXIT(fill(zones, true), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/CubeZoneVertices", "bumpmapTexture->getWidth()==4 || bumpmapTexture->getHeight()==4",
                    nullptr)));
}

TEST_F(ZoneFacesGlTest, NearQuadsInShadowTakeTheShadowedTexture) {
    const int plain = addType(true, true, true);
    const CubeZone lit = cubeAt(5, 5, 5, plain);
    CubeZone flagged = lit;
    flagged.faceShadowed[AXIS_PLUS_Y_FLAG] = true;
    // Occluders cast along (-1, -1, -1) from their own cells.
    CubeZone overFront = cubeAt(6, 7, 6, plain);  // shades (5, 6, 5), in front of the top face
    CubeZone overBeside = cubeAt(7, 7, 6, plain); // shades (6, 6, 5), its +x neighbour
    // An empty occluder list still builds a shadow grid, just one with no shade in it, unlike a
    // null pointer.
    const std::vector<CubeZone*> none;
    const std::vector<CubeZone*> front = {&overFront};
    const std::vector<CubeZone*> beside = {&overBeside};
    struct Case {
        const char* name;
        // The cases hold references to lit and flagged, which outlive the loop.
        const CubeZone& zone;
        const std::vector<CubeZone*>* occluders;
        size_t litQuads;
        size_t shadedQuads;
    };
    const Case cases[] = {
        {"no shadow grid", lit, nullptr, 9, 0},
        {"shadow grid without shadow there", lit, &none, 9, 0},
        {"cell in front in shadow, face lit", lit, &front, 0, 9},
        // Quad (r, s) is in shade when r > s: corner (3, 0), the -v and +u
        // strips and (2, 1) inside; the lit inside merges (1, 1) and (1, 2),
        // not (2, 2).
        {"shadow border across the cell", lit, &beside, 7, 4},
        {"flagged face without a shadow grid", flagged, nullptr, 0, 9},
    };
    for (const Case& c : cases) {
        const BatchTable batches = fill({c.zone}, true, 0, c.occluders);
        EXPECT_EQ(quadsOf(batches, face(plain, TOP)), c.litQuads) << c.name;
        EXPECT_EQ(quadsOf(batches, shaded(plain, TOP)), c.shadedQuads) << c.name;
    }
}

// The shadow triangles come from the zone's per-axis point list, three points per triangle.
TEST_F(ZoneFacesGlTest, FarFillAddsTheZonesShadowTriangles) {
    const int plain = addType(true, true, true);
    const std::vector<Float3> sixPoints = {Float3(-5, 5, -5), Float3(5, 5, -5), Float3(-5, 5, 5),
                                           Float3(5, 5, -5), Float3(5, 5, 5),  Float3(-5, 5, 5)};
    std::vector<Float3> sevenPoints = sixPoints;
    // Seven points make 7 / 3 = 2 whole triangles; the seventh point is dropped.
    sevenPoints.push_back(Float3(0, 5, 0));
    struct Case {
        const char* name;
        int type;
        const std::vector<Float3>& topList;
        bool enableShadows;
        bool near;
        size_t triangles;
    };
    const Case cases[] = {
        {"six points", plain, sixPoints, true, false, 2},
        {"a trailing point makes no triangle", plain, sevenPoints, true, false, 2},
        {"shadows disabled", plain, sixPoints, false, false, 0},
        {"type beyond the list", 7, sixPoints, true, false, 0},
        {"near fill", plain, sixPoints, true, true, 0},
    };
    const int shadowTexture = textureOf(typeOf(plain).textureShadow);
    // The plain type and the default type share one shadow texture, so a single key counts
    // triangles for every case.
    ASSERT_EQ(shadowTexture, textureOf(types->defaultCubeType->textureShadow));
    for (const Case& c : cases) {
        CubeZone zone = cubeAt(5, 5, 5, c.type);
        zone.shadowTriangles[AXIS_PLUS_Y_FLAG] = c.topList;
        // Each case sets the static switch; TearDown also restores it.
        CubeZone::enableShadows = c.enableShadows;
        const BatchTable batches = fill({zone}, c.near);
        EXPECT_EQ(trianglesOf(batches, shadowTexture), c.triangles) << c.name;
        EXPECT_EQ(quadsOf(batches, shadowTexture), 0u) << c.name;
    }
    // The switch is set back before the detailed check so that it does not depend on the last
    // case's value.
    CubeZone::enableShadows = true;
    CubeZone zone = cubeAt(5, 5, 5, plain);
    zone.shadowTriangles[AXIS_PLUS_Y_FLAG] = sixPoints;
    const BatchTable batches = fill({zone}, false);
    const EnhancedVBO::EnhancedVBOTable& shadow = batches.at(shadowTexture);
    ASSERT_EQ(shadow.verticesTriVect.size(), 6u);
    for (size_t point = 0; point < 6; point++) {
        // A point is offset from the zone centre and raised by 0.1: (55, 55, 55) + (-5, 5, -5) +
        // (0, 0.1, 0) = (50, 60.1, 50), just above the top face at y = 60.
        const Float3 expected = zone.getCenter() + sixPoints[point] + Float3(0.f, 0.1f, 0.f);
        for (unsigned axis = 0; axis < 3; axis++) {
            EXPECT_NEAR(shadow.verticesTriVect[point][axis], expected[axis], 1e-4) << "point " << point;
        }
    }
    // Every triangle takes the same three corners, (0, 0), (1, 0) and (0, 1), in that order.
    const Float2 corners[3] = {Float2(0, 0), Float2(1, 0), Float2(0, 1)};
    for (size_t point = 0; point < 6; point++) {
        EXPECT_EQ(shadow.texCoordTriVect[point], corners[point % 3]) << "point " << point;
    }
}

// The region worker fills the upper half of the zones while the main thread
// fills the lower half: the worker has no GL context, the fill makes no
// texture and counts no use, and the merged halves equal one fill in order.
TEST_F(ZoneFacesGlTest, FillRunsOnAThreadWithoutGl) {
    const int plain = addType(true, true, true);
    const int other = addType(false, false, true, "tall.png");
    std::vector<CubeZone> zones;
    for (int x = 0; x < 10; x++) {
        for (int z = 0; z < 10; z++) {
            // Column heights run from 1 to 4: for x = 1 and z = 1, 1 + 10 % 4 = 3. The types
            // alternate in a checkerboard.
            const int height = 1 + (x * 3 + z * 7) % 4;
            zones.push_back(boxAt(x, 0, z, Int3(1, height, 1), (x + z) % 2 == 0 ? plain : other));
        }
    }
    // The occluder lies at y = 80 over cells x and z from 3 to 6, above columns that reach at most
    // y = 40.
    CubeZone occluder = boxAt(3, 8, 3, Int3(4, 1, 4), plain);
    const std::vector<CubeZone*> occluders = {&occluder};
    for (const bool near : {false, true}) {
        const auto table = regionOf(zones, &occluders);
        BatchTable inOrder;
        fillZones(inOrder, zones, 0, zones.size(), *table, near);

        // The use counts are snapshotted after the in-order fill, so only the split fill has to
        // leave them unchanged.
        const std::map<int, int> useCountsBefore = textureUseCounts;
        const auto mainContext = glXGetCurrentContext();
        ASSERT_NE(mainContext, nullptr);
        // This starts as true, so a worker that never records anything fails the check.
        std::atomic<bool> workerHadContext(true);
        BatchTable lower;
        BatchTable upper;
        // With 100 zones, the worker fills zones 50 to 99 while this thread fills 0 to 49 at the
        // same time.
        const size_t half = zones.size() / 2;
        std::thread worker([&] {
            workerHadContext = glXGetCurrentContext() != nullptr;
            fillZones(upper, zones, half, zones.size(), *table, near);
        });
        fillZones(lower, zones, 0, half, *table, near);
        worker.join();

        EXPECT_FALSE(workerHadContext) << "near " << near;
        EXPECT_EQ(glXGetCurrentContext(), mainContext);
        EXPECT_EQ(textureUseCounts, useCountsBefore) << "near " << near;
        // Appending the upper half after the lower half matches the in-order fill only if each
        // zone's output depends on the shared table alone and not on what was filled before it.
        mergeBatches(lower, upper);
        EXPECT_TRUE(sameBatches(lower, inOrder)) << "near " << near;
        // This guards against two empty tables comparing equal.
        EXPECT_GT(allQuads(inOrder), 0u);
    }
}

// A region's buffer seen from straight above: the top of a lit cube shows its
// face texture, the top of a cube whose top is flagged the shadowed texture.
TEST_F(ZoneFacesGlTest, RegionBufferDrawsFaceAndShadowedTextures) {
    const int plain = addType(true, true, true);
    CubeZone litCube = cubeAt(5, 5, 5, plain);
    CubeZone shadedCube = cubeAt(7, 5, 5, plain);
    shadedCube.faceShadowed[AXIS_PLUS_Y_FLAG] = true;
    // The slab boxAt(4, 4, 4, Int3(5, 1, 3)) covers x from 40 to 90 and z from 40 to 70, with its
    // top at y = 50, below the cubes' tops at y = 60.
    const std::vector<CubeZone> zones = {litCube, shadedCube, boxAt(4, 4, 4, Int3(5, 1, 3), plain)};
    for (const bool near : {false, true}) {
        const auto table = regionOf(zones);
        BatchTable batches;
        fillZones(batches, zones, 0, zones.size(), *table, near);
        EnhancedVBO buffer;
        for (const auto& batch : batches) {
            buffer.addQuadsAndTriangles(batch.second.verticesQuadVect, batch.second.texCoordQuadVect,
                                        batch.second.verticesTriVect, batch.second.texCoordTriVect, batch.first);
        }
        // The shadow texture is drawn after every other batch.
        buffer.setTextureDisplayedAtLast(textureOf(typeOf(plain).textureShadow));
        buffer.finalize();

        // World x 0..100 across the window, world z 25..100 down it, y toward the eye.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 100, -100, -25, -500, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // A 90 degree turn about x sends world z to window -y and world y to depth, so with the
        // depth test the higher tops cover the slab.
        glRotatef(90.f, 1.f, 0.f, 0.f);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glColor3f(1.f, 1.f, 1.f);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        buffer.draw();

        // Pixel (8 x, 8 (z - 25)) shows world (x, z).
        expectPixelNear(8 * 55, 8 * (55 - 25), FACE_COLOURS[TOP]);
        expectPixelNear(8 * 75, 8 * (55 - 25), SHADED_COLOURS[TOP]);
        expectPixelNear(8 * 65, 8 * (55 - 25), FACE_COLOURS[TOP]); // the slab between them
        // x = 95 lies beyond the slab's end at 90, so only the black clear colour shows there.
        expectPixelNear(8 * 95, 8 * (55 - 25), Rgb{0, 0, 0});
        saveScreenshot(near ? "zone_faces_near" : "zone_faces_far");
    }
}
