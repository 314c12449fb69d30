#include <gtest/gtest.h>

#include <GL/glu.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "Image.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "Utils.h"
#include "Water.h"

using glharness::Rgb;
using testing::ExitedWithCode;

namespace {

const Rgb WATER_COLOUR = {30, 140, 220};
const Rgb SUB_COLOUR = {220, 60, 40};
const Rgb OTHER_COLOUR = {40, 200, 60};
const Rgb BLACK = {0, 0, 0};
// The tint (0, 104, 255) at alpha 128 over black.
const Rgb TINT_OVER_BLACK = {0, 52, 128};

void writePlainPicture(const std::string& path, const Rgb& colour) {
    ASSERT_TRUE(glharness::writeFlatPng(path, 8, 8, colour));
}

} // namespace

TEST(WaterMathTest, PhaseIsATriangleWaveOfFourSeconds) {
    struct Case {
        int time;
        float phase;
    };
    const Case cases[] = {
        {0, -1.f},    {500, -0.5f},  {1000, 0.f},    {2000, 1.f},     {2500, 0.5f},      {3000, 0.f},
        {3999, -0.999f}, {4000, -1.f}, {6000, 1.f}, {400000, -1.f}, {-1000, 0.f}, {-2000, 1.f}, {-3999, -0.999f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Water::phaseAtTime(c.time), c.phase, 1e-5) << "at " << c.time << " ms";
    }
    // A clock that wrapped to negative values keeps the phase in range.
    for (const int time : {INT_MIN, INT_MIN + 1, -1, INT_MAX}) {
        const float phase = Water::phaseAtTime(time);
        EXPECT_TRUE(-1.f <= phase && phase <= 1.f) << phase << " at " << time << " ms";
    }
}

TEST(WaterMathTest, FollowedPointSnapsTowardZeroInStepsOfFifty) {
    const float cases[][2] = {{-49.f, 0.f},  {49.f, 0.f},    {51.f, 50.f},     {-51.f, -50.f},
                              {50.f, 50.f},  {-100.f, -100.f}, {149.9f, 100.f}, {123456.f, 123450.f}};
    for (const auto& c : cases) {
        EXPECT_EQ(Water::snapToStep(c[0]), c[1]) << c[0];
    }
}

// A checkerboard of bumps inside the square, flat on its border.
TEST(WaterMathTest, CornerHeightsAreFlatOnTheBorderAndAlternateInside) {
    struct Case {
        int a;
        int b;
        float height;
    };
    const Case cases[] = {
        {0, 0, 2.f},   {2, -2, 2.f},  {1, 1, -2.f}, {-1, 3, -2.f}, {0, 1, 0.f},  {-1, 2, 0.f},
        {-3, 0, 0.f},  {4, 2, 0.f},   {2, -3, 0.f}, {1, 4, 0.f},   {-3, -3, 0.f}, {4, 4, 0.f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Water::cornerHeight(c.a, c.b, 2.f), c.height) << "corner (" << c.a << ", " << c.b << ")";
    }
}

class WaterTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        writePlainPicture("water.png", WATER_COLOUR);
        writePlainPicture("sub.png", SUB_COLOUR);
        writePlainPicture("other.png", OTHER_COLOUR);
        config().strings["water_texture"] = "water.png";
        config().strings["water_sub_texture"] = "sub.png";
        scene()->zFar = 2000.f;
    }

    static XMLSimple& config() { return deviceManager->getConfig(); }
    static Scene3D* scene() { return GLManager::getScene3D(); }

    // Follows a point until the phase is well away from 0, so that wave
    // bumps are tall enough to measure.
    static void followAtStrongPhase(Water& water, const Float3& point) {
        water.setPositionFollow(point);
        while (std::fabs(water.getPosition().y()) < 0.5f) {
            Utils::sleepMs(20);
            water.setPositionFollow(point);
        }
    }

    // Draws the water seen from the camera at that place looking straight
    // down (or up), unlit and untinted.
    void drawFrom(const Water& water, const Float3& camera, bool lookingDown) {
        GLManager::clearBackground(colorBlack);
        GLManager::setColor(colorWhite);
        scene()->setFogDisable();
        scene()->setLighting(false);
        scene()->camera.setPosition(camera);
        scene()->camera.setRotation(Float3(lookingDown ? -90.f : 90.f, 0.f, 0.f));
        scene()->updateCamera();
        water.draw();
    }

    // The height of the water surface straight below (x, z), from the depth
    // of the window's centre pixel.
    float surfaceHeightBelow(const Water& water, float x, float z) {
        drawFrom(water, Float3(x, 100.f, z), true);
        const int column = WINDOW_WIDTH / 2;
        const int row = WINDOW_HEIGHT / 2;
        const float depth = centreDepth();
        EXPECT_LT(depth, 1.f) << "nothing drawn below (" << x << ", " << z << ")";
        GLdouble modelView[16];
        GLdouble projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble world[3];
        gluUnProject(column + 0.5, row + 0.5, depth, modelView, projection, viewport, &world[0], &world[1],
                     &world[2]);
        return static_cast<float>(world[1]);
    }

    // The depth of the window's centre pixel: 1 where nothing was drawn.
    static float centreDepth() {
        float depth = 1.f;
        glReadPixels(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
};

// Before it follows a point or learns the view distance, the water is a flat
// plane 30 units wide around the origin, at height -1.
TEST_F(WaterTest, UnplacedWaterIsASmallPlaneAtMinusOneAndShowsTheSettingsSprites) {
    const Water water(10.f);
    EXPECT_NEAR(surfaceHeightBelow(water, 0.f, 0.f), -1.f, 0.05f);
    EXPECT_NEAR(surfaceHeightBelow(water, 14.f, -14.f), -1.f, 0.05f);
    drawFrom(water, Float3(16.f, 100.f, 0.f), true);
    EXPECT_EQ(centreDepth(), 1.f) << "beyond the plane's edge";
    EXPECT_EQ(water.getWaterSprite()->images[0]->getName(), "water.png");
    EXPECT_EQ(water.getSubSprite()->images[0]->getName(), "sub.png");
}

TEST_F(WaterTest, ViewDistanceSetsThePlaneEdgeAndTheTextureRepeat) {
    Water water(10.f);
    struct Case {
        float min;
        float max;
        float edge;
        float step;
    };
    const Case cases[] = {{0.f, 500.f, 1000.f, 20.f}, {10.f, 500.f, 1000.f, 19.f}, {0.f, 20.f, 40.f, 0.f}};
    for (const Case& c : cases) {
        water.setMinAndMaxViewDistance(c.min, c.max);
        EXPECT_EQ(water.getMaxView(), c.edge);
        EXPECT_EQ(water.getStep(), c.step) << "min " << c.min << " max " << c.max;
    }
}

// Without the wave and layer settings the flat plane is drawn at the phase
// height, textured, seen from above and from below.
TEST_F(WaterTest, FlatSurfaceShowsItsTextureAtThePhaseHeight) {
    Water water(10.f);
    water.setMinAndMaxViewDistance(0.f, 500.f);
    followAtStrongPhase(water, Float3(60.f, 0.f, -70.f));
    EXPECT_EQ(water.getPosition().x(), 50.f);
    EXPECT_EQ(water.getPosition().z(), -50.f);
    const float phase = water.getPosition().y();

    for (const bool lookingDown : {true, false}) {
        drawFrom(water, Float3(60.f, lookingDown ? 30.f : -30.f, -70.f), lookingDown);
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, WATER_COLOUR))
            << (lookingDown ? "from above" : "from below");
    }
    saveScreenshot("WaterTest_Flat");
    EXPECT_NEAR(surfaceHeightBelow(water, 60.f, -70.f), phase, 0.05f);
    EXPECT_NEAR(surfaceHeightBelow(water, 400.f, 300.f), phase, 0.05f);
}

// Waves: the level is deep x phase - 5; bumps of amplitude x sin(phase x
// pi / 4) at the inner corners of the 50-unit tiles; the border of the
// 350-unit square and the planes around it stay at the level.
TEST_F(WaterTest, WavesRiseAndSinkOnTheTileCornersAroundTheLevel) {
    config().bools["enable_water_waves"] = true;
    config().doubles["water_deep_amplitude"] = 10.0;
    config().doubles["water_waves_amplitude"] = 8.0;
    Water water(10.f);
    water.setMinAndMaxViewDistance(0.f, 500.f);
    followAtStrongPhase(water, Float3(60.f, 0.f, -70.f));
    const float phase = water.getPosition().y();
    const float level = 10.f * phase - 5.f;
    const float bump = 8.f * static_cast<float>(std::sin(phase * 0.7853982));

    struct Case {
        const char* where;
        float x;
        float z;
        float height;
    };
    // The followed point snapped to (50, -50); tile corners at 50 - 25 + 50a.
    const Case cases[] = {
        {"corner (0, 0)", 25.f, -75.f, level + bump},        {"corner (2, -2)", 125.f, -175.f, level + bump},
        {"corner (1, 1)", 75.f, -25.f, level - bump},        {"corner (0, 1)", 25.f, -25.f, level},
        {"border corner (-3, 0)", -125.f, -75.f, level},     {"border corner (0, 4)", 25.f, 125.f, level},
        {"middle of the border plane", 50.f, 290.f, level}, {"corner border plane", 390.f, -390.f, level},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(surfaceHeightBelow(water, c.x, c.z), c.height, 0.1f) << c.where << ", phase " << phase;
    }
    drawFrom(water, Float3(50.f, 80.f, -50.f), true);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, WATER_COLOUR);
}

// The layers lie 60, 40 and 20 units below the level, in the sub texture.
TEST_F(WaterTest, LayersUseTheSubTextureBelowTheLevel) {
    config().doubles["water_deep_amplitude"] = 10.0;
    struct Case {
        bool layers;
        float cameraBelowLevel;
        bool lookingDown;
        Rgb expected;
    };
    const Case cases[] = {
        {true, 70.f, false, SUB_COLOUR},  {true, 50.f, true, SUB_COLOUR},   {true, 50.f, false, SUB_COLOUR},
        {true, 10.f, true, SUB_COLOUR},   {false, 70.f, false, WATER_COLOUR}, {false, 50.f, true, BLACK},
    };
    for (const Case& c : cases) {
        config().bools["enable_multi_layered_water"] = c.layers;
        Water water(10.f);
        water.setMinAndMaxViewDistance(0.f, 500.f);
        water.setPositionFollow(Float3(0.f, 0.f, 0.f));
        const float level = 10.f * water.getPosition().y() - 5.f;
        drawFrom(water, Float3(0.f, level - c.cameraBelowLevel, 0.f), c.lookingDown);
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, c.expected))
            << (c.layers ? "layers, " : "no layers, ") << c.cameraBelowLevel << " below the level, looking "
            << (c.lookingDown ? "down" : "up");
    }
    config().bools["enable_multi_layered_water"] = true;
    Water water(10.f);
    water.setMinAndMaxViewDistance(0.f, 500.f);
    water.setPositionFollow(Float3(0.f, 0.f, 0.f));
    EXPECT_NEAR(surfaceHeightBelow(water, 10.f, 10.f), water.getPosition().y(), 0.05f)
        << "the surface stays on top of the layers";
}

// The tint compares the phase with the camera, whatever the drawn level.
TEST_F(WaterTest, UnderwaterTintCoversTheScreenWhenTheCameraIsBelowThePhase) {
    struct Case {
        double deep;
        float cameraAbovePhase;
        bool tinted;
    };
    const Case cases[] = {{0.0, -0.25f, true}, {0.0, 0.25f, false}, {100.0, -0.25f, true}, {100.0, 0.25f, false}};
    for (const Case& c : cases) {
        config().doubles["water_deep_amplitude"] = c.deep;
        Water water(10.f);
        water.setPositionFollow(Float3(0.f, 0.f, 0.f));
        GLManager::clearBackground(colorBlack);
        GLManager::getScene2D()->set2DMode();
        GLManager::setColor(GLManager::Color(10, 20, 30, 255));
        const GLManager::Color before = GLManager::getColor();
        water.draw2D(Float3(0.f, water.getPosition().y() + c.cameraAbovePhase, 0.f));
        const Rgb expected = c.tinted ? TINT_OVER_BLACK : BLACK;
        for (const int x : {0, WINDOW_WIDTH / 2, WINDOW_WIDTH - 1}) {
            for (const int y : {0, WINDOW_HEIGHT - 1}) {
                EXPECT_TRUE(pixelNear(x, y, expected)) << "deep " << c.deep << ", camera " << c.cameraAbovePhase;
            }
        }
        const GLManager::Color after = GLManager::getColor();
        for (int channel = 0; channel < 4; channel++) {
            EXPECT_NEAR(after[channel], before[channel], 1) << "the colour is restored";
        }
    }
}

TEST_F(WaterTest, ChangedTextureSettingReplacesTheSpriteInTheNextFrame) {
    Water water(10.f);
    const Sprite* const first = water.getWaterSprite();
    const Sprite* const sub = water.getSubSprite();
    water.manage();
    EXPECT_EQ(water.getWaterSprite(), first) << "same name, same sprite";

    config().strings["water_texture"] = "other.png";
    water.manage();
    EXPECT_EQ(water.getWaterSprite()->images[0]->getName(), "other.png");
    EXPECT_EQ(water.getSubSprite(), sub);
    EXPECT_EQ(SpriteManager::getImagesBank().count("water.png"), 0u) << "the old picture is released";
    EXPECT_EQ(SpriteManager::getSprites().size(), 2u);

    water.setMinAndMaxViewDistance(0.f, 500.f);
    water.setPositionFollow(Float3(0.f, 0.f, 0.f));
    drawFrom(water, Float3(0.f, 30.f, 0.f), true);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, OTHER_COLOUR);
}

TEST_F(WaterTest, DeletingTheWaterRemovesBothSprites) {
    delete new Water(10.f);
    EXPECT_TRUE(SpriteManager::getSprites().empty());
    EXPECT_TRUE(SpriteManager::getImagesBank().empty());
}

// Absent texture settings leave the water without sprites: the flat plane is
// drawn untextured, in the drawing colour, at the phase height, and setting a
// picture later textures it in the next frame.
TEST_F(WaterTest, AbsentTextureSettingsDrawUntexturedWater) {
    config().strings.erase("water_texture");
    config().strings.erase("water_sub_texture");
    Water water(10.f);
    EXPECT_EQ(water.getWaterSprite(), nullptr);
    EXPECT_EQ(water.getSubSprite(), nullptr);
    EXPECT_TRUE(SpriteManager::getSprites().empty());

    water.setMinAndMaxViewDistance(0.f, 500.f);
    followAtStrongPhase(water, Float3(0.f, 0.f, 0.f));
    const float phase = water.getPosition().y();
    drawFrom(water, Float3(0.f, 30.f, 0.f), true);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{255, 255, 255});
    EXPECT_NEAR(surfaceHeightBelow(water, 0.f, 0.f), phase, 0.05f);

    config().strings["water_texture"] = "water.png";
    water.manage();
    drawFrom(water, Float3(0.f, 30.f, 0.f), true);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, WATER_COLOUR);
}

// A texture setting that names a file that is not there stops the program
// through the image loader.
TEST_F(WaterTest, MissingTexturePictureIsFatal) {
    config().strings["water_sub_texture"] = "nowhere.png";
    EXPECT_EXIT(Water water(10.f), ExitedWithCode(1), testing::ContainsRegex("loadImage: can.t open 'nowhere.png'"));
}
