/*
 * Tests Scene3D's drawing primitives against a live GL context in three ways: by capturing
 * geometry, by checking window pixels, and by reading back GL state. The capture helper loads a
 * fixed orthographic projection and an identity modelview, runs a drawing lambda in feedback mode,
 * and parses the buffer into primitives whose vertices are mapped back into drawing coordinates.
 * polygonsOf and vertexAt then pick the captured data apart. Pixel tests start from the fixture's
 * startFrame, which clears to black, disables fog, updates the camera and sets a white current
 * colour before anything is drawn and sampled at the window centre.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Boxes.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "Scene3D.h"

using glharness::Rgb;

namespace {

// Half the edge of the cube of space that feedback captures are taken in.
const float SPACE = 200.f;

// One vertex as the feedback buffer reports it. colour is the RGBA after lighting when lighting is
// on, and texCoord keeps only s and t of the four texture coordinates.
struct CapturedVertex {
    Float3 position;  // back in the coordinates the primitive was drawn in
    float colour[4];
    Float2 texCoord;
};

struct Primitive {
    // Feedback token naming the primitive's kind. Only polygon, line, line-reset and point tokens
    // are parsed; any other token stops the parsing.
    GLenum token;
    std::vector<CapturedVertex> vertices;
};

// Runs draw under an orthographic view of [-SPACE, SPACE] on each axis, with
// no culling, in GL feedback mode, and maps the window coordinates back.
std::vector<Primitive> capture(const std::function<void()>& draw) {
    // The viewport is read first because feedback reports window coordinates relative to it, and
    // readVertex needs it to undo that mapping.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-SPACE, SPACE, -SPACE, SPACE, -SPACE, SPACE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Feedback only reports polygons that survive culling, so culling is turned off to keep the
    // back faces in the capture.
    glDisable(GL_CULL_FACE);

    // With GL_3D_COLOR_TEXTURE in RGBA mode each vertex takes 11 floats, so a triangle takes 2 +
    // 33 = 35. If the buffer overflows, glRenderMode returns a negative count, the parse loop
    // never runs, and the result is empty.
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    // GL requires the feedback buffer to be set before feedback mode is entered.
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many floats were written, which bounds the parse loop.
    const GLint size = glRenderMode(GL_RENDER);

    const auto readVertex = [&](GLint& i) {
        CapturedVertex v;
        // Window x is turned into normalized device coordinates and then scaled by SPACE. For
        // example, a window x three quarters of the way across the viewport gives 0.5 in
        // normalized coordinates, which scales to 100.
        const float x = (buffer[i] - viewport[0]) / viewport[2] * 2.f - 1.f;
        const float y = (buffer[i + 1] - viewport[1]) / viewport[3] * 2.f - 1.f;
        const float z = 1.f - buffer[i + 2] * 2.f;
        v.position = Float3(x * SPACE, y * SPACE, z * SPACE);
        for (int c = 0; c < 4; c++) {
            v.colour[c] = buffer[i + 3 + c];
        }
        // Floats i+9 and i+10 (texture r and q) are skipped; i then advances past all 11 floats of
        // the vertex.
        v.texCoord = Float2(buffer[i + 7], buffer[i + 8]);
        i += 11;
        return v;
    };
    std::vector<Primitive> primitives;
    for (GLint i = 0; i < size;) {
        Primitive primitive;
        // Feedback stores tokens as floats, so the token is cast back to an enum before it is
        // compared.
        primitive.token = static_cast<GLenum>(buffer[i++]);
        int count = 0;
        if (primitive.token == GL_POLYGON_TOKEN) {
            // Only a polygon token is followed by its own vertex count; lines and points have
            // fixed counts.
            count = static_cast<int>(buffer[i++]);
        } else if (primitive.token == GL_LINE_TOKEN || primitive.token == GL_LINE_RESET_TOKEN) {
            // A line-reset token marks the first segment after a stipple reset and has the same
            // two-vertex layout as a plain line.
            count = 2;
        } else if (primitive.token == GL_POINT_TOKEN) {
            count = 1;
        } else {
            // The layout after an unknown token (bitmap, pixel or pass-through) is not parsed, so
            // reading stops here. The primitives gathered so far are still returned.
            ADD_FAILURE() << "unexpected feedback token " << primitive.token;
            break;
        }
        for (int k = 0; k < count; k++) {
            primitive.vertices.push_back(readVertex(i));
        }
        primitives.push_back(primitive);
    }
    return primitives;
}

// Keeps the polygons in capture order, which the tests rely on when they index polygons by face.
std::vector<Primitive> polygonsOf(const std::vector<Primitive>& primitives) {
    std::vector<Primitive> polygons;
    for (const Primitive& p : primitives) {
        if (p.token == GL_POLYGON_TOKEN) {
            polygons.push_back(p);
        }
    }
    return polygons;
}

// The captured vertex at that position; fails the test when there is none.
CapturedVertex vertexAt(const std::vector<Primitive>& primitives, const Float3& position) {
    for (const Primitive& p : primitives) {
        for (const CapturedVertex& v : p.vertices) {
            const Float3 d = v.position - position;
            // The tolerance is 0.05 on each axis, and the first match in capture order wins. On a
            // miss, the function returns a value-initialised vertex after recording the failure.
            if (std::fabs(d.x()) < 0.05f && std::fabs(d.y()) < 0.05f && std::fabs(d.z()) < 0.05f) {
                return v;
            }
        }
    }
    ADD_FAILURE() << "no vertex at " << position;
    return CapturedVertex{};
}

// A 2x2 texture of one colour.
unsigned plainTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    const unsigned char texel[4] = {r, g, b, a};
    unsigned char pixels[16];
    for (int i = 0; i < 16; i++) {
        // Sixteen bytes are four RGBA texels, each copying the given texel.
        pixels[i] = texel[i % 4];
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter uses mipmaps, which would leave a texture with only level 0
    // incomplete; nearest filtering avoids that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The new texture is left bound when the function returns, which
    // PlaneAndQuadSpanTheirSizeAndRepeat relies on.
    return id;
}

// A square of edge 2 at the current position, facing +z.
void drawSquare() {
    glBegin(GL_QUADS);
    glVertex3f(-1.f, -1.f, 0.f);
    glVertex3f(1.f, -1.f, 0.f);
    glVertex3f(1.f, 1.f, 0.f);
    glVertex3f(-1.f, 1.f, 0.f);
    glEnd();
}

GLint boundTexture() {
    GLint id = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
    return id;
}

struct PolygonModes {
    GLint front;
    GLint back;
};

PolygonModes polygonModes() {
    GLint modes[2] = {0, 0};
    // GL_POLYGON_MODE returns two values, front mode first and back mode second.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    return PolygonModes{modes[0], modes[1]};
}

// Order is +y, -y, +z, -z, -x, +x. The tests pair face i with captured polygons 2i and 2i+1, so
// this is the order drawCube is expected to draw its faces in.
const Float3 FACE_NORMALS[6] = {Float3(0.f, 1.f, 0.f),  Float3(0.f, -1.f, 0.f), Float3(0.f, 0.f, 1.f),
                                Float3(0.f, 0.f, -1.f), Float3(-1.f, 0.f, 0.f), Float3(1.f, 0.f, 0.f)};

int axisOf(const Float3& normal) {
    // Returns the index of the first nonzero component checked from x. For example, (0,-1,0) gives
    // 1. A zero vector falls through to 2.
    return normal.x() != 0.f ? 0 : (normal.y() != 0.f ? 1 : 2);
}

} // namespace

class PrimitivesTest : public GlTest {
protected:
    Scene3D* scene() const { return GLManager::getScene3D(); }

    // The scene's camera at the origin looking along -z, on a black screen.
    void startFrame() {
        GLManager::clearBackground(colorBlack);
        scene()->setFogDisable();
        scene()->updateCamera();
        // Resets the current colour, which earlier draws may have changed.
        glColor4ub(255, 255, 255, 255);
    }
};

TEST_F(PrimitivesTest, WireframeAndOppositeFaceModes) {
    scene()->setWireframeMode(true);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(polygonModes().front, GL_LINE);
    EXPECT_EQ(polygonModes().back, GL_LINE);

    // Turning wireframe off does not make both sides fill: back faces stay in line mode.
    scene()->setWireframeMode(false);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(polygonModes().front, GL_FILL);
    EXPECT_EQ(polygonModes().back, GL_LINE);

    // Drawing the opposite face swaps which side fills and which shows lines; switching it off
    // restores the normal pair.
    scene()->setRenderOppositeFace(true);
    EXPECT_EQ(polygonModes().front, GL_LINE);
    EXPECT_EQ(polygonModes().back, GL_FILL);
    scene()->setRenderOppositeFace(false);
    EXPECT_EQ(polygonModes().front, GL_FILL);
    EXPECT_EQ(polygonModes().back, GL_LINE);
}

// Seen from inside, every face is drawn on the opposite side while its
// normal and texture coordinates stay: face 0 at y = -1, facing up.
TEST_F(PrimitivesTest, BoxFacesLieOnTheirSidesNormalOrMirrored) {
    // Only geometry is checked here, so the ids need not name real textures. They are nonzero and
    // non-null, so the faces are filled.
    const unsigned textures[6] = {1, 1, 1, 1, 1, 1};
    for (bool mirrored : {false, true}) {
        const auto polygons = polygonsOf(capture([&]() {
            scene()->drawCube(Float3(2.f, 4.f, 6.f), textures, Float3(2.f, 3.f, 5.f), mirrored);
        }));
        // ASSERT stops the test on a wrong count, so the indexing face * 2 + k below stays in
        // range.
        ASSERT_EQ(polygons.size(), 12u);  // each quad as two triangles
        for (int face = 0; face < 6; face++) {
            const int axis = axisOf(FACE_NORMALS[face]);
            const float half = Float3(1.f, 2.f, 3.f)[axis];
            // For example, face 1 has normal (0,-1,0) and axis 1 with half-extent 2, so it is
            // expected at y = -2 normally and at y = +2 when mirrored.
            const float expected = FACE_NORMALS[face][axis] * half * (mirrored ? -1.f : 1.f);
            float largestU = 0.f;
            for (int k = 0; k < 2; k++) {
                for (const CapturedVertex& v : polygons[face * 2 + k].vertices) {
                    EXPECT_NEAR(v.position[axis], expected, 0.05f) << "face " << face << " mirrored " << mirrored;
                    largestU = std::max(largestU, v.texCoord.x());
                }
            }
            // x faces run their u coordinate along z, so they show the z repeat of 5; all other
            // faces show the x repeat of 2.
            EXPECT_FLOAT_EQ(largestU, axis == 0 ? 5.f : 2.f) << "face " << face;  // x faces repeat along z
        }
    }
}

// With one light straight along a face's normal, only that face is lit, so
// the lit colours the feedback returns show every face's normal.
TEST_F(PrimitivesTest, BoxNormalsStayOutwardWhenMirrored) {
    // With black ambient and specular terms and white diffuse, each lit colour channel is max(0,
    // N·L). So the face along the light gets 1, and the opposite and side faces get 0.
    const float black[4] = {0.f, 0.f, 0.f, 1.f};
    const float white[4] = {1.f, 1.f, 1.f, 1.f};
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    for (bool mirrored : {false, true}) {
        for (int lit = 0; lit < 6; lit++) {
            const auto polygons = polygonsOf(capture([&]() {
                // w = 0 makes the light directional. It is set inside the lambda, after capture
                // has loaded the identity modelview, so the direction is taken in drawing
                // coordinates.
                const float direction[4] = {FACE_NORMALS[lit].x(), FACE_NORMALS[lit].y(), FACE_NORMALS[lit].z(), 0.f};
                glLightfv(GL_LIGHT0, GL_POSITION, direction);
                const unsigned textures[6] = {0, 0, 0, 0, 0, 0};
                scene()->drawCube(Float3(2.f, 2.f, 2.f), textures, Float3(1.f, 1.f, 1.f), mirrored);
            }));
            ASSERT_EQ(polygons.size(), 12u);
            for (size_t p = 0; p < polygons.size(); p++) {
                // p / 2 is the face index; for example, polygons 4 and 5 both belong to face 2.
                const float expected = static_cast<int>(p / 2) == lit ? 1.f : 0.f;
                // The light and material are white, so checking the red channel is enough.
                EXPECT_NEAR(polygons[p].vertices[0].colour[0], expected, 0.01f)
                    << "face " << p / 2 << " under the light of face " << lit << " mirrored " << mirrored;
            }
        }
    }
}

TEST_F(PrimitivesTest, BoxWithoutTexturesIsAWireframeAndLeavesWireframeOff) {
    const auto primitives = capture([&]() {
        // Null textures make drawCube draw edges only. The test then checks that it restores fill
        // mode, texturing and culling afterwards.
        scene()->drawCube(Float3(2.f, 2.f, 2.f), nullptr, Float3(1.f, 1.f, 1.f), false);
    });
    EXPECT_TRUE(polygonsOf(primitives).empty());
    // Six faces times four edges each gives 24 line primitives.
    EXPECT_EQ(primitives.size(), 24u);  // four edges per face
    for (const Primitive& p : primitives) {
        EXPECT_TRUE(p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN);
    }
    EXPECT_EQ(polygonModes().front, GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

// A half-transparent texture passes the window's alpha test but not the
// strict one of the second box form, which then gives the default back.
TEST_F(PrimitivesTest, SecondBoxFormCanDropHalfTransparentTexels) {
    // An alpha of 128 is about 0.5, which passes GL_GREATER 0.1.
    const unsigned texture = plainTexture(0, 255, 0, 128);
    const unsigned textures[6] = {texture, texture, texture, texture, texture, texture};
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glDisable(GL_BLEND);
    for (bool alphaTest : {false, true}) {
        startFrame();
        scene()->pushPosition();
        // The camera sits at the origin looking along -z, so a box of edge 4 placed 10 units ahead
        // covers the window's centre pixel.
        scene()->setPosition(Float3(0.f, 0.f, -10.f));
        scene()->drawCube2(Float3(4.f, 4.f, 4.f), textures, Float3(1.f, 1.f, 1.f), false, alphaTest);
        scene()->popPosition();
        // When the texels are dropped, nothing is written, and the cleared black background shows
        // through.
        const Rgb expected = alphaTest ? Rgb{0, 0, 0} : Rgb{0, 255, 0};
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, expected)) << "alpha test " << alphaTest;
        // The alpha function and reference are read back on both passes, so any alpha test
        // drawCube2 applies is not left in place.
        GLint function = 0;
        GLfloat reference = 0.f;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        EXPECT_EQ(function, GL_GREATER);
        EXPECT_FLOAT_EQ(reference, 0.1f);
    }
}

// The camera stands at the origin looking along -z.
TEST_F(PrimitivesTest, SingleFaceIsSkippedOnlyWhenOutOfView) {
    struct Case {
        const char* what;
        Float3 position;
        Float3 size;
        int face;
        bool drawn;
    };
    // The last case is centred beside the camera, but its 40-unit depth reaches both in front of
    // and behind it. It is still expected to be drawn, so the visibility check does not go by the
    // centre alone.
    const Case cases[] = {
        {"behind the camera", Float3(0.f, 0.f, 30.f), Float3(2.f, 2.f, 2.f), 2, false},
        {"ahead, far to the side", Float3(100.f, 0.f, -10.f), Float3(2.f, 2.f, 2.f), 0, false},
        {"ahead, in view", Float3(0.f, 0.f, -20.f), Float3(2.f, 2.f, 2.f), 2, true},
        {"straddling, to the side", Float3(100.f, 0.f, 0.f), Float3(2.f, 2.f, 40.f), 0, true},
    };
    // In wireframe (texture 0), so that faces seen edge-on still leave their lines.
    for (const Case& c : cases) {
        scene()->updateCamera();
        const int trianglesBefore = scene()->getTriangleCount();
        bool drawn = false;
        const auto primitives = capture([&]() {
            drawn = scene()->drawCubeFace(c.size, 0, Float3(1.f, 1.f, 1.f), c.face, c.position, false);
        });
        EXPECT_EQ(drawn, c.drawn) << c.what;
        // Each drawn face adds exactly two triangles to the scene's counter; a skipped face adds
        // none.
        EXPECT_EQ(scene()->getTriangleCount() - trianglesBefore, c.drawn ? 2 : 0) << c.what;
        EXPECT_EQ(primitives.empty(), !c.drawn) << c.what;
        const int axis = axisOf(FACE_NORMALS[c.face]);
        for (const Primitive& p : primitives) {
            for (const CapturedVertex& v : p.vertices) {
                // The face lies at the position plus half the size along its normal. For example,
                // "ahead, in view" uses face 2 (+z) at z -20 with size 2, giving z = -19.
                EXPECT_NEAR(v.position[axis], c.position[axis] + c.size[axis] * 0.5f * FACE_NORMALS[c.face][axis],
                            0.05f)
                    << c.what;
            }
        }
    }
}

TEST_F(PrimitivesTest, SingleFaceLeavesTheMatrixAndWireframeAsFound) {
    scene()->updateCamera();
    float before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Face 2 at (3,0,-20) lies ahead of the camera and is expected to be drawn.
    EXPECT_TRUE(scene()->drawCubeFace(Float3(2.f, 2.f, 2.f), 0, Float3(1.f, 1.f, 1.f), 2, Float3(3.f, 0.f, -20.f),
                                      false));
    float after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(after[i], before[i], 1e-5f);
    }
    EXPECT_EQ(polygonModes().front, GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// Only whole triangles are drawn and counted; a stray vertex does not join
// the next list.
TEST_F(PrimitivesTest, TriangleListsDrawAndCountWholeTriangles) {
    std::vector<Float3> seven;
    for (int i = 0; i < 7; i++) {
        // The points are (0,0), (1,1), (2,4), (3,4), (4,1), (5,0) and (6,1), so every vertex has a
        // distinct x.
        seven.push_back(Float3(static_cast<float>(i), static_cast<float>(i * i % 5), 0.f));
    }
    const std::vector<Float3> four(seven.begin(), seven.begin() + 4);
    scene()->updateCamera();
    const auto polygons = polygonsOf(capture([&]() {
        scene()->drawTriangles(seven, -1, 10.f);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        // The argument is the texture to draw with, which is why texture 3 is still bound at the
        // end.
        scene()->startDrawingTriangles(3);
        scene()->drawTriangles_requireStartDrawing(four, 1.f);
        // Each four-vertex list yields one triangle. If the first list's stray fourth vertex
        // carried over, polygons[3] would start at x = 3 rather than 0.
        scene()->drawTriangles_requireStartDrawing(four, 1.f);
        scene()->stopDrawingTriangles();
    }));
    // Two triangles plus one plus one makes four.
    EXPECT_EQ(scene()->getTriangleCount(), 4);
    ASSERT_EQ(polygons.size(), 4u);
    const Float2 texCoords[3] = {Float2(0.f, 0.f), Float2(1.f, 0.f), Float2(1.f, 1.f)};
    for (int corner = 0; corner < 3; corner++) {
        // For example, corner 0 of the second triangle is vertex 3 at x 3, scaled by 10 to 30.
        EXPECT_NEAR(polygons[1].vertices[corner].position.x(), 10.f * (3 + corner), 0.05f);
        EXPECT_NEAR(polygons[3].vertices[corner].position.x(), static_cast<float>(corner), 0.05f);
        EXPECT_EQ(polygons[3].vertices[corner].texCoord, texCoords[corner]);
    }
    EXPECT_EQ(boundTexture(), 3);
}

// Seen from above, the plane that faces up shows and the one that faces
// down is culled; from below, the other way round.
TEST_F(PrimitivesTest, PlaneFacesUpOrDown) {
    const unsigned texture = plainTexture(255, 0, 0, 255);
    struct Case {
        float pitch;
        bool facingDown;
        bool visible;
    };
    const Case cases[] = {{-90.f, false, true}, {-90.f, true, false}, {90.f, true, true}, {90.f, false, false}};
    for (const Case& c : cases) {
        // The camera is set before startFrame, because startFrame calls updateCamera and applies
        // it.
        scene()->camera.setRotation(Float3(c.pitch, 0.f, 0.f));
        scene()->camera.setPosition(Float3(0.f, c.pitch < 0.f ? 10.f : -10.f, 0.f));
        startFrame();
        scene()->pushPosition();
        scene()->setPosition(Float3(0.f, 0.f, 0.f));
        // The pitch -90 cases look down from y 10, and the pitch 90 cases look up from y -10.
        scene()->drawPlane(Float2(8.f, 8.f), texture, Float2(1.f, 1.f), Float3(0.f, 0.f, 0.f), c.facingDown);
        scene()->popPosition();
        const Rgb expected = c.visible ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, expected))
            << "pitch " << c.pitch << " facing down " << c.facingDown;
    }
}

TEST_F(PrimitivesTest, PlaneAndQuadSpanTheirSizeAndRepeat) {
    const unsigned kept = plainTexture(1, 2, 3, 255);
    const Float3 corners[4] = {Float3(0.f, 0.f, 0.f), Float3(0.f, 0.f, 10.f), Float3(10.f, 0.f, 10.f),
                               Float3(10.f, 0.f, 0.f)};
    const auto polygons = polygonsOf(capture([&]() {
        scene()->drawPlane(Float2(4.f, 6.f), static_cast<unsigned>(-1), Float2(2.f, 3.f), Float3(0.f, 0.f, 0.f),
                           false);
        scene()->drawQuad(Float2(10.f, 10.f), corners, static_cast<unsigned>(-1), Float2(5.f, 7.f));
    }));
    EXPECT_EQ(boundTexture(), static_cast<GLint>(kept));
    ASSERT_EQ(polygons.size(), 4u);
    // The sentinels start far outside the plane so the first vertex sets both bounds. Only
    // polygons 0 and 1, the plane, are measured.
    Float3 low(1e9f, 1e9f, 1e9f);
    Float3 high(-1e9f, -1e9f, -1e9f);
    for (int p = 0; p < 2; p++) {
        for (const CapturedVertex& v : polygons[p].vertices) {
            for (int axis = 0; axis < 3; axis++) {
                low[axis] = std::min(low[axis], v.position[axis]);
                high[axis] = std::max(high[axis], v.position[axis]);
            }
        }
    }
    for (int axis = 0; axis < 3; axis++) {
        // The plane is centred on its position: size (4,6) spans x from -2 to 2 and z from -3 to 3
        // at y 0.
        EXPECT_NEAR(high[axis], Float3(2.f, 0.f, 3.f)[axis], 0.05f);
        EXPECT_NEAR(low[axis], -Float3(2.f, 0.f, 3.f)[axis], 0.05f);
    }
    const std::vector<Primitive> plane(polygons.begin(), polygons.begin() + 2);
    const std::vector<Primitive> quad(polygons.begin() + 2, polygons.end());
    // The repeat counts become texture coordinates at the corners: (-2,0,-3) gets (2,3) and
    // (2,0,-3) gets (0,3).
    EXPECT_EQ(vertexAt(plane, Float3(-2.f, 0.f, -3.f)).texCoord, Float2(2.f, 3.f));
    EXPECT_EQ(vertexAt(plane, Float3(2.f, 0.f, -3.f)).texCoord, Float2(0.f, 3.f));
    // The quad's positions come straight from corners; its repeat of (5,7) lands on corners[0],
    // and corners[2] gets (0,0).
    EXPECT_EQ(vertexAt(quad, corners[0]).texCoord, Float2(5.f, 7.f));
    EXPECT_EQ(vertexAt(quad, corners[2]).texCoord, Float2(0.f, 0.f));
}

TEST_F(PrimitivesTest, SegmentLeavesTexturingAsFound) {
    for (bool textured : {true, false}) {
        if (textured) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        const auto primitives = capture([&]() {
            // A segment is one line primitive; texturing must come back the same whether it was on
            // or off before.
            scene()->draw3DSegment(Float3(-5.f, 1.f, 2.f), Float3(7.f, -3.f, 4.f));
        });
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_NEAR(primitives[0].vertices[0].position.x(), -5.f, 0.05f);
        EXPECT_NEAR(primitives[0].vertices[1].position.y(), -3.f, 0.05f);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), textured ? GL_TRUE : GL_FALSE);
    }
}

TEST_F(PrimitivesTest, FaceOnAScreenBoxFlipsItsTexture) {
    AdvancedBox box;
    // The face is expected to span x from 100 to 120 and y from 100 to 110 in capture coordinates.
    // The tests call the vertex at y 110 bottom-left.
    box.calculate(Int2(100, 100), Int2(20, 10), Int2(0, 0), 0.f, 0, 0);
    struct Case {
        bool flipX;
        bool flipY;
        Float2 bottomLeft;
    };
    const Case cases[] = {{false, false, Float2(0.f, 1.f)}, {true, false, Float2(1.f, 1.f)},
                          {false, true, Float2(0.f, 0.f)}, {true, true, Float2(1.f, 0.f)}};
    for (const Case& c : cases) {
        const auto polygons = polygonsOf(capture([&]() {
            scene()->drawFaceWithIntPos(1, box, c.flipX, c.flipY);
        }));
        ASSERT_EQ(polygons.size(), 2u);
        EXPECT_EQ(vertexAt(polygons, Float3(100.f, 110.f, 0.f)).texCoord, c.bottomLeft)
            << "flips " << c.flipX << c.flipY;
        // The top-right corner's coordinates are the complement of the bottom-left's in both s and
        // t.
        const Float2 topRight(1.f - c.bottomLeft.x(), 1.f - c.bottomLeft.y());
        EXPECT_EQ(vertexAt(polygons, Float3(120.f, 100.f, 0.f)).texCoord, topRight) << "flips " << c.flipX << c.flipY;
    }
}

TEST_F(PrimitivesTest, ExtrudedScreenBoxHasFiveSides) {
    AdvancedBox box;
    box.calculate(Int2(100, 100), Int2(20, 10), Int2(0, 0), 0.f, 0, 0);
    const auto polygons = polygonsOf(capture([&]() {
        scene()->drawCube5FacesWithIntPos(1, 2, 3, box, 4);
    }));
    // Five faces of two triangles each make ten polygons: polygons 0 and 1 are the top side at y
    // 100, and polygons 4 and 5 are the front at z 4.
    ASSERT_EQ(polygons.size(), 10u);
    for (int k = 0; k < 2; k++) {
        for (const CapturedVertex& v : polygons[4 + k].vertices) {  // the front
            EXPECT_NEAR(v.position.z(), 4.f, 0.05f);
        }
        for (const CapturedVertex& v : polygons[k].vertices) {  // the top side
            EXPECT_NEAR(v.position.y(), 100.f, 0.05f);
        }
    }
    // The texture left bound is 1, the first argument, so that argument is the front face's
    // texture.
    EXPECT_EQ(boundTexture(), 1);  // the front texture goes last
}

// Radius doubled, length along the axis: the screen cylinder stands along y
// centred on its position, the plain one runs along z from the position.
TEST_F(PrimitivesTest, CylindersHaveTwiceTheRadius) {
    struct Case {
        bool onScreen;
        int axis;
        float from;
        float to;
    };
    const Case cases[] = {{true, 1, 50.f, 70.f}, {false, 2, 0.f, 20.f}};
    for (const Case& c : cases) {
        const auto polygons = polygonsOf(capture([&]() {
            if (c.onScreen) {
                // A radius of 5 is checked at a distance of 10 from the axis. The screen cylinder
                // at (30,60) with length 20 is expected to span y from 50 to 70 around x 30.
                scene()->drawCylinderWithIntPos(1, Int2(30, 60), 0.f, 5.f, 20.f, 12, 1);
            } else {
                scene()->drawCylinder(1, 5.f, 20.f, 12, 1);
            }
        }));
        ASSERT_FALSE(polygons.empty());
        const Float3 centre = c.onScreen ? Float3(30.f, 0.f, 0.f) : Float3(0.f, 0.f, 0.f);
        float low = 1e9f;
        float high = -1e9f;
        for (const Primitive& p : polygons) {
            for (const CapturedVertex& v : p.vertices) {
                Float3 offset = v.position - centre;
                low = std::min(low, offset[c.axis]);
                high = std::max(high, offset[c.axis]);
                // Zeroing the axis component leaves the vertex's distance from the axis.
                offset[c.axis] = 0.f;
                EXPECT_NEAR(std::sqrt(offset.x() * offset.x() + offset.y() * offset.y() + offset.z() * offset.z()),
                            10.f, 0.1f);
            }
        }
        EXPECT_NEAR(low, c.from, 0.05f);
        EXPECT_NEAR(high, c.to, 0.05f);
    }
}

TEST_F(PrimitivesTest, DisplayListDrawsWhenMadeAndWhenCalled) {
    startFrame();
    glDisable(GL_TEXTURE_2D);
    glColor4ub(0, 0, 255, 255);
    scene()->pushPosition();
    scene()->setPosition(Float3(0.f, 0.f, -10.f));
    const unsigned list = scene()->createAndBeginDrawList();
    drawSquare();
    scene()->endDrawList();
    // The square already shows after endDrawList, so the list is executed as well as recorded.
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{0, 0, 255});

    GLManager::clearBackground(colorBlack);
    // Texturing is switched off again after clearing, so the replayed square shows the current
    // blue colour.
    glDisable(GL_TEXTURE_2D);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{0, 0, 0});
    scene()->callDrawList(list);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{0, 0, 255});
    scene()->popPosition();

    // The list stays valid until removeDrawList deletes it.
    EXPECT_TRUE(glIsList(list));
    scene()->removeDrawList(list);
    EXPECT_FALSE(glIsList(list));
}

TEST_F(PrimitivesTest, NewTexturesAreDistinct) {
    const unsigned first = scene()->generateNewTexture();
    const unsigned second = scene()->generateNewTexture();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
}

// The square viewport, the copy into the texture at the asked size, then
// the window's viewport back.
TEST_F(PrimitivesTest, RenderToTextureGivesTheAskedSize) {
    const unsigned texture = scene()->generateNewTexture();
    scene()->setFogDisable();
    scene()->startRenderToTexture(512);
    // Starting render to texture records the size and switches to a 512 by 512 viewport.
    EXPECT_EQ(sizeRenderToTexture, 512);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    EXPECT_EQ(viewport[3], 512);

    glDisable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 0, 255);
    scene()->pushPosition();
    scene()->setPosition(Float3(0.f, 0.f, -10.f));
    drawSquare();
    scene()->popPosition();
    // The screenshot is taken before stopRenderToTexture copies the picture into the texture.
    saveScreenshot("PrimitivesTest_RenderToTexture");
    scene()->stopRenderToTexture(texture);

    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], WINDOW_WIDTH);
    EXPECT_EQ(viewport[3], WINDOW_HEIGHT);
    GLint width = 0;
    GLint height = 0;
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    EXPECT_EQ(format, GL_RGBA);

    // The drawn square sits in the middle of the picture, the rest is cleared.
    std::vector<unsigned char> pixels(512 * 512 * 4);
    // Rows are packed with no padding, so the centre texel sits at byte (256 * 512 + 256) * 4 =
    // 525312.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const unsigned char* centre = &pixels[(256 * 512 + 256) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 0);
    // Byte 0 is the red channel of the corner texel, which lies outside the square and stays
    // cleared.
    EXPECT_EQ(pixels[0], 0);
}
