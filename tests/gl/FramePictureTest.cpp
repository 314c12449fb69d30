// The cube world's picture, kept: the demo world and a world of hills are
// drawn from three camera spots each (the hills also from below the world), with the demo's settings (fast shadows
// and near detail on), and every picture is compared with a reference
// picture kept in tests/reference/. A picture passes when at most 0.05% of
// its pixels differ by more than a few levels on a channel (llvmpipe may
// round a little differently); the screenshot and a difference picture
// (differing pixels red over a dimmed copy of the reference) are kept in the
// screenshot folder.
//
// The references were drawn by this very test. To remake them, after a
// change that is meant to change the picture, run in the build folder:
//
//   KORVEL_WRITE_FRAME_REFERENCES=1 ../../tools/with_xvfb.sh
//       tests/korvel_gl_tests --gtest_filter='FramePictureTest.*'
//
// (one command line)
// and commit the PNG files it writes into tests/reference/. The worlds come
// from fixed formulas and files, so every run draws the same pictures.

#include <GL/gl.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "Font.h"
#include "GLManager.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "HillsWorld.h"
#include "IndexedWorld.h"
#include "Scene3D.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string REFERENCE_FOLDER = std::string(KORVEL_SOURCE_DIR) + "/tests/reference";
const int CHANNEL_TOLERANCE = 8;
const double MOST_DIFFERING_SHARE = 0.0005;
const BasicVector<4u, unsigned char> SKY(140, 190, 235, 255);
const BasicVector<4u, unsigned char> FOG(255, 255, 255, 255);

struct Spot {
    const char* name;
    Float3 position;
    float pitch;
    float yaw;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool isWritingReferences() {
    const char* const value = std::getenv("KORVEL_WRITE_FRAME_REFERENCES");
    return value != nullptr && std::string(value) == "1";
}

bool readPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

Picture readWindow() {
    Picture picture;
    picture.width = GlTest::WINDOW_WIDTH;
    picture.height = GlTest::WINDOW_HEIGHT;
    std::vector<unsigned char> bottomUp(size_t(picture.width) * picture.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t rowBytes = size_t(picture.width) * 3;
    picture.rgb.resize(bottomUp.size());
    for (int row = 0; row < picture.height; row++) {
        std::copy_n(bottomUp.data() + (picture.height - 1 - row) * rowBytes, rowBytes,
                    picture.rgb.data() + row * rowBytes);
    }
    return picture;
}

bool pixelDiffers(const Picture& a, const Picture& b, size_t pixel) {
    for (size_t channel = 0; channel < 3; channel++) {
        if (std::abs(int(a.rgb[pixel * 3 + channel]) - int(b.rgb[pixel * 3 + channel])) > CHANNEL_TOLERANCE) {
            return true;
        }
    }
    return false;
}

// Differing pixels red over the reference at a third of its brightness.
Picture differencePicture(const Picture& actual, const Picture& reference, int& differing) {
    Picture difference = reference;
    differing = 0;
    for (size_t pixel = 0; pixel < size_t(reference.width) * reference.height; pixel++) {
        const bool differs = pixelDiffers(actual, reference, pixel);
        differing += differs ? 1 : 0;
        for (size_t channel = 0; channel < 3; channel++) {
            unsigned char& value = difference.rgb[pixel * 3 + channel];
            value = differs ? (channel == 0 ? 255 : 0) : static_cast<unsigned char>(value / 3);
        }
    }
    return difference;
}

// Draws one frame of the world as the game does: fog up to the distance,
// the far plane at twice the distance, management then drawing.
void drawFrame(IndexedWorld& world, const Spot& spot, float distance) {
    Scene3D* const scene = GLManager::getScene3D();
    scene->camera.setPosition(spot.position);
    scene->camera.setAngleY(spot.yaw);
    scene->camera.setAngleX(spot.pitch);
    scene->zFar = 2.f * distance;
    scene->updateCamera();
    GLManager::clearBackground(SKY);
    GLManager::setColor(colorWhite);
    scene->setFogEnable(distance, FOG, false);
    world.manage();
    world.draw(distance, false, false);
    scene->setFogDisable();
    glFinish();
}

class FramePictureTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        gameassets::copyEngineImages();
        hillsworld::linkDemoTextures(workDir().path());
        XMLSimple& config = deviceManager->getConfig();
        config.loadFile((std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml").c_str());
        // Regions on the border of the view would arrive one per frame; the
        // pictures show the regions that load in the first frame.
        config.bools["optimization_world_load_progressive"] = false;
        font = std::make_unique<Font>();
    }

    void TearDown() override {
        world.reset();
        font.reset();
        GlTest::TearDown();
    }

    // Draws each spot twice (the first frame loads the regions, the second
    // draws what stays loaded) and checks the second picture.
    void checkSpots(const std::string& worldName, const std::vector<Spot>& spots, float distance) {
        for (const Spot& spot : spots) {
            drawFrame(*world, spot, distance);
            drawFrame(*world, spot, distance);
            checkPicture(worldName + "_" + spot.name);
        }
    }

    void checkPicture(const std::string& name) {
        const Picture actual = readWindow();
        const std::string screenshot = glharness::screenshotFolder() + "/frame_" + name + ".png";
        ASSERT_TRUE(glharness::writePng(screenshot, actual.width, actual.height, actual.rgb.data()));
        const std::string referencePath = REFERENCE_FOLDER + "/frame_" + name + ".png";
        if (isWritingReferences()) {
            fs::create_directories(REFERENCE_FOLDER);
            fs::copy_file(screenshot, referencePath, fs::copy_options::overwrite_existing);
            return;
        }
        Picture reference;
        ASSERT_TRUE(readPng(referencePath, reference)) << "cannot read " << referencePath;
        ASSERT_EQ(reference.width, actual.width);
        ASSERT_EQ(reference.height, actual.height);
        int differing = 0;
        const Picture difference = differencePicture(actual, reference, differing);
        const std::string differencePath = glharness::screenshotFolder() + "/frame_" + name + "_difference.png";
        EXPECT_TRUE(glharness::writePng(differencePath, difference.width, difference.height, difference.rgb.data()));
        const int allowed = int(MOST_DIFFERING_SHARE * actual.width * actual.height);
        EXPECT_LE(differing, allowed) << name << ": " << differing << " pixels differ, see " << differencePath;
    }

    std::unique_ptr<Font> font;
    std::unique_ptr<IndexedWorld> world;
};

TEST_F(FramePictureTest, DemoWorldLooksAsItsReferences) {
    fs::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/world.dat", "world.dat");
    world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
    const float distance = float(deviceManager->getConfig().doubles["default_distance_vision"]);
    const std::vector<Spot> spots = {
        {"plaza", Float3(0.f, 40.f, 120.f), -12.f, 0.f},
        {"tower", Float3(150.f, 70.f, 60.f), -18.f, 125.f},
        {"above", Float3(-60.f, 220.f, -40.f), -50.f, 220.f},
    };
    checkSpots("demo", spots, distance);
}

TEST_F(FramePictureTest, HillsLookAsTheirReferences) {
    XMLSimple& config = deviceManager->getConfig();
    config.doubles["size_one_cube"] = 1.0;
    config.ints["size_one_region"] = 32;
    fs::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/tests/empty_world.dat", "world.dat");
    world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
    hillsworld::addHills(*world, -128, 128);
    const float distance = 2.f * 32.f;
    const std::vector<Spot> spots = {
        {"ridge", Float3(4.f, 56.f, 10.f), -15.f, 0.f},
        {"valley", Float3(-40.f, 36.f, 30.f), -5.f, 100.f},
        {"above", Float3(20.f, 75.f, -20.f), -50.f, 200.f},
        // Under the world, looking up at the undersides of the bottom layer.
        {"below", Float3(12.f, -6.f, 14.f), 35.f, 45.f},
    };
    checkSpots("hills", spots, distance);
}

} // namespace
