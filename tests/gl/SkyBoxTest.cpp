#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <string>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "OutputCapture.h"
#include "Scene3D.h"
#include "SkyBox.h"
#include "SpriteManager.h"

using glharness::Rgb;

namespace {

// One plain colour per picture, in the order of SkyBox::FACE_FILES.
const Rgb FACE_COLOURS[SkyBox::FACE_COUNT] = {
    {200, 0, 0},    // bottom
    {0, 200, 0},    // top
    {0, 0, 200},    // left
    {200, 200, 0},  // right
    {0, 200, 200},  // front
    {200, 0, 200},  // back
};

const Rgb BOTTOM = FACE_COLOURS[0];
const Rgb TOP = FACE_COLOURS[1];
const Rgb LEFT = FACE_COLOURS[2];
const Rgb RIGHT = FACE_COLOURS[3];
const Rgb FRONT = FACE_COLOURS[4];
const Rgb BACK = FACE_COLOURS[5];

} // namespace

class SkyBoxTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::filesystem::create_directory("sky");
        for (int i = 0; i < SkyBox::FACE_COUNT; i++) {
            ASSERT_TRUE(glharness::writeFlatPng(std::string("sky") + SkyBox::FACE_FILES[i], 16, 16, FACE_COLOURS[i]));
        }
    }

    Scene3D* scene() const { return GLManager::getScene3D(); }

    // The sky seen from the camera: the colour at the window centre.
    void drawSky(const SkyBox& sky) {
        GLManager::clearBackground(colorBlack);
        scene()->setFogDisable();
        scene()->updateCamera();
        sky.draw();
    }

    void look(float pitch, float yaw) { scene()->camera.setRotation(Float3(pitch, yaw, 0.f)); }
};

TEST_F(SkyBoxTest, LoadsThePicturesFromBottomToBack) {
    StdoutCapture stdoutCapture;
    SkyBox* sky = new SkyBox("sky");
    const std::string output = stdoutCapture.take();
    size_t at = 0;
    for (const char* name : {"sky/bottom.png", "sky/top.png", "sky/left.png", "sky/right.png", "sky/front.png",
                             "sky/back.png"}) {
        const size_t found = output.find(std::string("Loading image '") + name + "'", at);
        ASSERT_NE(found, std::string::npos) << name << " in order, in:\n" << output;
        at = found;
    }
    EXPECT_EQ(SpriteManager::getSprites().size(), 6u);
    delete sky;
    EXPECT_TRUE(SpriteManager::getSprites().empty());
    EXPECT_TRUE(SpriteManager::getImagesBank().empty());
}

TEST_F(SkyBoxTest, TwoSkyBoxesOfOneFolderShareThePictures) {
    SkyBox first("sky");
    StdoutCapture stdoutCapture;
    {
        SkyBox second("sky");
        EXPECT_EQ(SpriteManager::getImagesBank().size(), 6u);
    }
    EXPECT_EQ(stdoutCapture.take().find("Loading image"), std::string::npos);
    EXPECT_EQ(SpriteManager::getImagesBank().size(), 6u);  // the first still holds them
}

// Seen from inside, each direction shows one picture; the box moves with
// the camera, wherever it stands.
TEST_F(SkyBoxTest, EachDirectionShowsItsPicture) {
    SkyBox sky("sky");
    struct Case {
        const char* direction;
        float pitch;
        float yaw;
        Rgb expected;
    };
    const Case cases[] = {
        {"-z", 0.f, 0.f, LEFT},   {"+z", 0.f, 180.f, RIGHT}, {"+x", 0.f, -90.f, FRONT},
        {"-x", 0.f, 90.f, BACK},  {"up", 90.f, 0.f, TOP},    {"down", -90.f, 0.f, BOTTOM},
    };
    for (const Float3& position : {Float3(0.f, 0.f, 0.f), Float3(5000.f, 30.f, -700.f)}) {
        scene()->camera.setPosition(position);
        for (const Case& c : cases) {
            look(c.pitch, c.yaw);
            drawSky(sky);
            EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, c.expected))
                << "looking " << c.direction << " from " << position;
        }
    }
    look(25.f, 45.f);
    drawSky(sky);
    saveScreenshot("SkyBoxTest_Corner");
}

// The sky shows its pictures' own colours with the scene's lighting on (as
// in the first frame) or off, and the lighting is as it was afterwards.
TEST_F(SkyBoxTest, SkyIsDrawnUnlitAndTheLightingIsKept) {
    SkyBox sky("sky");
    look(0.f, 0.f);
    for (const bool lit : {true, false}) {
        scene()->setLighting(lit);
        drawSky(sky);
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, LEFT)) << "lighting " << lit;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
        EXPECT_EQ(scene()->isLighting(), lit);
    }
}

// The far plane cuts the wall ahead off exactly when it lies beyond half the
// edge: the box is centred on the camera with the edge asked for.
TEST_F(SkyBoxTest, SizeIsTheEdgeOfABoxCentredOnTheCamera) {
    SkyBox sky("sky");
    EXPECT_EQ(sky.getSize(), Float3(100.f, 100.f, 100.f));
    scene()->camera.setPosition(Float3(1000.f, -40.f, 1000.f));
    struct Case {
        float edge;
        float zFar;
        bool wallSeen;
    };
    const Case cases[] = {{500.f, 260.f, true}, {500.f, 240.f, false}, {100.f, 60.f, true}, {100.f, 40.f, false}};
    for (const Case& c : cases) {
        sky.setSize(c.edge);
        scene()->zFar = c.zFar;
        drawSky(sky);
        const Rgb expected = c.wallSeen ? LEFT : Rgb{0, 0, 0};
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, expected))
            << "edge " << c.edge << " far plane " << c.zFar;
    }
}

TEST_F(SkyBoxTest, FogLayerIsTintedAndLeavesTheColourWhite) {
    SkyBox sky("sky");
    GLManager::clearBackground(colorBlack);
    scene()->setFogDisable();
    scene()->updateCamera();
    scene()->pushPosition();
    scene()->setPosition(Float3(0.f, 0.f, 0.f));
    sky.drawFogLayer(50.f, 128);  // edge 100: the wall ahead at 50
    scene()->popPosition();
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{0, 0, 100}, 4);
    EXPECT_EQ(GLManager::getColor(), colorWhite);
}
