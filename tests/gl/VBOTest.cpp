#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "VBO.h"

using glharness::Rgb;

namespace {

// A square of corners (x0, y0) and (x1, y1) in window pixels, on the plane
// z, with its texture coordinates, as the quad, or as two triangles.
struct Square {
    Float3 corners[4];
    Float2 texCoords[4];

    Square(float x0, float y0, float x1, float y1, float z = 0.f)
        : corners{Float3(x0, y0, z), Float3(x1, y0, z), Float3(x1, y1, z), Float3(x0, y1, z)},
          texCoords{Float2(0.f, 0.f), Float2(1.f, 0.f), Float2(1.f, 1.f), Float2(0.f, 1.f)} {}

    void addAsQuad(EnhancedVBO& vbo, int texture) const { vbo.addQuad(corners, texCoords, texture); }

    void addAsTriangles(EnhancedVBO& vbo, int texture) const {
        const Float3 first[3] = {corners[0], corners[1], corners[2]};
        const Float2 firstTex[3] = {texCoords[0], texCoords[1], texCoords[2]};
        const Float3 second[3] = {corners[0], corners[2], corners[3]};
        const Float2 secondTex[3] = {texCoords[0], texCoords[2], texCoords[3]};
        vbo.addTriangle(first, firstTex, texture);
        vbo.addTriangle(second, secondTex, texture);
    }
};

struct Drawn {
    int texture;
    bool quads;
    int count;
};

bool operator==(const Drawn& a, const Drawn& b) {
    return a.texture == b.texture && a.quads == b.quads && a.count == b.count;
}

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << "{" << d.texture << (d.quads ? " quads " : " triangles ") << d.count << "}";
}

std::vector<Drawn> drawOrder(const EnhancedVBO& vbo) {
    std::vector<Drawn> order;
    for (const VBO* buffer : vbo.getVBOs()) {
        order.push_back({buffer->getTextureId(), buffer->isQuads(), buffer->getCount()});
    }
    return order;
}

int useCount(int texture) {
    const auto found = textureUseCounts.find(texture);
    return found == textureUseCounts.end() ? 0 : found->second;
}

// Window pixels with y down, texturing on, nothing else in the way.
void setPixelProjection() {
    glharness::useFlatOrthoView(0, GlTest::WINDOW_WIDTH, GlTest::WINDOW_HEIGHT, 0, -1, 1);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glClear(GL_DEPTH_BUFFER_BIT);
}

int plainTexture(unsigned char red, unsigned char green, unsigned char blue) {
    unsigned char pixels[] = {red, green, blue, red, green, blue, red, green, blue, red, green, blue};
    return GLManager::loadTexture(2, 2, pixels, false);
}

// A half float's value (zeros and normal halves).
float fromHalf(uint16_t half) {
    const float sign = (half & 0x8000u) != 0 ? -1.f : 1.f;
    const int exponent = (half >> 10) & 0x1f;
    if (exponent == 0) {
        return sign * 0.f;
    }
    return sign * std::ldexp(1.f + float(half & 0x3ffu) / 1024.f, exponent - 15);
}

// The count values of a GL buffer of that type, as floats.
std::vector<float> readBuffer(unsigned id, unsigned type, size_t count) {
    const size_t bytes = count * (type == GL_FLOAT ? 4 : 2);
    std::vector<unsigned char> raw(bytes);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), raw.data());
    std::vector<float> values(count);
    for (size_t i = 0; i < count; i++) {
        if (type == GL_FLOAT) {
            std::memcpy(&values[i], &raw[i * 4], 4);
        } else {
            uint16_t bits = 0;
            std::memcpy(&bits, &raw[i * 2], 2);
            values[i] = type == GL_SHORT ? float(int16_t(bits)) : fromHalf(bits);
        }
    }
    return values;
}

// The opaque pass of one buffer set, with the arrays enabled.
void drawOpaqueBuffers(const EnhancedVBO& vbo, const Float3* viewpoint) {
    std::vector<const VBO*> buffers;
    vbo.appendOpaqueBuffers(buffers);
    for (const VBO* buffer : buffers) {
        buffer->drawWithArraysEnabled(viewpoint);
    }
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

const Rgb RED{255, 0, 0};
const Rgb GREEN{0, 255, 0};
const Rgb BLACK{0, 0, 0};

} // namespace

class VBOTest : public GlTest {};

TEST_F(VBOTest, BuffersComePerTextureQuadsFirstAndDrawnLastTablesAtTheEnd) {
    ASSERT_TRUE(isExtensionSupport);
    const Square square(0, 0, 10, 10);
    struct Case {
        const char* name;
        std::vector<int> quadTextures;
        std::vector<int> triangleTextures;
        std::vector<int> drawnLast;
        std::vector<Drawn> order;
    };
    const Case cases[] = {
        {"triangles only", {}, {4}, {}, {{4, false, 6}}},
        {"quads then triangles", {4}, {4}, {}, {{4, true, 4}, {4, false, 6}}},
        {"ascending ids", {9, 2, 5}, {}, {}, {{2, true, 4}, {5, true, 4}, {9, true, 4}}},
        {"5, then 2 and 9 drawn last", {5, 2, 9}, {9}, {9, 2},
         {{5, true, 4}, {2, true, 4}, {9, true, 4}, {9, false, 6}}},
        {"a table made by the mark alone", {3}, {}, {8}, {{3, true, 4}}},
    };
    for (const Case& c : cases) {
        EnhancedVBO vbo;
        for (const int texture : c.quadTextures) {
            square.addAsQuad(vbo, texture);
        }
        for (const int texture : c.triangleTextures) {
            square.addAsTriangles(vbo, texture);
        }
        for (const int texture : c.drawnLast) {
            vbo.setTextureDisplayedAtLast(texture);
        }
        int vertices = 0;
        for (const Drawn& drawn : c.order) {
            vertices += drawn.count;
        }
        EXPECT_EQ(vbo.finalize(), std::make_pair(static_cast<int>(c.order.size()), vertices)) << c.name;
        EXPECT_EQ(drawOrder(vbo), c.order) << c.name;
    }
}

// Long buffers are converted a run of values at a time: one value without a
// half anywhere in the buffer, in the first run, a later one or the values
// after the last whole run, still keeps all of them as floats. Buffers of
// several sizes one after the other each keep their own values.
TEST_F(VBOTest, LongBuffersKeepEveryValueExactly) {
    ASSERT_TRUE(isHalfFloatVertexSupport);
    const int count = 200; // 600 coordinates: nine runs of 64 and 24 after them
    struct Case {
        const char* name;
        int vertices;
        int oddVertex; // -1: none
        unsigned vertexType;
    };
    const Case cases[] = {
        {"quarters only", count, -1, GL_HALF_FLOAT},
        {"a third in the first run", count, 3, GL_FLOAT},
        {"a third in a later run", count, 150, GL_FLOAT},
        {"a third after the last whole run", count, count - 1, GL_FLOAT},
        {"fewer values than a run", 5, -1, GL_HALF_FLOAT},
        {"a third among fewer values than a run", 5, 4, GL_FLOAT},
    };
    for (const Case& c : cases) {
        std::vector<Float3> corners;
        std::vector<Float2> texCoords;
        for (int i = 0; i < c.vertices; i++) {
            const float quarter = float(i % 97) * 0.25f - 10.f;
            corners.push_back(Float3(quarter, -quarter, i == c.oddVertex ? 1.f / 3.f : 0.5f));
            texCoords.push_back(Float2(float(i) / 4.f, 0.75f));
        }
        const VBO vbo(c.vertices, corners.data(), texCoords.data(), 0, false);
        EXPECT_EQ(vbo.getVertexType(), c.vertexType) << c.name;
        EXPECT_EQ(vbo.getTexCoordType(), unsigned(GL_HALF_FLOAT)) << c.name;
        const size_t values = size_t(c.vertices) * 3;
        const std::vector<float> positions = readBuffer(vbo.getVertexBufferId(), vbo.getVertexType(), values);
        const std::vector<float> coordinates =
            readBuffer(vbo.getTexCoordBufferId(), vbo.getTexCoordType(), size_t(c.vertices) * 2);
        for (size_t i = 0; i < values; i++) {
            EXPECT_TRUE(sameBits(positions[i], corners[i / 3][unsigned(i % 3)])) << c.name << ", value " << i;
        }
        for (size_t i = 0; i < coordinates.size(); i++) {
            EXPECT_TRUE(sameBits(coordinates[i], texCoords[i / 2][unsigned(i % 2)])) << c.name << ", coordinate " << i;
        }
    }
}

TEST_F(VBOTest, BatchedListsAppendInOrder) {
    const std::vector<Float3> quad = {Float3(0, 0, 0), Float3(1, 0, 0), Float3(1, 1, 0), Float3(0, 1, 0)};
    const std::vector<Float2> quadTex(4, Float2(0, 0));
    const std::vector<Float3> triangle = {Float3(0, 0, 0), Float3(1, 0, 0), Float3(1, 1, 0)};
    const std::vector<Float2> triangleTex(3, Float2(0, 0));
    EnhancedVBO vbo;
    vbo.addQuadsAndTriangles(quad, quadTex, triangle, triangleTex, 6);
    vbo.addQuadsAndTriangles(quad, quadTex, {}, {}, 6);
    EXPECT_EQ(vbo.finalize(), std::make_pair(2, 11));
    EXPECT_EQ(drawOrder(vbo), (std::vector<Drawn>{{6, true, 8}, {6, false, 3}}));
}

TEST_F(VBOTest, UseCountsFollowFinalizedBuffersOnly) {
    const Square square(0, 0, 10, 10);
    const std::map<int, int> countsBefore = textureUseCounts;
    EnhancedVBO empty;
    EXPECT_EQ(empty.finalize(), std::make_pair(0, 0));
    EXPECT_EQ(textureUseCounts, countsBefore);

    EnhancedVBO* const first = new EnhancedVBO();
    EnhancedVBO* const second = new EnhancedVBO();
    square.addAsQuad(*first, 7);
    first->setTextureDisplayedAtLast(11); // an empty table counts too
    square.addAsTriangles(*second, 7);
    first->finalize();
    second->finalize();
    EXPECT_EQ(useCount(7), 2);
    EXPECT_EQ(useCount(11), 1);

    // A second finalize makes no buffers and takes no uses.
    EXPECT_EQ(first->finalize(), std::make_pair(1, 4));
    EXPECT_EQ(first->getVBOs().size(), 1u);
    EXPECT_EQ(useCount(7), 2);

    delete first;
    EXPECT_EQ(useCount(7), 1);
    EXPECT_EQ(useCount(11), 0);

    // Never finalized: it took no use, so it gives none back.
    EnhancedVBO* const unfinished = new EnhancedVBO();
    square.addAsQuad(*unfinished, 7);
    square.addAsQuad(*unfinished, 12);
    delete unfinished;
    EXPECT_EQ(useCount(7), 1);
    EXPECT_EQ(useCount(12), 0);

    delete second;
    EXPECT_EQ(useCount(7), 0);
}

TEST_F(VBOTest, TexturedQuadsAndTrianglesDrawWithTheirTextureAndTheDrawnLastOnTop) {
    const int red = plainTexture(255, 0, 0);
    const int green = plainTexture(0, 255, 0);
    ASSERT_LT(red, green);
    for (const bool redDrawnLast : {false, true}) {
        setPixelProjection();
        EnhancedVBO vbo;
        Square(100, 100, 300, 300).addAsQuad(vbo, red);
        Square(200, 100, 400, 300).addAsTriangles(vbo, green);
        if (redDrawnLast) {
            vbo.setTextureDisplayedAtLast(red);
        }
        vbo.finalize();
        vbo.draw();
        expectPixelNear(150, 200, RED);
        expectPixelNear(350, 200, GREEN);
        expectPixelNear(250, 200, redDrawnLast ? RED : GREEN);
        expectPixelNear(500, 200, BLACK);
        expectPixelNear(250, 350, BLACK);
    }
    GLManager::unloadTexture(red);
    GLManager::unloadTexture(green);
}

namespace {

// A triangle of the shade, in window pixels, on the plane z.
void addShadeTriangle(EnhancedVBO& vbo, float x0, float y0, float size, float z, int texture) {
    const Float3 corners[3] = {Float3(x0, y0, z), Float3(x0 + size, y0, z), Float3(x0, y0 + size, z)};
    const Float2 texCoords[3] = {Float2(0, 0), Float2(1, 0), Float2(0, 1)};
    vbo.addTriangle(corners, texCoords, texture);
}

// One frame, cleared and depth tested as the 3D scene does: the buffers
// drawn whole, or as the world draws its faces, the opaque ones, then the
// translucent ones over them.
void drawAsAFrame(const EnhancedVBO& vbo, bool inTwoPasses) {
    GLManager::clearBackground(colorBlack);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (!inTwoPasses) {
        vbo.draw();
        return;
    }
    VBO::beginDrawing();
    drawOpaqueBuffers(vbo, nullptr);
    vbo.drawTranslucent();
    VBO::endDrawing();
}

} // namespace

// Shade triangles, drawn last 0.1 in front of a lit face, darken each pixel
// once however many of them cover it and in whichever order they come: the
// shaded part of the face is one even tone, that of a single shade. A face
// in front of the shade stays unshaded, and every frame is shaded afresh.
TEST_F(VBOTest, OverlappingDrawnLastTrianglesShadeEachPixelOnce) {
    const int white = plainTexture(255, 255, 255);
    const int green = plainTexture(0, 255, 0);
    unsigned char halfBlack[16] = {0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128};
    const int shade = GLManager::loadTexture(2, 2, halfBlack, true);
    const Rgb singleShade{127, 127, 127};
    for (const bool leftFirst : {true, false}) {
        setPixelProjection();
        EnhancedVBO vbo;
        Square(100, 100, 500, 400).addAsQuad(vbo, white);
        Square(380, 155, 440, 185, 0.5f).addAsTriangles(vbo, green); // in front of the shade
        // Left covers x 150..350 on row 200, right 250..450; they overlap on 250..300.
        const float firstX = leftFirst ? 150.f : 250.f;
        const float secondX = leftFirst ? 250.f : 150.f;
        addShadeTriangle(vbo, firstX, 150.f, 200.f, 0.1f, shade);
        addShadeTriangle(vbo, secondX, 150.f, 200.f, 0.1f, shade);
        vbo.setTextureDisplayedAtLast(shade);
        vbo.finalize();
        for (const bool inTwoPasses : {true, false}) {
            drawAsAFrame(vbo, inTwoPasses);
            for (int x = 155; x < 400; x += 10) {
                EXPECT_TRUE(pixelNear(x, 200, singleShade))
                    << "x " << x << ", left first " << leftFirst << ", in two passes " << inTwoPasses;
            }
            expectPixelNear(120, 200, Rgb{255, 255, 255});
            expectPixelNear(410, 170, GREEN);
        }
    }
    for (const int texture : {white, green, shade}) {
        GLManager::unloadTexture(texture);
    }
}

// The frame draws the opaque buffers of all its regions a texture at a
// time: a region hands over those of opaque textures that are not drawn
// last, quads before triangles, after those already listed.
TEST_F(VBOTest, OpaqueBuffersAreThoseOfOpaqueTexturesNotDrawnLast) {
    ASSERT_TRUE(isExtensionSupport);
    const int opaque = plainTexture(255, 0, 0);
    unsigned char halfSeen[16] = {0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128};
    const int translucent = GLManager::loadTexture(2, 2, halfSeen, true);
    const int opaqueDrawnLast = plainTexture(0, 255, 0);
    const Float3 corners[4] = {Float3(0, 0, 0), Float3(1, 0, 0), Float3(1, 1, 0), Float3(0, 1, 0)};
    const Float2 texCoords[4] = {Float2(0, 0), Float2(1, 0), Float2(1, 1), Float2(0, 1)};
    EnhancedVBO vbo;
    for (const int texture : {opaque, translucent, opaqueDrawnLast}) {
        vbo.addQuad(corners, texCoords, texture);
        vbo.addTriangle(corners, texCoords, texture);
    }
    vbo.setTextureDisplayedAtLast(opaqueDrawnLast);
    vbo.finalize();

    const VBO* const listedBefore = vbo.getVBOs().back();
    std::vector<const VBO*> buffers = {listedBefore};
    vbo.appendOpaqueBuffers(buffers);
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers[0], listedBefore);
    for (size_t i = 1; i < buffers.size(); i++) {
        EXPECT_EQ(buffers[i]->getTextureId(), opaque);
    }
    EXPECT_TRUE(buffers[1]->isQuads());
    EXPECT_FALSE(buffers[2]->isQuads());
    for (const int texture : {opaque, translucent, opaqueDrawnLast}) {
        GLManager::unloadTexture(texture);
    }
}

// Each buffer takes the smallest type that gives back every value exactly.
TEST_F(VBOTest, BuffersKeepTheirValuesExactlyInTheSmallestType) {
    ASSERT_TRUE(isHalfFloatVertexSupport);
    struct Case {
        const char* name;
        Float3 corner;
        Float2 texCoord;
        unsigned vertexType;
        unsigned texCoordType;
    };
    const Case cases[] = {
        {"whole numbers in a short", Float3(-32768.f, 7.f, 32767.f), Float2(0.f, 1.f), GL_SHORT, GL_SHORT},
        {"quarters and a number beyond a short", Float3(0.25f, -3.5f, 40000.f), Float2(0.125f, 2.75f),
         GL_HALF_FLOAT, GL_HALF_FLOAT},
        {"negative zero", Float3(-0.f, 1.f, 2.f), Float2(-0.f, 0.f), GL_HALF_FLOAT, GL_HALF_FLOAT},
        {"tenths and thirds", Float3(0.1f, 1.f, 2.f), Float2(1.f / 3.f, 0.f), GL_FLOAT, GL_FLOAT},
        {"too large or too fine for a half", Float3(70000.f, 1.f, 2.f), Float2(1e-6f, 0.f), GL_FLOAT, GL_FLOAT},
        {"eleven significant bits and twelve", Float3(2047.f * 0.5f, 1.f, 2.f), Float2(2049.f / 2048.f, 0.f),
         GL_HALF_FLOAT, GL_FLOAT},
        {"smallest and largest normal halves", Float3(std::ldexp(1.f, -14), 65504.f, -65504.f),
         Float2(-std::ldexp(1.f, -14), 0.5f), GL_HALF_FLOAT, GL_HALF_FLOAT},
        {"below the normal halves, and above", Float3(std::ldexp(1.f, -15), 1.f, 2.f), Float2(65536.f, 0.f),
         GL_FLOAT, GL_FLOAT},
        {"infinity and not a number", Float3(INFINITY, 1.f, 2.f), Float2(NAN, 0.f), GL_FLOAT, GL_FLOAT},
    };
    for (const Case& c : cases) {
        // The case's values beside plain ones, which fit every type.
        const Float3 corners[4] = {c.corner, Float3(1.f, 2.f, 3.f), Float3(0.f, 0.f, 0.f), Float3(4.f, 5.f, 6.f)};
        const Float2 texCoords[4] = {c.texCoord, Float2(1.f, 0.f), Float2(1.f, 1.f), Float2(0.f, 1.f)};
        const VBO vbo(4, corners, texCoords, 0, true);
        EXPECT_EQ(vbo.getVertexType(), c.vertexType) << c.name;
        EXPECT_EQ(vbo.getTexCoordType(), c.texCoordType) << c.name;
        const std::vector<float> positions = readBuffer(vbo.getVertexBufferId(), vbo.getVertexType(), 12);
        const std::vector<float> coordinates = readBuffer(vbo.getTexCoordBufferId(), vbo.getTexCoordType(), 8);
        for (unsigned i = 0; i < 12; i++) {
            EXPECT_TRUE(sameBits(positions[i], corners[i / 3][i % 3])) << c.name << ", value " << i;
        }
        for (unsigned i = 0; i < 8; i++) {
            EXPECT_TRUE(sameBits(coordinates[i], texCoords[i / 2][i % 2])) << c.name << ", coordinate " << i;
        }
    }
}

TEST(VBOWithoutExtensionTest, SaysSoOnceAndDrawsNothing) {
    if (!glharness::hasDisplay()) {
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    }
    testfiles::TempDir folder;
    const auto runWithoutBuffers = [&] {
        dup2(2, 1); // the line goes to standard output; the death test reads the other stream
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object", 1);
        std::filesystem::current_path(folder.path());
        DeviceManager::newInstance("vbo_test", "vbo test", GlTest::WINDOW_WIDTH, GlTest::WINDOW_HEIGHT, false);
        const int red = plainTexture(255, 0, 0);
        setPixelProjection();
        EnhancedVBO vbo;
        Square(100, 100, 300, 300).addAsQuad(vbo, red);
        const std::pair<int, int> made = vbo.finalize();
        vbo.draw();
        unsigned char rgb[3] = {9, 9, 9};
        glReadBuffer(GL_BACK);
        glReadPixels(200, GlTest::WINDOW_HEIGHT - 200, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        std::fprintf(stderr, "supported %d, made %d %d, pixel %d %d %d\n", isExtensionSupport ? 1 : 0, made.first,
                     made.second, rgb[0], rgb[1], rgb[2]);
        std::fflush(stderr);
        _exit(0);
    };
    EXPECT_EXIT(runWithoutBuffers(), testing::ExitedWithCode(0),
                testing::ContainsRegex("!!! ERROR !!! vertex buffer objects are not supported, nothing will be "
                                       "displayed\\.\n(.*\n)*supported 0, made 1 4, pixel 0 0 0\n$"));
}

namespace {

// A flat or bent primitive of three or four corners, counter-clockwise seen
// from its front.
struct Primitive {
    const char* name;
    std::vector<Float3> corners;
    // Whether it lies flat with a normal of components -1, 0 or 1 (up to length).
    bool oneFacing;
};

Float3 crossProduct(const Float3& a, const Float3& b) {
    return Float3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

float dotProduct(const Float3& a, const Float3& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// What GL shows of a primitive with back faces culled: some of it when the
// viewpoint lies on the front side of one of its triangles.
bool showsFrontTo(const Primitive& primitive, const Float3& viewpoint) {
    const std::vector<Float3>& c = primitive.corners;
    const Float3 first = crossProduct(c[1] - c[0], c[2] - c[0]);
    const bool firstFront = dotProduct(viewpoint - c[0], first) > 0.f;
    if (c.size() == 3) {
        return firstFront;
    }
    const Float3 second = crossProduct(c[2] - c[0], c[3] - c[0]);
    return firstFront || dotProduct(viewpoint - c[0], second) > 0.f;
}

} // namespace

// Primitives are sorted into runs of one facing, and from a viewpoint only
// the runs that can show their front are drawn: every primitive that faces
// the viewpoint, and every one that does not lie flat with one of the 26
// facings, is drawn; none other. A table drawn last (translucent, where the
// order shows) keeps its order and is drawn whole.
TEST_F(VBOTest, FromAViewpointOnlyTheRunsThatCanFaceItAreDrawn) {
    const std::vector<Primitive> quads = {
        {"+x face", {Float3(2, 0, 0), Float3(2, 1, 0), Float3(2, 1, 1), Float3(2, 0, 1)}, true},
        {"-y face", {Float3(0, -1, 0), Float3(1, -1, 0), Float3(1, -1, 1), Float3(0, -1, 1)}, true},
        {"chamfer facing -x and +y", {Float3(0, 0, 0), Float3(0, 0, 1), Float3(0.5f, 0.5f, 1), Float3(0.5f, 0.5f, 0)},
         true},
        {"bent", {Float3(0, 3, 0), Float3(0, 3, 1), Float3(1, 3.5f, 1), Float3(1, 3, 0)}, false},
    };
    const std::vector<Primitive> triangles = {
        {"+z face", {Float3(0, 0, 4), Float3(1, 0, 4), Float3(0, 1, 4)}, true},
        {"corner facing +x +y +z", {Float3(1, 0, 0), Float3(0, 1, 0), Float3(0, 0, 1)}, true},
        {"slope of no facing", {Float3(0, 0, -2), Float3(0, 0, -3), Float3(1, 0.5f, -2)}, false},
    };
    const int texture = plainTexture(255, 255, 255);
    const int drawnLast = plainTexture(0, 0, 0);
    const Float2 texCoords[4] = {Float2(0, 0), Float2(1, 0), Float2(1, 1), Float2(0, 1)};
    EnhancedVBO vbo;
    for (const Primitive& quad : quads) {
        vbo.addQuad(quad.corners.data(), texCoords, texture);
    }
    for (const Primitive& triangle : triangles) {
        vbo.addTriangle(triangle.corners.data(), texCoords, texture);
        vbo.addTriangle(triangle.corners.data(), texCoords, drawnLast);
    }
    vbo.setTextureDisplayedAtLast(drawnLast);
    vbo.finalize();
    ASSERT_EQ(vbo.getVBOs().size(), 3u);
    EXPECT_EQ(vbo.getVBOs()[0]->getFacingRuns().size(), 4u);
    EXPECT_EQ(vbo.getVBOs()[1]->getFacingRuns().size(), 3u);
    EXPECT_TRUE(vbo.getVBOs()[2]->getFacingRuns().empty());
    EXPECT_EQ(vbo.getLow(), Float3(0, -1, -3));
    EXPECT_EQ(vbo.getHigh(), Float3(2, 3.5f, 4));

    VBO::beginDrawing();
    for (float x = -3.3f; x < 5.f; x += 1.7f) {
        for (float y = -3.1f; y < 5.f; y += 1.9f) {
            for (float z = -4.7f; z < 6.f; z += 2.3f) {
                const Float3 viewpoint(x, y, z);
                long expectedQuads = 0;
                for (const Primitive& quad : quads) {
                    expectedQuads += !quad.oneFacing || showsFrontTo(quad, viewpoint) ? 1 : 0;
                }
                long expectedTriangles = 0;
                for (const Primitive& triangle : triangles) {
                    expectedTriangles += !triangle.oneFacing || showsFrontTo(triangle, viewpoint) ? 1 : 0;
                }
                vboDrawCounts = VBODrawCounts();
                drawOpaqueBuffers(vbo, &viewpoint);
                EXPECT_EQ(vboDrawCounts.quads, expectedQuads) << "from " << viewpoint;
                EXPECT_EQ(vboDrawCounts.triangles, expectedTriangles) << "from " << viewpoint;
                EXPECT_LE(vboDrawCounts.drawCalls, 2) << "one call per buffer";
                vboDrawCounts = VBODrawCounts();
                vbo.drawTranslucent(&viewpoint);
                EXPECT_EQ(vboDrawCounts.triangles, long(triangles.size())) << "from " << viewpoint;
            }
        }
    }
    vboDrawCounts = VBODrawCounts();
    drawOpaqueBuffers(vbo, nullptr);
    EXPECT_EQ(vboDrawCounts.quads + vboDrawCounts.triangles, long(quads.size() + triangles.size()));
    VBO::endDrawing();
    GLManager::unloadTexture(texture);
    GLManager::unloadTexture(drawnLast);
}
