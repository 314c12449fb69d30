#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Core.h"
#include "Scene3D.h"
#include "Utils.h"

namespace {

struct CubeBuffers {
    Float3 vertices[Scene3D::CUBE_VERTEX_COUNT];
    Float2 texCoords[Scene3D::CUBE_VERTEX_COUNT];
};

const Float3 T1(0.1f, 0.2f, 0.3f);
const Float3 T2(0.4f, 0.5f, 0.6f);
const Float3 T3(0.7f, 0.8f, 0.9f);
const Float3 T4(0.11f, 0.12f, 0.13f);

CubeBuffers cubeOf(const Float3& halfSize, bool randomOffsets, const Float3& t2 = T2) {
    CubeBuffers cube;
    Scene3D::getVerticesAndTexCoordCube(cube.vertices, cube.texCoords, T1, t2, T3, T4, halfSize, randomOffsets);
    return cube;
}

void expectFloat2(const Float2& actual, const Float2& expected, const std::string& where) {
    EXPECT_FLOAT_EQ(actual.x(), expected.x()) << where;
    EXPECT_FLOAT_EQ(actual.y(), expected.y()) << where;
}

} // namespace

TEST(Scene3DCubeVerticesTest, GivesTheCornersOfTheCentredBox) {
    const CubeBuffers cube = cubeOf(Float3(1.f, 2.f, 3.f), false);
    EXPECT_EQ(cube.vertices[0], Float3(-1.f, 2.f, -3.f));
    EXPECT_EQ(cube.vertices[23], Float3(1.f, -2.f, 3.f));
}

// Each face lies on its side of the box and is wound counter-clockwise seen
// from outside, so the winding gives the face's outward normal.
TEST(Scene3DCubeVerticesTest, EveryFaceLiesOnItsSideAndFacesOutward) {
    const Float3 halfSize(1.f, 2.f, 3.f);
    const CubeBuffers cube = cubeOf(halfSize, false);
    const Float3 normals[6] = {Float3(0.f, 1.f, 0.f),  Float3(0.f, -1.f, 0.f), Float3(0.f, 0.f, 1.f),
                               Float3(0.f, 0.f, -1.f), Float3(-1.f, 0.f, 0.f), Float3(1.f, 0.f, 0.f)};
    for (int face = 0; face < 6; face++) {
        const Float3* quad = cube.vertices + face * 4;
        for (int corner = 0; corner < 4; corner++) {
            const Float3& p = quad[corner];
            for (int axis = 0; axis < 3; axis++) {
                EXPECT_FLOAT_EQ(std::abs(p[axis]), halfSize[axis]) << "face " << face << " corner " << corner;
                if (normals[face][axis] != 0.f) {
                    EXPECT_GT(p[axis] * normals[face][axis], 0.f) << "face " << face << " corner " << corner;
                }
            }
            const Float3& next = quad[(corner + 1) % 4];
            const Float3 turn = Core::crossProduct(next - p, quad[(corner + 2) % 4] - next);
            EXPECT_GT(Core::dotProduct(turn, normals[face]), 0.f) << "face " << face << " corner " << corner;
        }
    }
}

TEST(Scene3DCubeVerticesTest, TexCoordsComeFromTheTextureCornerVectors) {
    const CubeBuffers cube = cubeOf(Float3(1.f, 1.f, 1.f), false);
    const Float2 expected[24] = {
        Float2(T4.x(), T4.z()), Float2(T4.x(), T3.z()), Float2(T3.x(), T3.z()), Float2(T3.x(), T4.z()),
        Float2(T1.x(), T1.z()), Float2(T2.x(), T1.z()), Float2(T2.x(), T2.z()), Float2(T1.x(), T2.z()),
        Float2(T1.x(), T1.y()), Float2(T2.x(), T1.y()), Float2(T2.x(), T2.y()), Float2(T1.x(), T2.y()),
        Float2(1.f - T4.x(), T4.y()), Float2(1.f - T3.x(), T4.y()), Float2(1.f - T3.x(), T3.y()), Float2(1.f - T4.x(), T3.y()),
        Float2(T1.z(), T1.y()), Float2(T2.z(), T1.y()), Float2(T2.z(), T2.y()), Float2(T1.z(), T2.y()),
        Float2(T4.z(), T3.y()), Float2(T4.z(), T4.y()), Float2(T3.z(), T4.y()), Float2(T3.z(), T3.y()),
    };
    for (int i = 0; i < 24; i++) {
        expectFloat2(cube.texCoords[i], expected[i], "vertex " + std::to_string(i));
    }
}

TEST(Scene3DCubeVerticesTest, UnitRangesMapTheTopFaceOntoTheWholeTexture) {
    Float3 vertices[24];
    Float2 texCoords[24];
    const Float3 zero(0.f, 0.f, 0.f);
    const Float3 one(1.f, 1.f, 1.f);
    Scene3D::getVerticesAndTexCoordCube(vertices, texCoords, zero, one, one, zero, one, false);
    const Float2 expected[4] = {Float2(0.f, 0.f), Float2(0.f, 1.f), Float2(1.f, 1.f), Float2(1.f, 0.f)};
    for (int i = 0; i < 4; i++) {
        expectFloat2(texCoords[i], expected[i], "corner " + std::to_string(i));
    }
}

// The offsets are drawn in a fixed order (v then u for the y faces, the z
// faces, then the x faces), each within the repeat of t2 on its axis, and one
// pair of faces shares its offset.
TEST(Scene3DCubeVerticesTest, RandomOffsetsFollowTheirDrawingOrder) {
    const Float3 t2(2.f, 3.f, 5.f);
    const CubeBuffers plain = cubeOf(Float3(1.f, 1.f, 1.f), false, t2);
    std::srand(1234);
    const CubeBuffers shifted = cubeOf(Float3(1.f, 1.f, 1.f), true, t2);

    std::srand(1234);
    const float a = Utils::random(t2.z());
    const float b = Utils::random(t2.x());
    const float c = Utils::random(t2.y());
    const float d = Utils::random(t2.x());
    const float e = Utils::random(t2.y());
    const float f = Utils::random(t2.z());
    const Float2 offsetOfFace[6] = {Float2(b, a), Float2(b, a), Float2(d, c),
                                    Float2(d, c), Float2(f, e), Float2(f, e)};
    for (int i = 0; i < 24; i++) {
        expectFloat2(shifted.texCoords[i], plain.texCoords[i] + offsetOfFace[i / 4], "vertex " + std::to_string(i));
        EXPECT_EQ(shifted.vertices[i], plain.vertices[i]);
    }
}

// The region worker fills buffers while the main thread does too: results
// depend only on the arguments.
TEST(Scene3DCubeVerticesTest, ConcurrentCallsDoNotDisturbEachOther) {
    const int threadCount = 4;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back([t, &mismatches]() {
            const Float3 halfSize(1.f + t, 2.f + t, 3.f + t);
            for (int round = 0; round < 2000; round++) {
                const CubeBuffers cube = cubeOf(halfSize, false);
                if (!(cube.vertices[0] == Float3(-halfSize.x(), halfSize.y(), -halfSize.z())) ||
                    !(cube.vertices[23] == Float3(halfSize.x(), -halfSize.y(), halfSize.z()))) {
                    mismatches[t]++;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; t++) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

struct SmoothingCase {
    Float3 current;
    Float3 target;
    int64_t period;
    Float3 expected;
};

TEST(Scene3DSmoothingTest, ShrinksTheShortestDifferenceByTheFramePeriod) {
    const SmoothingCase cases[] = {
        // Through 180, never through 0: the difference -20 shrinks by 10 %.
        {Float3(0.f, 170.f, 0.f), Float3(0.f, -170.f, 0.f), 10000, Float3(0.f, -188.f, 0.f)},
        {Float3(0.f, -170.f, 0.f), Float3(0.f, 170.f, 0.f), 10000, Float3(0.f, 188.f, 0.f)},
        // Pitch and yaw at once, half the way after 50 ms.
        {Float3(-10.f, 40.f, 0.f), Float3(-30.f, 0.f, 0.f), 50000, Float3(-20.f, 20.f, 0.f)},
        // A frame of 100 ms or more lands on the target.
        {Float3(25.f, 170.f, 0.f), Float3(-30.f, -170.f, 0.f), 200000, Float3(-30.f, -170.f, 0.f)},
        {Float3(25.f, 90.f, 0.f), Float3(-30.f, -90.f, 0.f), 100000, Float3(-30.f, -90.f, 0.f)},
    };
    for (const SmoothingCase& c : cases) {
        const Float3 result = Scene3D::getSmoothedAngle(c.current, c.target, c.period);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(result[i], c.expected[i], 1e-4f) << "from " << c.current << " to " << c.target;
        }
    }
}

namespace {

// The direction a camera looks along, from its pitch and yaw in degrees.
Float3 forwardOf(float pitch, float yaw) {
    const float p = pitch * 0.017453292f;
    const float y = yaw * 0.017453292f;
    return Float3(-std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y));
}

Int2 project(const Camera& camera, const Float3& point, const Int2& window = Int2(800, 600), int virtualHeight = 600) {
    return Scene3D::projectToWindow(camera, 90.f, 4.f / 3.f, 10000.f, window, virtualHeight, point);
}

} // namespace

// A point straight ahead lands on the window centre and a point behind is
// out of view, whichever way the camera is turned.
TEST(Scene3DProjectionTest, PointsAheadAreCentredAndPointsBehindAreOutOfView) {
    Camera camera;
    const Float3 eye(10.f, 2.f, -4.f);
    camera.setPosition(eye);
    for (float yaw : {0.f, 90.f, 180.f, 270.f, -45.f}) {
        for (float pitch : {0.f, 30.f, -80.f}) {
            camera.setRotation(Float3(pitch, yaw, 0.f));
            const Float3 forward = forwardOf(pitch, yaw);
            const Int2 centre = project(camera, eye + forward * 50.f);
            EXPECT_NEAR(centre.x(), 400, 1) << "yaw " << yaw << " pitch " << pitch;
            EXPECT_NEAR(centre.y(), 300, 1) << "yaw " << yaw << " pitch " << pitch;
            EXPECT_EQ(project(camera, eye - forward * 50.f), Int2(-10000, -10000))
                << "yaw " << yaw << " pitch " << pitch;
        }
    }
}

TEST(Scene3DProjectionTest, EdgeOfTheViewAndTheCameraItself) {
    Camera camera;
    camera.setRotation(Float3(0.f, 90.f, 0.f));  // looking along -x
    // 45 degrees up at a vertical field of 90: the top edge of the window.
    EXPECT_NEAR(project(camera, Float3(-10.f, 10.f, 0.f)).y(), 0, 1);
    // The eye itself, and a point a hair ahead but far to the side, have no
    // window position.
    EXPECT_EQ(project(camera, Float3(0.f, 0.f, 0.f)), Int2(-10000, -10000));
    EXPECT_EQ(project(camera, Float3(-1e-4f, 0.f, -1e6f)), Int2(-10000, -10000));
}

// x in window pixels, y from the top of the 2D layer.
TEST(Scene3DProjectionTest, UsesTheWindowSizeAndTheVirtualHeight) {
    Camera camera;
    const Float3 ahead(0.f, 0.f, -20.f);
    EXPECT_EQ(project(camera, ahead, Int2(1024, 768), 768), Int2(512, 384));
    EXPECT_EQ(project(camera, ahead, Int2(800, 600), 480), Int2(400, 180));
}
