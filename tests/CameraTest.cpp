/*
 * Tests Camera's position, its pitch and yaw angles, and the view rotation that getMatrix writes
 * into 16 floats. The stored rotation cannot be read directly, so storedMatrixOf rebuilds it by
 * converting points one unit along each world axis from the camera position. The tests then
 * compare that result with getMatrix's output, which the test names call the quaternion matrix.
 * Random and million-step runs check that the two agree and stay orthonormal, and a death test
 * checks that setRotation with a nonzero z ends the process with a fatal report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "Camera.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// Only the upper-left 3x3 part is compared, with element column * 4 + row.
typedef float Matrix[16];

// The stored view rotation, read back column by column through the
// conversion of the world axes at the origin.
void storedMatrixOf(const Camera& camera, Matrix out) {
    // Converting position + axis subtracts the position again, so the image of each unit axis is
    // one column of the rotation alone.
    const Float3 axes[3] = {Float3(1.f, 0.f, 0.f), Float3(0.f, 1.f, 0.f), Float3(0.f, 0.f, 1.f)};
    for (unsigned column = 0; column < 3; column++) {
        const Float3 image = camera.convertPositionInCameraCoordinates(camera.getPosition() + axes[column]);
        for (unsigned row = 0; row < 3; row++) {
            out[column * 4 + row] = image[row];
        }
    }
}

// Compares only the 3x3 rotation part and ignores the fourth row and column.
void expectSameRotation(const Matrix a, const Matrix b, float tolerance) {
    for (unsigned column = 0; column < 3; column++) {
        for (unsigned row = 0; row < 3; row++) {
            EXPECT_NEAR(a[column * 4 + row], b[column * 4 + row], tolerance) << "column " << column << " row " << row;
        }
    }
}

// Largest distance of the 3x3 rotation part from an orthonormal matrix.
float orthonormalityError(const Matrix m) {
    // Takes the dot product of every pair of columns and keeps the largest distance from 1 on the
    // diagonal and from 0 off it. The result is 0 for an exact rotation.
    float worst = 0.f;
    for (unsigned i = 0; i < 3; i++) {
        for (unsigned j = 0; j < 3; j++) {
            float dot = 0.f;
            for (unsigned k = 0; k < 3; k++) {
                dot += m[i * 4 + k] * m[j * 4 + k];
            }
            worst = std::max(worst, std::fabs(dot - (i == j ? 1.f : 0.f)));
        }
    }
    return worst;
}

void expectNear(const Float3& actual, const Float3& expected) {
    for (unsigned i = 0; i < 3; i++) {
        // Each component must be within 1e-5 of the expected value; the message prints the whole
        // actual vector.
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i << " of " << actual;
    }
}

} // namespace

TEST(CameraTest, StartsAtTheOriginLookingAlongMinusZ) {
    const Camera camera;
    EXPECT_EQ(camera.getPosition(), Float3(0.f, 0.f, 0.f));
    EXPECT_EQ(camera.getRotation(), Float3(0.f, 0.f, 0.f));
    Matrix m;
    camera.getMatrix(m);
    const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (unsigned i = 0; i < 16; i++) {
        EXPECT_EQ(m[i], identity[i]) << i;
    }
}

// Angles are in degrees, with pitch about x and yaw about y, and the camera looks along -z in its
// own axes. For example, a yaw of 90 brings the world point (-1, 0, 0) to (0, 0, -1), straight
// ahead. In the first case the point minus the position is (0, 0, -3).
TEST(CameraTest, ConvertsWorldPointsIntoTheCameraAxes) {
    struct Case {
        const char* name;
        float pitch, yaw;
        Float3 position, point, expected;
    };
    const Case cases[] = {
        {"unturned", 0.f, 0.f, Float3(1.f, 2.f, 3.f), Float3(1.f, 2.f, 0.f), Float3(0.f, 0.f, -3.f)},
        {"yawed left looks along -x", 0.f, 90.f, Float3(0.f, 0.f, 0.f), Float3(-1.f, 0.f, 0.f), Float3(0.f, 0.f, -1.f)},
        {"yawed right looks along +x", 0.f, -90.f, Float3(0.f, 0.f, 0.f), Float3(1.f, 0.f, 0.f), Float3(0.f, 0.f, -1.f)},
        {"pitched up looks along +y", 90.f, 0.f, Float3(0.f, 0.f, 0.f), Float3(0.f, 1.f, 0.f), Float3(0.f, 0.f, -1.f)},
        // Yawed first, then pitched: up and to the left.
        {"yawed then pitched", 90.f, 90.f, Float3(5.f, 0.f, 0.f), Float3(5.f, 2.f, 0.f), Float3(0.f, 0.f, -2.f)},
        {"yawed then pitched, its right", 90.f, 90.f, Float3(5.f, 0.f, 0.f), Float3(5.f, 0.f, -1.f),
         Float3(1.f, 0.f, 0.f)},
        {"half turn", 0.f, 180.f, Float3(0.f, 1.f, 0.f), Float3(0.f, 1.f, 4.f), Float3(0.f, 0.f, -4.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.setRotation(Float3(c.pitch, c.yaw, 0.f));
        camera.setPosition(c.position);
        expectNear(camera.convertPositionInCameraCoordinates(c.point), c.expected);
    }
}

// rotateX and rotateY add to the stored angles, and the matrix comes from those angles. So both
// orders give the angles (30, 90, 0) and the same rotation.
TEST(CameraTest, PitchAndYawCommuteWhateverTheirOrder) {
    Camera yawFirst;
    yawFirst.rotateY(90.f);
    yawFirst.rotateX(30.f);
    Camera pitchFirst;
    pitchFirst.rotateX(30.f);
    pitchFirst.rotateY(90.f);
    EXPECT_EQ(yawFirst.getRotation(), Float3(30.f, 90.f, 0.f));
    EXPECT_EQ(pitchFirst.getRotation(), Float3(30.f, 90.f, 0.f));
    Matrix a, b;
    yawFirst.getMatrix(a);
    pitchFirst.getMatrix(b);
    expectSameRotation(a, b, 1e-6f);
}

TEST(CameraTest, QuaternionMatrixMatchesTheMatrixOfTheAngles) {
    // The fixed seed makes the 200 random turns in [-200, 200) degrees repeat on every run.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> turn(-200.f, 200.f);
    Camera camera;
    for (int i = 0; i < 200; i++) {
        if (generator() % 2 == 0) {
            camera.rotateX(turn(generator));
        } else {
            camera.rotateY(turn(generator));
        }
        Matrix fromQuaternion, stored;
        camera.getMatrix(fromQuaternion);
        storedMatrixOf(camera, stored);
        SCOPED_TRACE(i);
        expectSameRotation(fromQuaternion, stored, 1e-4f);
        // Stops at the first step that disagrees, instead of reporting every later step as well.
        ASSERT_FALSE(HasFailure());
    }
}

TEST(CameraTest, ViewStaysARotationAfterAMillionSmallTurns) {
    Camera camera;
    // Two million accumulated turns must not let rounding move either matrix further than 1e-5
    // from a rotation.
    for (int i = 0; i < 1000000; i++) {
        camera.rotateX(0.0137f);
        camera.rotateY(-0.0291f);
    }
    Matrix fromQuaternion, stored;
    camera.getMatrix(fromQuaternion);
    storedMatrixOf(camera, stored);
    EXPECT_LT(orthonormalityError(fromQuaternion), 1e-5f);
    EXPECT_LT(orthonormalityError(stored), 1e-5f);
}

TEST(CameraTest, SettingAnAngleForgetsTheRoundingOfTheSum) {
    Camera camera;
    for (int i = 0; i < 1000; i++) {
        camera.rotateX(0.1f);
        camera.rotateY(-0.3f);
    }
    // setAngleX and setAngleY replace the accumulated sums exactly, so the angles compare equal
    // with no tolerance, and the matrix matches a fresh camera given the same angles.
    camera.setAngleX(45.f);
    EXPECT_EQ(camera.getAngleX(), 45.f);
    camera.setAngleY(-10.f);
    EXPECT_EQ(camera.getAngleY(), -10.f);

    Camera fresh;
    fresh.setRotation(Float3(45.f, -10.f, 0.f));
    Matrix a, b;
    camera.getMatrix(a);
    fresh.getMatrix(b);
    expectSameRotation(a, b, 1e-4f);
}

TEST(CameraTest, SetRotationStartsFromNoTurn) {
    Camera camera;
    camera.rotateX(70.f);
    camera.rotateY(-15.f);
    // setRotation discards earlier turns; the result equals a fresh camera yawed by 20 and then
    // pitched by 10.
    camera.setRotation(Float3(10.f, 20.f, 0.f));
    EXPECT_EQ(camera.getRotation(), Float3(10.f, 20.f, 0.f));
    Matrix a, b;
    camera.getMatrix(a);
    Camera fresh;
    fresh.rotateY(20.f);
    fresh.rotateX(10.f);
    fresh.getMatrix(b);
    expectSameRotation(a, b, 1e-6f);
}

TEST(CameraTest, PositionMovesAndIsReplaced) {
    Camera camera;
    camera.setPosition(1.f, 2.f, 3.f);
    // move adds to the position while setPosition replaces it; these sums are exact in float, so
    // EXPECT_EQ holds.
    camera.move(Float3(0.5f, -2.f, 10.f));
    EXPECT_EQ(camera.getPosition(), Float3(1.5f, 0.f, 13.f));
    camera.setPosition(Float3(-1.f, -1.f, -1.f));
    EXPECT_EQ(camera.getPosition(), Float3(-1.f, -1.f, -1.f));
}

TEST(CameraTest, GetMatrixWithoutDestinationDoesNothing) {
    Camera camera;
    camera.rotateY(33.f);
    // A null destination is accepted and leaves the rotation unchanged.
    camera.getMatrix(nullptr);
    EXPECT_EQ(camera.getRotation(), Float3(0.f, 33.f, 0.f));
}

TEST(CameraDeathTest, SetRotationRejectsATurnAboutZ) {
    Camera camera;
    // The pattern expects a fatal report from the Camera source that names the failed condition
    // "rot.z() == 0.f", and the process must exit with code 1 for both a positive and a negative
    // z.
    const std::string report = testfiles::fatalReportPattern("vellux_src/Camera", "rot.z() == 0.f", nullptr);
    EXPECT_EXIT(camera.setRotation(Float3(10.f, 20.f, 1.f)), ExitedWithCode(1), testing::ContainsRegex(report));
    EXPECT_EXIT(camera.setRotation(Float3(0.f, 0.f, -0.5f)), ExitedWithCode(1), testing::ContainsRegex(report));
}
