/*
 * Checks Scene3D's camera, placement, lighting and projection against what fixed-function GL and
 * GLU compute themselves. Matrices are read back as 16 column-major floats and compared element by
 * element, and a small helper pushes points through a matrix to check where they land.
 * updateCamera is the step that loads the projection, the view matrix, the render modes and the
 * lights, so most tests set camera fields first and call it before reading state. Fatal checks run
 * in a child process under EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "TestFiles.h"

namespace {

struct Matrix {
    float m[16];
};

// Reads the current matrix of the given kind, in GL's column-major order.
Matrix glMatrix(GLenum which) {
    Matrix result;
    glGetFloatv(which, result.m);
    return result;
}

// The matrix GL builds itself for a perspective.
Matrix referencePerspective(double fov, double aspect, double zNear, double zFar) {
    // The projection is pushed and popped so the scene's own matrix survives, and the mode is put
    // back to modelview afterwards.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(fov, aspect, zNear, zFar);
    const Matrix result = glMatrix(GL_PROJECTION_MATRIX);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return result;
}

void expectMatrixNear(const float* actual, const float* expected, float tolerance) {
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
}

// Column-major: the translation sits in elements 12–14, and w is dropped because these matrices
// are affine.
Float3 transform(const float* m, const Float3& p) {
    return Float3(m[0] * p.x() + m[4] * p.y() + m[8] * p.z() + m[12],
                  m[1] * p.x() + m[5] * p.y() + m[9] * p.z() + m[13],
                  m[2] * p.x() + m[6] * p.y() + m[10] * p.z() + m[14]);
}

void expectFloat3Near(const Float3& actual, const Float3& expected, float tolerance) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i << " of " << actual;
    }
}

// The direction a camera looks along, from its pitch and yaw in degrees.
Float3 forwardOf(float pitch, float yaw) {
    // Degrees to radians. Pitch 0, yaw 0 gives (0, 0, -1); yaw 90 gives (-1, 0, 0).
    const float p = pitch * 0.017453292f;
    const float y = yaw * 0.017453292f;
    return Float3(-std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y));
}

} // namespace

class Scene3DTest : public GlTest {
protected:
    Scene3D* scene() const { return GLManager::getScene3D(); }
};

TEST_F(Scene3DTest, FirstCameraUpdateGivesTheDefaultPerspectiveAndIdentityView) {
    scene()->updateCamera();

    // The unchanged scene uses a 110-degree field of view, a 4:3 aspect and depth from 0.1 to
    // 10000.
    const Matrix expected = referencePerspective(110., 4. / 3., 0.1, 10000.);
    expectMatrixNear(glMatrix(GL_PROJECTION_MATRIX).m, expected.m, 1e-6f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An unmoved, unturned camera has the identity as its view, and the modelview starts from it.
    expectMatrixNear(scene()->getViewMatrix(), identity, 0.f);
    expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX).m, identity, 0.f);

    float built[16];
    // The scene's own builder agrees with GLU to float precision.
    Scene3D::buildPerspectiveMatrix(110.f, 4.f / 3.f, 0.1f, 10000.f, built);
    expectMatrixNear(built, expected.m, 1e-5f);
}

TEST_F(Scene3DTest, ModesAfterTheCameraUpdate) {
    for (bool lighting : {false, true}) {
        scene()->setLighting(lighting);
        // Depth test and culling are turned off first, to show that updateCamera turns them back
        // on.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        scene()->updateCamera();
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), lighting ? GL_TRUE : GL_FALSE);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint value = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &value);
        EXPECT_EQ(value, GL_LEQUAL);
        glGetIntegerv(GL_CULL_FACE_MODE, &value);
        EXPECT_EQ(value, GL_BACK);
    }
}

TEST_F(Scene3DTest, PositionIsPlacedUnderTheCameraView) {
    scene()->camera.setPosition(Float3(0.f, 0.f, 10.f));
    scene()->updateCamera();
    scene()->pushPosition();
    scene()->setPosition(Float3(0.f, 0.f, 0.f));
    // With the camera at z 10, the view shifts everything by -10 on z, held in element 14.
    const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX).m, translated, 1e-6f);

    // setPosition starts again from the view, and movePosition adds to it: (3, 0, 0) + (0, 2, 0)
    // gives (3, 2, -10).
    scene()->setPosition(Float3(3.f, 0.f, 0.f));
    scene()->movePosition(Float3(0.f, 2.f, 0.f));
    expectFloat3Near(transform(glMatrix(GL_MODELVIEW_MATRIX).m, Float3(0.f, 0.f, 0.f)), Float3(3.f, 2.f, -10.f),
                     1e-5f);
    scene()->popPosition();
    // popPosition restores the view matrix exactly.
    expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX).m, scene()->getViewMatrix(), 0.f);
}

// For turned and moved cameras the saved view matrix brings the camera to
// the origin and what it looks at onto -z, as the camera's own matrix says.
TEST_F(Scene3DTest, ViewMatrixMatchesTheCamera) {
    struct Case {
        Float3 position;
        float pitch;
        float yaw;
    };
    const Case cases[] = {
        {Float3(1.f, 2.f, 3.f), 0.f, 90.f},
        {Float3(-50.f, 10.f, 7.f), 20.f, 30.f},
        {Float3(0.f, -5.f, 100.f), -45.f, -135.f},
    };
    for (const Case& c : cases) {
        scene()->camera.setPosition(c.position);
        scene()->camera.setRotation(Float3(c.pitch, c.yaw, 0.f));
        scene()->updateCamera();
        const float* view = scene()->getViewMatrix();

        // The camera maps to the origin, and a point ten units ahead maps to (0, 0, -10).
        expectFloat3Near(transform(view, c.position), Float3(0.f, 0.f, 0.f), 1e-3f);
        expectFloat3Near(transform(view, c.position + forwardOf(c.pitch, c.yaw) * 10.f), Float3(0.f, 0.f, -10.f),
                         1e-3f);
        float built[16];
        Scene3D::buildViewMatrix(scene()->camera, built);
        expectMatrixNear(view, built, 1e-4f);
    }
}

TEST_F(Scene3DTest, LookAtPlacesTheCameraAtTheDistanceFacingTheTarget) {
    const Float3 target(5.f, 1.f, -2.f);
    struct Case {
        float pitch;
        float yaw;
        Float3 expectedPosition;
    };
    // The camera is placed at target - forward * distance. With pitch 30, forward is (0, 0.5,
    // -0.866), so the camera sits at (5, 1 - 5, -2 + 8.66).
    const Case cases[] = {
        {0.f, 0.f, Float3(5.f, 1.f, 8.f)},     // yaw 0: on the +z side
        {0.f, 90.f, Float3(15.f, 1.f, -2.f)},  // a quarter turn: on the +x side
        {30.f, 0.f, Float3(5.f, 1.f - 5.f, -2.f + 8.660254f)},  // pitched up: lower
    };
    for (const Case& c : cases) {
        scene()->camera.setRotation(Float3(c.pitch, c.yaw, 0.f));
        scene()->updateCameraLookAtMode(target, 10.f);
        expectFloat3Near(scene()->camera.getPosition(), c.expectedPosition, 1e-4f);
        expectFloat3Near(transform(scene()->getViewMatrix(), target), Float3(0.f, 0.f, -10.f), 1e-3f);
    }
}

TEST_F(Scene3DTest, OrderOfTurnsOfThePositionIsXThenYThenZ) {
    scene()->updateCamera();
    scene()->pushPosition();
    scene()->setPosition(Float3(0.f, 0.f, 0.f));
    // Turns of 90 degrees about x and then about y.
    scene()->rotatePosition(90.f, 90.f, 0.f);
    // The last turn given acts first on a point: x goes to -z about y, then to +y about x.
    expectFloat3Near(transform(glMatrix(GL_MODELVIEW_MATRIX).m, Float3(1.f, 0.f, 0.f)), Float3(0.f, 1.f, 0.f),
                     1e-6f);
    scene()->setPosition(Float3(0.f, 0.f, 0.f));
    // setPosition starts the modelview over from the view, so only the scale is applied here.
    scene()->scalePosition(2.f, 3.f, 4.f);
    expectFloat3Near(transform(glMatrix(GL_MODELVIEW_MATRIX).m, Float3(1.f, 1.f, 1.f)), Float3(2.f, 3.f, 4.f),
                     1e-6f);
    scene()->popPosition();
}

TEST_F(Scene3DTest, MouseTurnsTheCameraOneDegreePerPixel) {
    Camera& camera = scene()->camera;
    // A motion without the turning flag only records the pointer.
    scene()->injectMouseMotionForCameraAngle(Int2(100, 100), false);
    EXPECT_EQ(camera.getRotation(), Float3(0.f, 0.f, 0.f));

    // The turn comes from the difference to the recorded point: dy of -10 adds 10 to the x angle,
    // and dx of 5 takes 5 from the y angle.
    scene()->injectMouseMotionForCameraAngle(Int2(105, 90), true);  // up 10, right 5
    EXPECT_FLOAT_EQ(camera.getAngleX(), 10.f);
    EXPECT_FLOAT_EQ(camera.getAngleY(), -5.f);

    scene()->injectMouseMotionForCameraAngle(Int2(300, 300), false);  // remembered, not turned
    // Measured from (300, 300), not from the earlier point: dx of -10 takes the y angle from -5 to
    // 5.
    scene()->injectMouseMotionForCameraAngle(Int2(290, 300), true);
    EXPECT_FLOAT_EQ(camera.getAngleX(), 10.f);
    EXPECT_FLOAT_EQ(camera.getAngleY(), 5.f);
}

TEST_F(Scene3DTest, LightAttenuationFollowsTheRange) {
    struct Case {
        float range;
        float linear;
        float quadratic;
    };
    // A range of zero or less gives no falloff; otherwise linear is 1 / range, so 100 gives 0.01
    // and 4 gives 0.25, while quadratic stays 0.00005.
    const Case cases[] = {{-1.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {100.f, 0.01f, 0.00005f}, {4.f, 0.25f, 0.00005f}};
    for (const Case& c : cases) {
        scene()->configureLight(3, true, Float3(1.f, 2.f, 3.f), c.range);
        scene()->updateCamera();
        GLfloat value = -1.f;
        glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, &value);
        EXPECT_EQ(value, 1.f) << "range " << c.range;
        glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &value);
        EXPECT_FLOAT_EQ(value, c.linear) << "range " << c.range;
        glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, &value);
        EXPECT_FLOAT_EQ(value, c.quadratic) << "range " << c.range;
    }
    GLfloat diffuse[4];
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
    for (int i = 0; i < 4; i++) {
        // The diffuse colour is the harness's openglColorDiffuse for every range.
        EXPECT_FLOAT_EQ(diffuse[i], openglColorDiffuse[i]);
    }
}

TEST_F(Scene3DTest, LightsAreSwitchedAndPlacedInWorldCoordinates) {
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    scene()->camera.setPosition(Float3(0.f, 0.f, 10.f));
    scene()->configureLight(0, true, Float3(0.f, 5.f, 0.f), -1.f);
    // configureLight switches the light at once; its position is applied later, by updateCamera.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    scene()->updateCamera();
    GLfloat position[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);  // GL keeps it in eye coordinates
    // The world point (0, 5, 0) seen from a camera at z 10 is stored as (0, 5, -10).
    EXPECT_FLOAT_EQ(position[0], 0.f);
    EXPECT_FLOAT_EQ(position[1], 5.f);
    EXPECT_FLOAT_EQ(position[2], -10.f);
    EXPECT_FLOAT_EQ(position[3], 1.f);

    scene()->configureLight(0, false, Float3(0.f, 5.f, 0.f), -1.f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(Scene3DTest, LightSlotOutsideTheEightIsFatal) {
    // Slots run from 0 to 7, so 8 and -1 both fail the check and end the process.
    EXPECT_EXIT(scene()->configureLight(8, true, Float3(0.f, 0.f, 0.f), 1.f), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/Scene3D", "index >= 0 && index < LIGHT_COUNT", nullptr)));
    EXPECT_EXIT(scene()->configureLight(-1, true, Float3(0.f, 0.f, 0.f), 1.f), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/Scene3D", "index >= 0 && index < LIGHT_COUNT", nullptr)));
}

// Off the axis the result is what GL's own matrices give, y counted from the top.
TEST_F(Scene3DTest, WindowPositionMatchesGlProjection) {
    scene()->camera.setPosition(Float3(3.f, 4.f, 5.f));
    scene()->camera.setRotation(Float3(10.f, 35.f, 0.f));
    scene()->zFar = 2000.f;
    scene()->updateCamera();
    double model[16];
    double projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Float3 points[] = {Float3(-20.f, 10.f, -30.f), Float3(-40.f, -3.f, -60.f), Float3(0.f, 4.f, -80.f)};
    for (const Float3& p : points) {
        double wx;
        double wy;
        double wz;
        // gluProject counts y from the bottom, so its result is flipped against WINDOW_HEIGHT; one
        // pixel of slack covers the truncation.
        ASSERT_EQ(gluProject(p.x(), p.y(), p.z(), model, projection, viewport, &wx, &wy, &wz), GL_TRUE);
        const Int2 result = scene()->get2DPosFrom3D(p);
        EXPECT_NEAR(result.x(), static_cast<int>(wx), 1) << p;
        EXPECT_NEAR(result.y(), WINDOW_HEIGHT - static_cast<int>(wy), 1) << p;
    }
}

// The script asks for positions in its 2D pass: the 2D state stays intact.
TEST_F(Scene3DTest, WindowPositionLeavesThe2DPassAlone) {
    GLManager::getScene2D()->set2DMode();
    const Matrix projection = glMatrix(GL_PROJECTION_MATRIX);
    const Matrix model = glMatrix(GL_MODELVIEW_MATRIX);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    GLint cullMode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);

    scene()->camera.setPosition(Float3(0.f, 0.f, 10.f));
    // The origin, straight ahead of a camera at z 10, lands in the window's centre.
    EXPECT_EQ(scene()->get2DPosFrom3D(Float3(0.f, 0.f, 0.f)), Int2(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2));

    expectMatrixNear(glMatrix(GL_PROJECTION_MATRIX).m, projection.m, 0.f);
    expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX).m, model.m, 0.f);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depth);
    GLint cullModeAfter = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullModeAfter);
    EXPECT_EQ(cullModeAfter, cullMode);

    // A 2D rectangle drawn afterwards still shows.
    GLManager::clearBackground(colorBlack);
    glColor4ub(0, 255, 0, 255);
    GLManager::getScene2D()->drawRectangle(Int2(10, 10), Int2(50, 50), true);
    expectPixelNear(30, 30, glharness::Rgb{0, 255, 0});
}

TEST_F(Scene3DTest, HorizontalFieldOfViewFollowsThe2DLayerShape) {
    scene()->setFOV(90.f);
    EXPECT_EQ(scene()->getFOV(), 90.f);
    // Vertical times the 4:3 shape of the 2D layer: 90 × 4 / 3 = 120.
    EXPECT_FLOAT_EQ(scene()->getHorizontalFOV(), 120.f);
}
