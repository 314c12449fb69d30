#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "BackgroundBox.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "Scene3D.h"
#include "TestClock.h"

using glharness::Rgb;

namespace {

const Rgb BLUE = {0, 0, 255};

// What a texture holds: its edge and the colour of its middle texel.
struct TextureContent {
    int width;
    int height;
    Rgb middle;
};

TextureContent contentOf(unsigned texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    TextureContent content = {0, 0, {-1, -1, -1}};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &content.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &content.height);
    if (content.width > 0 && content.height > 0) {
        std::vector<unsigned char> texels(static_cast<size_t>(content.width) * content.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        const size_t middle = (static_cast<size_t>(content.height / 2) * content.width + content.width / 2) * 3;
        content.middle = Rgb{texels[middle], texels[middle + 1], texels[middle + 2]};
    }
    return content;
}

// Fills a texture with a 2 x 2 picture of one colour, so that a later take
// shows as a change of size.
void paint(unsigned texture, const Rgb& colour) {
    std::vector<unsigned char> texels;
    for (int i = 0; i < 4; i++) {
        texels.push_back(static_cast<unsigned char>(colour.red));
        texels.push_back(static_cast<unsigned char>(colour.green));
        texels.push_back(static_cast<unsigned char>(colour.blue));
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
}

} // namespace

class BackgroundBoxTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        scene()->zFar = 5000.f;
    }

    static Scene3D* scene() { return GLManager::getScene3D(); }

    // The world is not read by the take check.
    static const IndexedWorld& noWorld() { return *reinterpret_cast<const IndexedWorld*>(&noWorldBytes); }

    static void paintAll(const BackgroundBox& box) {
        for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
            paint(box.getTexture(j), Rgb{200, 200, 200});
        }
    }

    // True when every texture was taken again (at that edge) since paintAll.
    static testing::AssertionResult takenAt(const BackgroundBox& box, int edge) {
        for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
            const TextureContent content = contentOf(box.getTexture(j));
            if (content.width != edge || content.height != edge) {
                return testing::AssertionFailure()
                       << "texture " << j << " is " << content.width << " x " << content.height;
            }
        }
        return testing::AssertionSuccess();
    }

    static bool untouched(const BackgroundBox& box) {
        for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
            if (contentOf(box.getTexture(j)).width != 2) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr int noWorldBytes = 0;
};

TEST(BackgroundBoxMathTest, TextureEdgeIsHalvedUntilItFitsTheWindow) {
    struct Case {
        int wanted;
        Int2 window;
        int edge;
    };
    const Case cases[] = {
        {256, Int2(800, 600), 256}, {600, Int2(800, 600), 600},  {700, Int2(800, 600), 350},
        {1024, Int2(800, 600), 512}, {2048, Int2(800, 600), 512}, {1000, Int2(300, 900), 250},
        {1024, Int2(640, 480), 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackgroundBox::fittedTextureSize(c.wanted, c.window), c.edge)
            << c.wanted << " in " << c.window;
    }
}

// The first check takes all six textures, each the frame cleared to blue,
// and leaves the camera as it was.
TEST_F(BackgroundBoxTest, FirstCheckTakesAllSixTextures) {
    scene()->camera.setPosition(Float3(30.f, 40.f, -50.f));
    scene()->camera.setRotation(Float3(20.f, 35.f, 0.f));
    BackgroundBox box(1000.f, 7.f, 1024);
    for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
        EXPECT_EQ(contentOf(box.getTexture(j)).width, 0) << "texture " << j << " is empty before";
    }
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(takenAt(box, 512)) << "1024 halved to fit 800 x 600";
    for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
        const Rgb middle = contentOf(box.getTexture(j)).middle;
        EXPECT_TRUE(middle.red == BLUE.red && middle.green == BLUE.green && middle.blue == BLUE.blue)
            << "texture " << j << ": " << middle;
    }
    EXPECT_EQ(box.getTakePosition(), Float3(30.f, 40.f, -50.f));
    EXPECT_EQ(box.getSize(), Float3(2000.f, 2000.f, 2000.f));
    EXPECT_FLOAT_EQ(scene()->camera.getAngleX(), 20.f);
    EXPECT_FLOAT_EQ(scene()->camera.getAngleY(), 35.f);
}

// Moving less than a fifth of the distance keeps the textures; moving more,
// a forced take or a new window size takes them again.
TEST_F(BackgroundBoxTest, TexturesAreTakenAgainOnlyWhenNeeded) {
    scene()->camera.setPosition(Float3(0.f, 0.f, 0.f));
    BackgroundBox box(1000.f, 0.f, 1024);
    box.renderToTextureIfRequired(noWorld());

    paintAll(box);
    scene()->camera.setPosition(Float3(150.f, 0.f, 100.f));
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(untouched(box)) << "moved 180 of 200";

    scene()->camera.setPosition(Float3(150.f, 0.f, 150.f));
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(takenAt(box, 512)) << "moved 212 of 200";
    EXPECT_EQ(box.getTakePosition(), Float3(150.f, 0.f, 150.f));

    paintAll(box);
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(untouched(box));
    box.forceReRerender();
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(takenAt(box, 512)) << "forced";

    paintAll(box);
    GLManager::noticeWindowSize(640, 480);
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(takenAt(box, 256)) << "new window size";
    GLManager::noticeWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
}

// Without moving, the textures stay until the period after the previous
// take time has passed.
TEST_F(BackgroundBoxTest, TexturesAreTakenAgainAfterThePeriod) {
    const testclock::StoppedClock clock;
    BackgroundBox box(1000.f, 0.f, 128);
    box.renderToTextureIfRequired(noWorld());
    paintAll(box);

    clock.advanceMs(BackgroundBox::PERIOD_MS - 500);
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(untouched(box)) << "half a second early";

    clock.advanceMs(600);
    box.renderToTextureIfRequired(noWorld());
    EXPECT_TRUE(takenAt(box, 128));
}

// The six textures are drawn as a cube of twice the distance around the
// take position, seen from inside: the blue views all around, and each view
// in the direction it was taken in.
TEST_F(BackgroundBoxTest, DrawsEachViewInTheDirectionItWasTakenIn) {
    scene()->camera.setPosition(Float3(500.f, 20.f, 500.f));
    BackgroundBox box(1000.f, 0.f, 256);
    box.renderToTextureIfRequired(noWorld());
    scene()->camera.setPosition(Float3(700.f, -300.f, 100.f));
    // The camera turns of the takes, in texture order.
    const Float3 takeTurns[BackgroundBox::DIRECTION_COUNT] = {
        Float3(-90.f, 0.f, 0.f), Float3(90.f, 0.f, 0.f),  Float3(0.f, 0.f, 0.f),
        Float3(0.f, 180.f, 0.f), Float3(0.f, -90.f, 0.f), Float3(0.f, 90.f, 0.f),
    };
    const Rgb painted[BackgroundBox::DIRECTION_COUNT] = {{200, 0, 0},   {0, 200, 0},   {0, 0, 200},
                                                         {200, 200, 0}, {0, 200, 200}, {200, 0, 200}};
    scene()->setLighting(false);
    scene()->setFogDisable();
    GLManager::setColor(colorWhite);
    for (const bool paintedViews : {false, true}) {
        for (int j = 0; paintedViews && j < BackgroundBox::DIRECTION_COUNT; j++) {
            paint(box.getTexture(j), painted[j]);
        }
        for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
            scene()->camera.setRotation(takeTurns[j]);
            GLManager::clearBackground(colorGrey);
            scene()->updateCamera();
            box.draw();
            EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, paintedViews ? painted[j] : BLUE))
                << (paintedViews ? "painted " : "taken ") << "view " << j;
        }
    }
    saveScreenshot("BackgroundBoxTest_Faces");
}

// The textures go with the box.
TEST_F(BackgroundBoxTest, DeletingTheBoxDeletesItsTextures) {
    BackgroundBox* box = new BackgroundBox(100.f, 0.f, 64);
    box->renderToTextureIfRequired(noWorld());
    std::vector<unsigned> textures;
    for (int j = 0; j < BackgroundBox::DIRECTION_COUNT; j++) {
        textures.push_back(box->getTexture(j));
        EXPECT_TRUE(glIsTexture(textures.back()));
    }
    delete box;
    for (const unsigned texture : textures) {
        EXPECT_FALSE(glIsTexture(texture)) << texture;
    }
}
