/*
 * Tests of the 2D sprite layer: SpriteManager's shared image bank and sprite list, animation
 * timing, hot-spot alignment, sub-pixel movement, fitting to a size, fatal checks, and a drawn
 * frame read back from the window. Images come from flat PNGs written into the work folder.
 * bankCount reads how many sprites use a bank entry. TearDown removes every remaining sprite so
 * that the next test starts with the list and the bank empty. Fatal cases run in EXPECT_EXIT child
 * processes and match the report text built by fatalReportPattern.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <GL/gl.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "Font.h"
#include "GlHarness.h"
#include "Image.h"
#include "OutputCapture.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "TestClock.h"
#include "Utils.h"

using glharness::Rgb;
using testing::ExitedWithCode;

namespace {

typedef std::vector<unsigned char> Bytes;

// 2 x 2, top row red and green, bottom row blue and white.
const Bytes FOUR_COLOURS = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// ASSERT_TRUE inside a void helper returns only from the helper, so a failed write marks the test
// as failed but the calling test keeps running.
void writeFlatPng(const std::string& path, int width, int height, int grey) {
    ASSERT_TRUE(glharness::writeFlatPng(path, width, height, Rgb{grey, grey, grey}));
}

std::string fatalPattern(const char* file, const char* condition, const char* message) {
    return testfiles::fatalReportPattern(file, condition, message);
}

// Returns 0 for a name missing from the bank, which lets a test tell a freed image from one still
// held by sprites.
int bankCount(const std::string& name) {
    const auto entry = SpriteManager::imagesBank.find(name);
    return entry == SpriteManager::imagesBank.end() ? 0 : entry->second->nbSpritesUsingThisImage;
}

} // namespace

class SpriteTest : public GlTest {
protected:
    void TearDown() override {
        while (!SpriteManager::sprites.empty()) {
            SpriteManager::removeSprite(SpriteManager::sprites.back());
        }
        GlTest::TearDown();
    }
};

TEST_F(SpriteTest, SpritesOfOneFileShareOneImageUntilTheLastGoes) {
    writeFlatPng("shared.png", 4, 4, 200);

    StdoutCapture loading;
    Sprite* first = SpriteManager::createSprite("shared.png", 1, false);
    // The first sprite of a file loads the image and prints one line. The second finds it in the
    // bank, prints nothing and points at the same Image.
    EXPECT_EQ(loading.take(), "Loading image 'shared.png' ... done.\n");
    StdoutCapture sharing;
    Sprite* second = SpriteManager::createSprite("shared.png", 1, false);
    EXPECT_EQ(sharing.take(), "");
    EXPECT_EQ(first->images[0], second->images[0]);
    EXPECT_EQ(bankCount("shared.png"), 2);

    StdoutCapture firstGone;
    SpriteManager::removeSprite(first);
    // Removing a sprite that is not the last user only lowers the count; the image is freed and
    // its entry erased when the count reaches zero.
    EXPECT_EQ(firstGone.take(), "");
    EXPECT_EQ(bankCount("shared.png"), 1);

    StdoutCapture lastGone;
    SpriteManager::removeSprite(second);
    EXPECT_EQ(lastGone.take(), "Freeing image 'shared.png'\n");
    EXPECT_TRUE(SpriteManager::imagesBank.empty());
    EXPECT_TRUE(SpriteManager::sprites.empty());
}

TEST_F(SpriteTest, SpriteWithoutANameUsesTheWhiteTexture) {
    // A null name falls back to whiteTexture.png, so that file must be present in the work folder
    // before the sprite is created.
    std::filesystem::copy_file(std::string(KORVEL_SOURCE_DIR) + "/whiteTexture.png", "whiteTexture.png");
    Sprite* sprite = SpriteManager::createSprite(NULL, 1, false);
    EXPECT_EQ(bankCount("whiteTexture.png"), 1);
    EXPECT_EQ(sprite->images[0]->getName(), "whiteTexture.png");
}

TEST_F(SpriteTest, AnimatedSpriteStepsOneFramePerPeriodAndWraps) {
    writeFlatPng("f0.png", 4, 4, 10);
    writeFlatPng("f1.png", 4, 4, 20);
    writeFlatPng("f2.png", 4, 4, 30);
    Sprite* sprite = SpriteManager::createAnimatedSprite({"f0.png", "f1.png", "f2.png"}, 1, false);
    EXPECT_TRUE(sprite->animationRunning);
    // An animated sprite starts running with 100 ms per frame, and its last image is the frame
    // count minus one (3 frames give 2).
    EXPECT_EQ(sprite->periodOneFrame, 100u);
    EXPECT_EQ(sprite->lastImage, 2u);

    Scene2D* scene2D = GLManager::getScene2D();
    scene2D->set2DMode();
    const testclock::StoppedClock clock;
    std::vector<unsigned> shown;
    sprite->timeLastImage = Utils::getTime();  // the clock starts anywhere in its first second
    for (int i = 0; i < 4; i++) {
        // Each 101 ms step is more than one period, so each draw advances one frame. The frame is
        // recorded before the draw, so wrapping after index 2 gives 0, 1, 2, 0 and leaves
        // currentImage at 1.
        clock.advanceMs(101);
        shown.push_back(sprite->currentImage);
        sprite->draw();
    }
    EXPECT_EQ(shown, (std::vector<unsigned>{0, 1, 2, 0}));
    clock.advanceMs(100);
    sprite->draw();  // a period after the last step, not more: no second step
    EXPECT_EQ(sprite->currentImage, 1u);

    sprite->currentImage = 0;
    // Setting the range to 1..2 moves a current image that lies below the range up to its first
    // image; restartAnimation also returns to frame 1.
    sprite->setAnimationRange(1, 2);
    EXPECT_EQ(sprite->currentImage, 1u);
    sprite->restartAnimation();
    EXPECT_EQ(sprite->currentImage, 1u);
}

TEST_F(SpriteTest, HotSpotFollowsTheAlignmentOnTheFirstFrame) {
    writeFlatPng("wide.png", 8, 4, 50);
    // For an 8 x 4 frame, alignments 1 to 5 give the top-left corner, the centre, the bottom-right
    // corner, the middle of the left edge and the middle of the right edge.
    const Int2 expected[] = {Int2(0, 0), Int2(4, 2), Int2(8, 4), Int2(0, 2), Int2(8, 2)};
    for (int alignment = 1; alignment <= 5; alignment++) {
        Sprite* sprite = SpriteManager::createSprite("wide.png", alignment, false);
        EXPECT_EQ(sprite->hotSpot, expected[alignment - 1]) << "alignment " << alignment;
        SpriteManager::removeSprite(sprite);
    }
    // Alignment 6 is outside 1..5, so sprite construction exits with code 1 and a fatal report.
    EXPECT_EXIT(SpriteManager::createSprite("wide.png", 6, false), ExitedWithCode(1),
                testing::ContainsRegex(
                    fatalPattern("vellux_src/Sprite", nullptr, "Sprite::Sprite : unknown value of hotSpotAlignment")));
}

TEST_F(SpriteTest, SubPixelMovesCarryWholePixelsIntoThePosition) {
    writeFlatPng("a.png", 4, 4, 50);
    Sprite* sprite = SpriteManager::createSprite("a.png", 1, false);
    struct Case {
        std::vector<float> moves;
        int position;
        float fraction;
    };
    // Each move is applied to both axes and the fraction is kept in [0, 1). For example, -0.25
    // from 0 gives position -1 with fraction 0.75, and 2.75 then 0.5 gives 3.25, which is 3 with
    // 0.25.
    const Case cases[] = {
        {{0.5f, 0.5f}, 1, 0.f}, {{-0.25f}, -1, 0.75f}, {{2.75f, 0.5f}, 3, 0.25f}, {{-3.f}, -3, 0.f}};
    for (const Case& c : cases) {
        sprite->position = Int2(0, 0);
        sprite->posInPixel = Float2(0.f, 0.f);
        for (float move : c.moves) {
            sprite->moveX(move);
            sprite->moveY(move);
        }
        EXPECT_EQ(sprite->position, Int2(c.position, c.position));
        EXPECT_FLOAT_EQ(sprite->posInPixel.x(), c.fraction);
        EXPECT_FLOAT_EQ(sprite->posInPixel.y(), c.fraction);
        // Every move flags the box for recomputation, whether or not a whole pixel was carried.
        EXPECT_TRUE(sprite->boxNeedsUpdate);
    }
}

TEST_F(SpriteTest, SizeDelimitersFitTheFirstFrameKeepingItsProportions) {
    writeFlatPng("frame.png", 256, 128, 50);
    Sprite* sprite = SpriteManager::createSprite("frame.png", 1, false);
    // A 256 x 128 frame fitted into 128 x 128 takes the smaller ratio, 0.5, on both axes. With
    // alignment 1 the box then spans (0, 0) to (128, 64).
    sprite->setSizeDelimiters(Int2(128, 128));
    EXPECT_FLOAT_EQ(sprite->scale.x(), 0.5f);
    EXPECT_FLOAT_EQ(sprite->scale.y(), 0.5f);
    const AdvancedBox& box = sprite->getAdvancedBox();
    EXPECT_EQ(box.bottomRight(), Int2(128, 64));
    EXPECT_EQ(box.topLeft(), Int2(0, 0));
}

TEST_F(SpriteTest, ListOrderScrollingAndInformationText) {
    writeFlatPng("a.png", 4, 4, 50);
    writeFlatPng("b.png", 4, 4, 60);
    Sprite* a = SpriteManager::createSprite("a.png", 1, false);
    Sprite* b = SpriteManager::createSprite("b.png", 1, false);
    Sprite* c = SpriteManager::createSprite("a.png", 1, false);
    // The list starts in creation order a, b, c. Foreground moves a sprite to the end of the list
    // and background moves it to the front.
    SpriteManager::setOnForeground(a);
    EXPECT_EQ(SpriteManager::sprites, (std::vector<Sprite*>{b, c, a}));
    SpriteManager::setOnBackground(c);
    EXPECT_EQ(SpriteManager::sprites, (std::vector<Sprite*>{c, b, a}));

    b->posInPixel = Float2(0.5f, 0.f);
    // Scrolling adds whole pixels to the position and keeps b's fraction, which is why b prints as
    // x=3.5.
    SpriteManager::scrollSprites(Int2(3, -2));
    EXPECT_EQ(a->position, Int2(3, -2));
    EXPECT_EQ(b->position, Int2(3, -2));

    std::ostringstream expected;
    expected << "Sprites :\n"
             << " - Sprite (x=3;y=-2;image=" << c->images[0] << ")\n"
             << " - Sprite (x=3.5;y=-2;image=" << b->images[0] << ")\n"
             << " - Sprite (x=3;y=-2;image=" << a->images[0] << ")\n"
             << "Images :\n"
             << " - a.png (" << a->images[0] << "): used by 2 sprite(s)\n"
             << " - b.png (" << b->images[0] << "): used by 1 sprite(s)\n";
    std::ostringstream infos;
    SpriteManager::printInfos(infos);
    EXPECT_EQ(infos.str(), expected.str());
}

TEST_F(SpriteTest, BadAnimationSettingsAndFrameSizesAreFatal) {
    writeFlatPng("f0.png", 4, 4, 10);
    writeFlatPng("f1.png", 4, 4, 20);
    writeFlatPng("wide.png", 8, 4, 30);
    writeFlatPng("tall.png", 4, 8, 30);
    Sprite* sprite = SpriteManager::createAnimatedSprite({"f0.png", "f1.png"}, 1, false);
    // The last image must be below the frame count (2 here) and the first at most the last; each
    // failure exits with code 1 and names the broken condition.
    EXPECT_EXIT(sprite->setAnimationRange(0, 2), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern("vellux_src/Sprite", "idLastImage < images.size()",
                                                    "Sprite::setAnimationFirstImageAndLastImage: bad idLastImage value")));
    EXPECT_EXIT(sprite->setAnimationRange(1, 0), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern("vellux_src/Sprite", "idFirstImage <= idLastImage",
                                                    "Sprite::setAnimationFirstImageAndLastImage: bad values")));
    // A frame period of zero is rejected the same way.
    EXPECT_EXIT(sprite->setAnimationSpeed(0), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern("vellux_src/Sprite", "parPeriodOneFrame != 0", nullptr)));
    // All frames of one animated sprite must share width and height; a frame that differs in
    // either is fatal.
    EXPECT_EXIT(SpriteManager::createAnimatedSprite({"f0.png", "wide.png"}, 1, false), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern(
                    "vellux_src/SpriteManager", "newimage->getWidth() == firstImageWidth",
                    "(createAnimatedSprite) images have different widths for the same sprite")));
    EXPECT_EXIT(SpriteManager::createAnimatedSprite({"f0.png", "tall.png"}, 1, false), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern(
                    "vellux_src/SpriteManager", "newimage->getHeight() == firstImageHeight",
                    "(createAnimatedSprite) images have different heights for the same sprite")));
}

TEST_F(SpriteTest, DeviceManagerDeletedWhileASpriteLivesIsFatal) {
    writeFlatPng("a.png", 4, 4, 10);
    SpriteManager::createSprite("a.png", 1, false);
    // deleteInstance requires an empty sprite list, so the sprite left alive makes it exit with
    // code 1.
    EXPECT_EXIT(DeviceManager::deleteInstance(), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern("vellux_src/SpriteManager", "sprites.size() == 0", nullptr)));
}

// One frame of the 2D layer: a four-colour sprite, a line of text in the
// default font and a GLUT string, read back from the window.
TEST_F(SpriteTest, FrameWithASpriteTextAndAGlutStringIsReadBack) {
    ASSERT_TRUE(glharness::writePng("four.png", 2, 2, FOUR_COLOURS.data()));
    glharness::copyDefaultFontIntoWorkFolder();
    Font font;

    Sprite* sprite = SpriteManager::createSprite("four.png", 2, false);
    sprite->position = Int2(100, 100);
    // A scale of 50 turns the 2-pixel frame into 100 pixels on each side.
    sprite->scale = Float2(50.f, 50.f);

    Scene2D* scene2D = GLManager::getScene2D();
    GLManager::clearBackground(BasicVector<4u, unsigned char>(0, 0, 0, 255));
    scene2D->set2DMode();
    GLManager::setColor(BasicVector<4u, unsigned char>(255, 255, 255, 255));
    sprite->draw();
    const Int2 textEnd = font.drawText(Int2(300, 80), "Korvel 42", Float2(1.f, 1.f), -1, false);
    scene2D->drawString(300, 200, Scene2D::TEXT_HELVETICA_18, "GLUT text");
    saveScreenshot("SpriteTest_Frame");

    // The hot spot (1, 1) is in frame pixels, unscaled: the sprite covers 99..199
    // on both axes and each texel's centre shows its colour.
    expectPixelNear(124, 124, Rgb{255, 0, 0});
    expectPixelNear(174, 124, Rgb{0, 255, 0});
    expectPixelNear(124, 174, Rgb{0, 0, 255});
    expectPixelNear(174, 174, Rgb{255, 255, 255});
    // Pixels at x 90 and 210 lie outside 99..199, so they must be exactly black.
    expectPixelNear(90, 150, Rgb{0, 0, 0}, 0);
    expectPixelNear(210, 150, Rgb{0, 0, 0}, 0);

    // drawText returns the pen position after the text: the start x plus the font's width of the
    // string at scale 1, with y unchanged.
    EXPECT_EQ(textEnd, Int2(300 + font.getWidth("Korvel 42", -1, 1.f), 80));
    auto litPixels = [this](int left, int top, int right, int bottom) {
        int lit = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = left; x < right; x++) {
                const Rgb pixel = readPixel(x, y);
                // A pixel counts as lit when its channel sum exceeds 300, which leaves out the
                // black background.
                lit += pixel.red + pixel.green + pixel.blue > 300 ? 1 : 0;
            }
        }
        return lit;
    };
    const int textHeight = font.getImage().getHeight();
    // The text band must hold more than 40 lit pixels and the band just below it none. The GLUT
    // string drawn at y 200 must light pixels in 180..205 and none in 210..230.
    EXPECT_GT(litPixels(300, 80, textEnd.x(), 80 + textHeight), 40);
    EXPECT_EQ(litPixels(300, 80 + textHeight, textEnd.x() + 20, 80 + textHeight + 20), 0);
    EXPECT_GT(litPixels(300, 180, 400, 205), 20);
    EXPECT_EQ(litPixels(300, 210, 400, 230), 0);
}
