/*
 * Checks Scene2D's 2D drawing by rendering into the test window and reading the pixels back. The
 * fixture puts the scene in 2D mode, clears to black and sets white, so each shape lands on a
 * known background. Checks sample the middle of regions rather than their edges, except where
 * smoothing is the point and a wide tolerance is given. A 2x2 texture of four distinct colours
 * shows how texture corners map to screen corners, including flips and turns. Virtual size, window
 * size and their ratios are read straight from the scene's public fields.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "Boxes.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "Scene2D.h"

using glharness::Rgb;

namespace {

// Colours as read back from single pixels.
const Rgb RED{255, 0, 0};
const Rgb GREEN{0, 255, 0};
const Rgb BLUE{0, 0, 255};
const Rgb YELLOW{255, 255, 0};
const Rgb BLACK{0, 0, 0};
const Rgb WHITE{255, 255, 255};

// Byte colours handed to Scene2D's two-colour drawing calls.
const Scene2D::Color RED_BYTES(255, 0, 0, 255);
const Scene2D::Color BLUE_BYTES(0, 0, 255, 255);

} // namespace

class Scene2DTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        scene = GLManager::getScene2D();
        scene->set2DMode();
        GLManager::clearBackground(colorBlack);
        // White, so untextured shapes show as white unless a test sets another colour.
        glColor3f(1.0f, 1.0f, 1.0f);
    }

    // A 2x2 texture: red and green on the first row, blue and yellow below,
    // sampled without blending between texels.
    int fourColourTexture() {
        // RGB triples row by row: red, green on the first row, then blue, yellow.
        unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
        const int texture = GLManager::loadTexture(2, 2, pixels, false);
        // Nearest filtering keeps each quarter one flat colour, so single-pixel samples match
        // exactly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    // The four quarters of the square of side 100 at (x, y) show these colours,
    // in reading order.
    void expectQuarters(int x, int y, const Rgb& topLeft, const Rgb& topRight, const Rgb& bottomLeft,
                        const Rgb& bottomRight) {
        // Each sample is 25 pixels in from both edges of its quarter, well away from seams.
        expectPixelNear(x + 25, y + 25, topLeft);
        expectPixelNear(x + 75, y + 25, topRight);
        expectPixelNear(x + 25, y + 75, bottomLeft);
        expectPixelNear(x + 75, y + 75, bottomRight);
    }

    Scene2D* scene = nullptr;
};

// While following the window, setOrtho2DSize is ignored and window and virtual positions agree.
// With a fixed virtual size the ratio is virtual over window, 640 / 1280 = 0.5, and positions are
// truncated: (3, 5) becomes (1.5, 2.5) and then (1, 2).
TEST_F(Scene2DTest, FollowsTheWindowUnlessGivenAVirtualSize) {
    EXPECT_TRUE(scene->orthoFollowsWindow);
    scene->injectWindowSize(Int2(1024, 768));
    EXPECT_EQ(scene->ortho2DSize, Int2(1024, 768));
    EXPECT_EQ(scene->convertPositionInWindowToVirtualPosition(Int2(100, 700)), Int2(100, 700));
    scene->setOrtho2DSize(Int2(10, 10));  // ignored while following
    EXPECT_EQ(scene->ortho2DSize, Int2(1024, 768));

    scene->orthoFollowsWindow = false;
    scene->injectWindowSize(Int2(1280, 960));
    scene->setOrtho2DSize(Int2(640, 480));
    EXPECT_FLOAT_EQ(scene->ratioX, 0.5f);
    EXPECT_FLOAT_EQ(scene->ratioY, 0.5f);
    EXPECT_EQ(scene->convertPositionInWindowToVirtualPosition(Int2(100, 100)), Int2(50, 50));
    EXPECT_EQ(scene->convertPositionInWindowToVirtualPosition(Int2(3, 5)), Int2(1, 2));
}

// The virtual rectangle from (100, 100) to (200, 150) lands on window pixels 200–400 by 200–300, a
// scale of two.
TEST_F(Scene2DTest, VirtualSizeStretchesOverTheWindow) {
    scene->orthoFollowsWindow = false;
    scene->setOrtho2DSize(Int2(400, 300));
    scene->drawRectangle(Int2(100, 100), Int2(200, 150), true);
    expectPixelNear(210, 210, WHITE);
    expectPixelNear(390, 290, WHITE);
    expectPixelNear(190, 190, BLACK);
    expectPixelNear(410, 310, BLACK);
}

// A window size with a zero side ends the process with code 1 and a fatal report naming the failed
// condition.
TEST(Scene2DDeathTest, WindowWithoutAreaIsFatal) {
    Scene2D scene;
    EXPECT_EXIT(scene.injectWindowSize(Int2(800, 0)), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/Scene2D", "windowSize.x() != 0 && windowSize.y() != 0", nullptr)));
}

// Window y grows downward, so the texture's first row (red, green) shows at the top of the quad.
TEST_F(Scene2DTest, TexturesAndFragmentsLandInWindowPixelsWithYDown) {
    const int texture = fourColourTexture();
    scene->drawTexture(texture, 50, 60, 100, 100);
    expectQuarters(50, 60, RED, GREEN, BLUE, YELLOW);
    expectPixelNear(45, 55, BLACK);
    expectPixelNear(155, 165, BLACK);

    // The right column of the texture, stretched over the whole quad.
    scene->drawFragmentOfTexture(texture, 300, 60, 0.5f, 0.0f, 1.0f, 1.0f, 100, 100);
    expectQuarters(300, 60, GREEN, GREEN, YELLOW, YELLOW);
}

TEST_F(Scene2DTest, RotatedTexturesFlipAndTurn) {
    const int texture = fourColourTexture();
    struct Case {
        int x;
        float angle;
        bool flipX;
        bool flipY;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {20, 0.0f, false, false, RED, GREEN, BLUE, YELLOW},
        {140, 0.0f, true, false, GREEN, RED, YELLOW, BLUE},
        {260, 0.0f, false, true, BLUE, YELLOW, RED, GREEN},
        {380, 0.0f, true, true, YELLOW, BLUE, GREEN, RED},      // half a turn
        {500, 180.0f, false, false, YELLOW, BLUE, GREEN, RED},  // the same, by angle
        {620, 90.0f, false, false, BLUE, RED, YELLOW, GREEN},   // a quarter turn clockwise on screen
    };
    for (const Case& c : cases) {
        // Hot spot in the centre, so the square stays in place as it turns.
        scene->drawTextureRotated(texture, c.x + 50, 250, 100, 100, c.angle, 50, 50, c.flipX, c.flipY);
        expectQuarters(c.x, 200, c.topLeft, c.topRight, c.bottomLeft, c.bottomRight);
    }
    // Saved so the turned squares can be inspected by eye.
    saveScreenshot("Scene2DTest_RotatedTextures");
}

// Fills against outlines, and which modes and colour each line call leaves behind.
TEST_F(Scene2DTest, RectanglesLinesAndGradients) {
    scene->drawRectangle(Int2(10, 10), Int2(110, 60), true);
    expectPixelNear(60, 35, WHITE);
    expectPixelNear(60, 65, BLACK);

    glColor3f(0.0f, 1.0f, 0.0f);
    scene->drawRectangle(Int2(200, 10), Int2(300, 60), false);
    // A tolerance of 100 because the smoothed outline is not full green on its centre pixel.
    expectPixelNear(250, 10, GREEN, 100);  // the outline, smoothed
    expectPixelNear(250, 35, BLACK);       // not filled

    glColor3f(1.0f, 1.0f, 0.0f);
    scene->drawLine(Int2(400, 30), Int2(500, 30));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_GT(readPixel(450, 30).red, 100);
    expectPixelNear(450, 40, BLACK);

    scene->drawLineTwoColors(Int2(600, 30), Int2(700, 30), RED_BYTES, BLUE_BYTES);
    // drawLine leaves texturing on, while the two-colour line leaves it off and the current colour
    // at its second colour.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_GT(readPixel(605, 30).red, readPixel(605, 30).blue);
    EXPECT_LT(readPixel(695, 30).red, readPixel(695, 30).blue);
    EXPECT_EQ(GLManager::getColor(), BLUE_BYTES);

    scene->drawGradingSquare(10, 100, 110, 200, Scene2D::Color(255, 0, 0, 255), Scene2D::Color(0, 255, 0, 255),
                             Scene2D::Color(0, 0, 255, 255), Scene2D::Color(255, 255, 255, 255));
    // Samples two or three pixels in from each corner, where blending has barely mixed in the
    // other colours.
    EXPECT_GT(readPixel(12, 102).red, 240);      // c1 at (x0, y0)
    EXPECT_GT(readPixel(107, 102).green, 240);   // c2 at (x1, y0)
    EXPECT_GT(readPixel(12, 197).blue, 240);     // c3 at (x0, y1)
    const Rgb bottomRight = readPixel(107, 197);  // c4 at (x1, y1)
    // The white corner is checked by the sum of its channels, since blending lowers each one a
    // little.
    EXPECT_GT(bottomRight.red + bottomRight.green + bottomRight.blue, 700);
    saveScreenshot("Scene2DTest_Shapes");
}

TEST_F(Scene2DTest, BoundingBoxesAndTheirBlurredBorder) {
    AdvancedBox box;
    // An unrotated box whose pixels cover 100–200 across and 100–160 down, as the checks after it
    // show.
    box.calculate(Int2(100, 100), Int2(100, 60), Int2(0, 0), 0.0f, 0, 0);
    glColor3f(1.0f, 0.0f, 0.0f);
    scene->drawBoundingBox(box);
    expectPixelNear(150, 130, RED);
    expectPixelNear(150, 170, BLACK);

    // Factor 0: the border collapses onto the sides, only the box shows.
    box.calculate(Int2(300, 100), Int2(100, 60), Int2(0, 0), 0.0f, 0, 0);
    scene->drawBoundingBoxWithBlurredBorder(box, 0.0f, BLUE_BYTES);
    expectPixelNear(350, 130, BLUE);
    expectPixelNear(350, 165, BLACK);
    expectPixelNear(295, 130, BLACK);

    // Factor 1 around a box centred on (550, 130): the sides fade out over the
    // distance from the centre, so the colour weakens away from the box.
    box.calculate(Int2(500, 100), Int2(100, 60), Int2(0, 0), 0.0f, 0, 0);
    scene->drawBoundingBoxWithBlurredBorder(box, 1.0f, BLUE_BYTES);
    expectPixelNear(550, 130, BLUE);
    // Blue measured 5 and 25 pixels below the box edge, to show the fade gets weaker with
    // distance.
    const int nearBelow = readPixel(550, 165).blue;
    const int farBelow = readPixel(550, 185).blue;
    EXPECT_GT(nearBelow, farBelow);
    EXPECT_GT(farBelow, 20);
    EXPECT_GT(readPixel(480, 130).blue, 20);
    // Forty pixels below the edge the fade is over, give or take 10.
    expectPixelNear(550, 200, BLACK, 10);
    saveScreenshot("Scene2DTest_BlurredBorder");
}

// Bitmap text leaves texturing off and lights pixels only right of the raster x and within a band
// around the raster y of 300.
TEST_F(Scene2DTest, BitmapTextLightsPixelsFromItsRasterPosition) {
    glColor3f(1.0f, 1.0f, 1.0f);
    scene->drawString(100, 300, Scene2D::TEXT_HELVETICA_18, "Korvel");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    int lit = 0;
    int litOutside = 0;
    for (int y = 270; y < 320; y++) {
        for (int x = 80; x < 200; x++) {
            const bool on = readPixel(x, y).green > 128;
            // Rows 280 to 305 cover the glyphs drawn from the raster position; any lit pixel
            // outside counts against the test.
            const bool inText = x >= 100 && y >= 280 && y <= 305;
            lit += on && inText ? 1 : 0;
            litOutside += on && !inText ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(litOutside, 0);
}
