/*
 * Tests of sprites drawn in the 3D world as a flat face, a cube and a cylinder. SetUp writes three
 * flat 16 x 16 PNGs, each in one colour. Each test creates its sprites through SpriteManager and
 * draws them through drawAhead, which clears the window, sets a fixed GL state and shifts the
 * drawing position to z = -100 only for the callback. The test then reads pixels back from the
 * window. A stopped test clock lets animation steps happen only when advanceMs is called. TearDown
 * releases every sprite still listed before the harness shuts down.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>

#include "BasicVector.h"
#include "GLManager.h"
#include "GlHarness.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "TestClock.h"
#include "Utils.h"

using glharness::Rgb;

namespace {

const Rgb RED{255, 0, 0};
const Rgb GREEN{0, 255, 0};
const Rgb BLUE{0, 0, 255};

} // namespace

// Sprites drawn in the 3D world, 100 units ahead of a camera at the origin
// that looks along -z: a 16-pixel sprite covers the middle of the window.
class Sprite3DTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(glharness::writeFlatPng("red.png", 16, 16, RED));
        ASSERT_TRUE(glharness::writeFlatPng("green.png", 16, 16, GREEN));
        ASSERT_TRUE(glharness::writeFlatPng("blue.png", 16, 16, BLUE));
    }

    void TearDown() override {
        // Each removeSprite call shrinks the list, so this loop ends once every sprite the test
        // made is released, including sprites never kept in a local.
        while (!SpriteManager::sprites.empty()) {
            SpriteManager::removeSprite(SpriteManager::sprites.back());
        }
        GlTest::TearDown();
    }

    void drawAhead(const std::function<void()>& draw) {
        Scene3D* const scene = GLManager::getScene3D();
        GLManager::clearBackground(colorBlack);
        scene->setFogDisable();
        scene->updateCamera();
        // Culling and lighting are turned off so the texel colour reaches the pixel unchanged,
        // whichever way the faces turn.
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);  // pixel y runs down: the faces turn their back to us
        // The current colour is set to white so that a colour left over from earlier drawing does
        // not tint the texture.
        glColor4ub(255, 255, 255, 255);
        // The push and pop pair keeps the shift to z = -100 inside the callback, so the camera
        // setup above is left as it was.
        scene->pushPosition();
        scene->setPosition(Float3(0.f, 0.f, -100.f));
        draw();
        scene->popPosition();
    }

    Sprite* centredSprite(const char* name) {
        // Alignment 2 puts the hot spot at the frame centre (SpriteTest shows an 8 x 4 frame
        // giving (4, 2)), so position (0, 0) centres the sprite on the drawing origin.
        Sprite* const sprite = SpriteManager::createSprite(name, 2, false);
        sprite->position = Int2(0, 0);
        return sprite;
    }
};

TEST_F(Sprite3DTest, FaceShowsTheCurrentFrameAndStepsTheAnimation) {
    Sprite* const sprite = SpriteManager::createAnimatedSprite({"red.png", "green.png"}, 2, false);
    sprite->position = Int2(0, 0);
    const testclock::StoppedClock clock;
    // Taking timeLastImage from the stopped clock means the first draw sees no time elapsed and
    // stays on frame 0.
    sprite->timeLastImage = Utils::getTime();
    drawAhead([&] { sprite->drawAsFaceIn3DWorld(); });
    expectPixelNear(400, 300, RED);
    EXPECT_EQ(sprite->currentImage, 0u);

    // 1000 ms is well past one frame period, so the next draw steps currentImage to 1; the draw
    // after it checks that the green frame is the one shown.
    clock.advanceMs(1000);
    drawAhead([&] { sprite->drawAsFaceIn3DWorld(); });
    EXPECT_EQ(sprite->currentImage, 1u);
    drawAhead([&] { sprite->drawAsFaceIn3DWorld(); });
    expectPixelNear(400, 300, GREEN);
    // The corner stays black because the face covers only the middle of the window.
    expectPixelNear(10, 10, Rgb{0, 0, 0});
    saveScreenshot("Sprite3DTest_Face");
}

TEST_F(Sprite3DTest, CubeShowsThisSpritesFrameInFront) {
    Sprite* const front = centredSprite("red.png");
    Sprite* const top = centredSprite("green.png");
    Sprite* const bottom = centredSprite("blue.png");
    drawAhead([&] { front->drawAsCubeIn3DWorld(top, bottom, 4); });
    expectPixelNear(400, 300, RED);
}

TEST_F(Sprite3DTest, CylinderTakesItsSizeFromTheFirstFrameAndDoesNotAnimate) {
    Sprite* const sprite = SpriteManager::createAnimatedSprite({"blue.png", "green.png"}, 2, false);
    sprite->position = Int2(0, 0);
    // timeLastImage is a second in the past, so a face draw would step the animation, yet the
    // cylinder must leave currentImage at 0.
    sprite->timeLastImage = Utils::getTime() - 1000;
    drawAhead([&] { sprite->drawAsCylinderIn3DWorld(16); });
    EXPECT_EQ(sprite->currentImage, 0u);
    expectPixelNear(400, 300, BLUE, 40);
    // Radius 16 / 4 = 4 drawn doubled, length 16: nothing at twice that distance.
    expectPixelNear(400 + 60, 300, Rgb{0, 0, 0});
    expectPixelNear(400, 300 + 60, Rgb{0, 0, 0});
}
