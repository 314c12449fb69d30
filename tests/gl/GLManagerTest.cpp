/*
 * Exercises the GL test harness and the engine's window manager against a live freeglut window. It
 * covers pixel probing and screenshots, the fixed GL state left by start-up, the extensions file,
 * frame pacing and the reported frame period, resizing and fullscreen, mouse callbacks, colour
 * handling and argument capture. Fixture tests get their window from GlTest, drive frames through
 * pumpFrame, and read shared state through GLManager's static getters and the deviceManager
 * global. Death tests run the misuse in a child process and expect exit code 1 with a report
 * matching fatalReportPattern.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "KeyboardManager.h"
#include "OutputCapture.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "TestClock.h"
#include "Utils.h"

using glharness::Rgb;
using testing::ExitedWithCode;
using testing::HasSubstr;

class GlHarnessTest : public GlTest {};
class GLManagerTest : public GlTest {};
// The DeathTest suffix makes googletest run this suite before the others, so the forking death
// tests start while fewer threads exist.
class GLManagerDeathTest : public GlTest {};

namespace {

// Returns the first value glGetIntegerv writes. The buffer has two slots so a query that writes a
// pair cannot overrun it. The zero start makes a query that writes nothing read as 0.
GLint integerState(GLenum name) {
    GLint value[2] = {0, 0};
    glGetIntegerv(name, value);
    return value[0];
}

// Filled only by recordMouseHook. It lives at file scope, so the mouse test clears it before
// installing the hook.
std::vector<MouseEvent> mouseEventsSeenByHook;
void recordMouseHook(int button, int state, int x, int y) {
    // The hook runs before the event is listed.
    EXPECT_EQ(GLManager::getMouseEvents().size(), mouseEventsSeenByHook.size());
    // The fourth field takes the GLUT button state, which sameEvent later compares as the event
    // type.
    mouseEventsSeenByHook.push_back(MouseEvent{x, y, button, state});
}

// The last position and held flag passed to recordMotionHook; (-1, -1) stands until the first
// call.
Int2 motionSeenByHook(-1, -1);
bool motionHeldSeenByHook = false;
void recordMotionHook(const Int2& position, bool buttonHeld) {
    motionSeenByHook = position;
    motionHeldSeenByHook = buttonHeld;
}

// Compares only the four fields the mouse test lists in its expected events.
bool sameEvent(const MouseEvent& a, const MouseEvent& b) {
    return a.x == b.x && a.y == b.y && a.button == b.button && a.type == b.type;
}

} // namespace

// Fills the whole buffer blue, then clears only a 20 x 10 scissor box red. The probes count y down
// from the top, so the box must appear in the top-left corner.
TEST_F(GlHarnessTest, ProbesTheBackBufferWithYDownAndKeepsAScreenshot) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, WINDOW_HEIGHT - 10, 20, 10);  // GL counts rows from the bottom
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // (5, 5) lies inside the ten red rows, and (5, 15) lies five rows below them in the blue.
    expectPixelNear(5, 5, Rgb{255, 0, 0}, 0);
    expectPixelNear(5, 15, Rgb{0, 0, 255}, 0);
    expectPixelNear(WINDOW_WIDTH - 1, WINDOW_HEIGHT - 1, Rgb{0, 0, 255}, 0);
    // Green is 12 off against a tolerance of 6, so this must fail, proving the tolerance is
    // actually applied.
    EXPECT_FALSE(pixelNear(5, 5, Rgb{255, 12, 0}, 6));

    const std::string path = saveScreenshot("GlHarnessTest");
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    // A PNG signature is one byte followed by the letters PNG, so bytes 1 to 3 identify the
    // format.
    EXPECT_EQ(testfiles::readFile(path).substr(1, 3), "PNG");
}

TEST_F(GLManagerTest, WindowOpensWithItsFixedStateServicesAndEmptySettings) {
    EXPECT_EQ(GLManager::getWindowRealSize(), Int2(WINDOW_WIDTH, WINDOW_HEIGHT));
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), WINDOW_WIDTH);
    EXPECT_FALSE(GLManager::isWindowDestroyed());
    EXPECT_FALSE(deviceManager->isFullscreen());

    ASSERT_NE(GLManager::getScene3D(), nullptr);
    ASSERT_NE(GLManager::getKeyboardManager(), nullptr);
    ASSERT_NE(GLManager::getSpriteManager(), nullptr);
    ASSERT_NE(GLManager::getScene2D(), nullptr);
    EXPECT_EQ(GLManager::getScene2D()->ortho2DSize, Int2(WINDOW_WIDTH, WINDOW_HEIGHT));
    EXPECT_EQ(GLManager::getScene2D()->windowSize, Int2(WINDOW_WIDTH, WINDOW_HEIGHT));

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integerState(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integerState(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(integerState(GL_ALPHA_TEST_FUNC), GL_GREATER);
    GLfloat alphaReference = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaReference);
    // Fragments pass the alpha test only when their alpha is above 0.1.
    EXPECT_NEAR(alphaReference, 0.1f, 1e-6f);
    for (const GLenum smoothing : {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH}) {
        EXPECT_TRUE(glIsEnabled(smoothing)) << smoothing;
    }
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    // More than one sample means the default framebuffer really is multisampled, not just that the
    // flag is on.
    EXPECT_GT(integerState(GL_SAMPLES), 1);
    // With an alignment of 1, rows of any byte width are uploaded and read without padding. The
    // odd-sized texture test depends on this.
    EXPECT_EQ(integerState(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integerState(GL_PACK_ALIGNMENT), 1);

    // The 2D mode that init ends with: both faces filled, front faces culled.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(integerState(GL_CULL_FACE_MODE), GL_FRONT);
    // GL_POLYGON_MODE writes the front and back modes, hence two slots.
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    EXPECT_EQ(polygonModes[0], GL_FILL);
    EXPECT_EQ(polygonModes[1], GL_FILL);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // A fresh instance starts with nothing in any of the four typed settings maps.
    XMLSimple& config = deviceManager->getConfig();
    EXPECT_TRUE(config.strings.empty());
    EXPECT_TRUE(config.doubles.empty());
    EXPECT_TRUE(config.ints.empty());
    EXPECT_TRUE(config.bools.empty());
}

TEST_F(GLManagerTest, ExtensionsFileNamesTheVertexBufferExtension) {
    const std::string text = testfiles::readFile("extensions.txt");
    // rfind with a start position of 0 can only match at the beginning, so this is a starts-with
    // check.
    EXPECT_EQ(text.rfind("supported:", 0), 0u) << text.substr(0, 40);
    // Names in the file are separated by spaces, so padding both sides matches the whole name and
    // not a longer one containing it.
    EXPECT_THAT(text, HasSubstr(" GL_ARB_vertex_buffer_object "));
    EXPECT_EQ(text.substr(text.size() - 2), " :");
}

TEST_F(GLManagerTest, UnwritableExtensionsFileGivesAnErrorLineAndANewInstanceOpens) {
    // Deleting the instance clears the deviceManager global and every service GLManager hands out.
    DeviceManager::deleteInstance();
    EXPECT_EQ(deviceManager, nullptr);
    EXPECT_EQ(GLManager::getScene2D(), nullptr);
    EXPECT_EQ(GLManager::getKeyboardManager(), nullptr);

    std::filesystem::remove("extensions.txt");
    // A directory with the file's name makes writing the extensions list fail. newInstance must
    // report the failure and still open the window.
    std::filesystem::create_directory("extensions.txt");
    StderrCapture stderrCapture;
    DeviceManager::newInstance("korvel_gl_tests", "second window", 320, 240, false);
    const std::string errors = stderrCapture.take();
    ASSERT_NE(deviceManager, nullptr);
    EXPECT_THAT(errors, HasSubstr("ERROR : cannot write extensions.txt"));
    EXPECT_TRUE(std::filesystem::is_directory("extensions.txt"));
    EXPECT_EQ(GLManager::getWindowRealSize(), Int2(320, 240));
    // One pump shows the second window runs normally after the failed write.
    pumpFrame();
    EXPECT_FALSE(GLManager::isWindowDestroyed());
}

TEST_F(GLManagerDeathTest, DeviceManagerMisuseIsFatal) {
    // While an instance exists, a second newInstance fails the deviceManager == NULL check.
    // Running it in a child process keeps the fixture's window intact.
    EXPECT_EXIT(DeviceManager::newInstance("again", "", 100, 100, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/DeviceManager",
                                                                     "deviceManager == NULL", nullptr)));
    // The second deleteInstance finds no instance and fails the deviceManager != NULL check.
    const auto deleteTwice = [] {
        DeviceManager::deleteInstance();
        DeviceManager::deleteInstance();
    };
    EXPECT_EXIT(deleteTwice(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/DeviceManager",
                                                                     "deviceManager != NULL", nullptr)));
}

TEST_F(GLManagerDeathTest, TextureFromNoBytesOrABadSizeIsFatal) {
    unsigned char pixel[4] = {1, 2, 3, 4};
    EXPECT_EXIT(GLManager::loadTexture(2, 2, NULL, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/GLManager", "data != NULL",
                                                                     nullptr)));
    // A zero width with the mipmap flag set is refused under the mipmapres == 0 report.
    EXPECT_EXIT(GLManager::loadTexture(0, 1, pixel, true), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/GLManager", "mipmapres == 0",
                                                                     nullptr)));
}

TEST_F(GLManagerTest, OddSizedRgbTextureLoadedBeforeTheFirstFrameKeepsItsRows) {
    // One pixel per row: 3-byte rows that an alignment of 4 would misread.
    unsigned char rows[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The image is 1 wide and 4 tall. Each row is 3 bytes, so an alignment of 4 would shift every
    // row after the first.
    const int texture = GLManager::loadTexture(1, 4, rows, false);
    EXPECT_GT(texture, 0);
    // With a white current colour the texels are not tinted.
    glColor3f(1.0f, 1.0f, 1.0f);
    GLManager::getScene2D()->drawTexture(texture, 100, 100, 40, 160);
    // The 160-pixel quad gives each texel row 40 screen rows (100–140, 140–180, 180–220, 220–260).
    // Each probe falls inside one band.
    expectPixelNear(120, 120, Rgb{255, 0, 0});
    expectPixelNear(120, 160, Rgb{0, 255, 0});
    expectPixelNear(120, 200, Rgb{0, 0, 255});
    expectPixelNear(120, 240, Rgb{255, 255, 255});
    GLManager::unloadTexture(texture);
    // After unloading, the name no longer refers to a texture.
    EXPECT_FALSE(glIsTexture(texture));
}

TEST(GLManagerPacingTest, SleepsOnlyWhileTheLastPumpIsUnderTenMillisecondsAgo) {
    struct Case {
        int64_t elapsed;
        int sleepMs;
    };
    // Sleep is the whole milliseconds left until 10 ms, rounded down. For example, 3500 µs leaves
    // 6500 µs, which gives 6, and 9999 µs leaves 1 µs, which gives 0. Any negative elapsed time
    // sleeps 0.
    const Case cases[] = {
        {0, 10}, {999, 9}, {1000, 9}, {3500, 6}, {9000, 1}, {9999, 0}, {10000, 0}, {250000, 0},
        {-1, 0}, {-3600000000LL, 0},  // the clock stepped back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GLManager::pacingSleepMs(c.elapsed), c.sleepMs) << c.elapsed << " us";
    }
}

// Each pump sleeps until ten milliseconds have passed since the previous
// pump ended, in whole milliseconds: nine at the very least.
TEST_F(GLManagerTest, PumpsKeepAtLeastNineMillisecondsApart) {
    // This first pump sets a previous-pump time, so every period measured in the loop lies between
    // two pumps of this test.
    pumpFrame();
    for (int frame = 0; frame < 21; frame++) {
        pumpFrame();
        // Periods are in microseconds. Rounding down can make a sleep as short as 9 ms, for
        // example 999 µs elapsed sleeps 9, so 9000 is the floor.
        EXPECT_GE(deviceManager->getLastFramePeriod(), 9000) << "frame " << frame;
    }
}

TEST_F(GLManagerTest, ReportedPeriodIsTheClockBetweenPumpsCappedAtTwoHundredMilliseconds) {
    const testclock::StoppedClock clock;
    pumpFrame();
    // The clock is stopped, so the only time that passes between pumps is what advanceMicroseconds
    // adds. The {0, 0} case shows the pacing sleep does not move it. The 250000 advance is capped
    // at 200000.
    const struct {
        int64_t advance;
        int64_t period;
    } cases[] = {
        {250000, 200000}, {3000, 3000}, {200000, 200000}, {199999, 199999}, {12345, 12345}, {0, 0},
    };
    for (const auto& c : cases) {
        clock.advanceMicroseconds(c.advance);
        pumpFrame();
        EXPECT_EQ(deviceManager->getLastFramePeriod(), c.period) << c.advance << " us";
    }
}

TEST_F(GLManagerTest, PumpNoticesAResizeWithoutAReshapeCallback) {
    // The resize arrives asynchronously, so the loop pumps up to 50 frames until the new size
    // shows.
    glutReshapeWindow(640, 480);
    StdoutCapture resizing;
    for (int frame = 0; frame < 50 && GLManager::getWindowRealSize() != Int2(640, 480); frame++) {
        pumpFrame();
    }
    const std::string output = resizing.take();
    EXPECT_THAT(output, HasSubstr("Rescaling to (640,480)\n"));
    EXPECT_EQ(GLManager::getWindowRealSize(), Int2(640, 480));
    EXPECT_EQ(GLManager::getScene2D()->ortho2DSize, Int2(640, 480));
    // The 3D aspect ratio is recomputed from the new size.
    EXPECT_FLOAT_EQ(GLManager::getScene3D()->aspectRatio, 640.0f / 480.0f);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);

    // A window without area (minimised) keeps the last size instead of ending the game.
    StdoutCapture flattened;
    // A zero width or height is enough to skip the update, and neither call prints anything.
    GLManager::noticeWindowSize(640, 0);
    GLManager::noticeWindowSize(0, 0);
    EXPECT_EQ(flattened.take(), "");
    EXPECT_EQ(GLManager::getWindowRealSize(), Int2(640, 480));
}

TEST_F(GLManagerTest, FullscreenOnLinuxOnlyThroughGlut) {
    // Neither request with an explicit size changes the window size or leaves the fullscreen flag
    // set after the pumps.
    deviceManager->setMode(true, 1024, 768);
    deviceManager->setMode(false, 800, 600);
    for (int frame = 0; frame < 3; frame++) {
        pumpFrame();
    }
    EXPECT_FALSE(deviceManager->isFullscreen());
    EXPECT_EQ(GLManager::getWindowRealSize(), Int2(WINDOW_WIDTH, WINDOW_HEIGHT));

    // A size of -1, -1 sets the fullscreen flag at once. The window reaches the screen size only
    // after later pumps.
    deviceManager->setMode(true, -1, -1);
    EXPECT_TRUE(deviceManager->isFullscreen());
    const Int2 screen(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
    for (int frame = 0; frame < 50 && GLManager::getWindowRealSize() != screen; frame++) {
        pumpFrame();
    }
    EXPECT_EQ(GLManager::getWindowRealSize(), screen);
}

TEST_F(GLManagerTest, MouseCallbacksFillSlotsEventsAndPositions) {
    mouseEventsSeenByHook.clear();
    GLManager::setMousePressedEventFunction(recordMouseHook);
    GLManager::setMouseMotionEventFunction(recordMotionHook);

    // After a press and release the left slot reads released, and the no-repeat query has nothing
    // to report.
    GLManager::mouseFunc(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20);
    GLManager::mouseFunc(GLUT_LEFT_BUTTON, GLUT_UP, 11, 21);
    EXPECT_FALSE(GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON));
    EXPECT_FALSE(GLManager::getMouseButtonNoRepeat(GLManager::MOUSE_LEFT_BUTTON));

    GLManager::mouseFunc(7, GLUT_DOWN, 0, 0);  // unknown buttons use the left slot
    EXPECT_TRUE(GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON));
    GLManager::mouseFunc(7, GLUT_UP, 0, 0);

    GLManager::mouseFunc(GLUT_RIGHT_BUTTON, GLUT_DOWN, 5, 5);
    EXPECT_TRUE(GLManager::getMouseButton(GLManager::MOUSE_RIGHT_BUTTON));
    // The no-repeat query reports a held button once per press, while getMouseButton keeps
    // reporting it.
    EXPECT_TRUE(GLManager::getMouseButtonNoRepeat(GLManager::MOUSE_RIGHT_BUTTON));
    EXPECT_FALSE(GLManager::getMouseButtonNoRepeat(GLManager::MOUSE_RIGHT_BUTTON));
    EXPECT_TRUE(GLManager::getMouseButton(GLManager::MOUSE_RIGHT_BUTTON));

    // Motion through motionFunc reaches the hook as held, and passive motion reaches it as not
    // held.
    GLManager::motionFunc(300, 200);
    EXPECT_EQ(motionSeenByHook, Int2(300, 200));
    EXPECT_TRUE(motionHeldSeenByHook);
    GLManager::passiveMotionFunc(30, 40);
    EXPECT_FALSE(motionHeldSeenByHook);
    EXPECT_EQ(GLManager::getMousePosition(), Int2(30, 40));

    // Presses store the GLUT button and state (GLUT_DOWN 0, GLUT_UP 1, right button 2). Motion
    // events carry button -1, with type 2 for held motion and 3 for passive motion.
    const std::vector<MouseEvent> expected = {
        {10, 20, 0, 0}, {11, 21, 0, 1}, {0, 0, 7, 0}, {0, 0, 7, 1}, {5, 5, 2, 0}, {300, 200, -1, 2}, {30, 40, -1, 3},
    };
    const std::vector<MouseEvent>& events = GLManager::getMouseEvents();
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_TRUE(sameEvent(events[i], expected[i])) << "event " << i;
    }
    // The hook saw only the five press and release calls, not the two motion events.
    EXPECT_EQ(mouseEventsSeenByHook.size(), 5u);

    // Positions follow the 2D layer's virtual size when it does not follow the window.
    Scene2D* const scene2D = GLManager::getScene2D();
    scene2D->orthoFollowsWindow = false;
    scene2D->setOrtho2DSize(Int2(400, 300));
    GLManager::passiveMotionFunc(100, 60);
    // Window coordinates are scaled to the virtual 400 x 300 size. 100, 60 becoming 50, 30 means
    // the window is twice that size on each axis.
    EXPECT_EQ(GLManager::getMousePosition(), Int2(50, 30));

    GLManager::setMousePressedEventFunction(NULL);
    GLManager::setMouseMotionEventFunction(NULL);
    // With the hooks removed, one pump empties the event list, so events last a single frame.
    pumpFrame();
    EXPECT_TRUE(GLManager::getMouseEvents().empty());
}

TEST_F(GLManagerTest, ColoursGoToGlAsBytesAndClearDividesBy255) {
    GLManager::setColor(BasicVector<4u, unsigned char>(10, 20, 30, 40));
    EXPECT_EQ(GLManager::getColor(), (BasicVector<4u, unsigned char>(10, 20, 30, 40)));
    // This overload takes alpha first, so (200, 1, 2, 3) is stored as RGBA (1, 2, 3, 200).
    GLManager::setColor(200, 1, 2, 3);  // alpha first
    EXPECT_EQ(GLManager::getColor(), (BasicVector<4u, unsigned char>(1, 2, 3, 200)));

    // Each byte is divided by 255 for glClearColor. The framebuffer then reads back the same
    // bytes, so a tolerance of 0 holds.
    GLManager::clearBackground(BasicVector<4u, unsigned char>(10, 128, 255, 255));
    expectPixelNear(0, 0, Rgb{10, 128, 255}, 0);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{10, 128, 255}, 0);

    pumpFrame();  // the pump leaves white as the current colour
    EXPECT_EQ(GLManager::getColor(), (BasicVector<4u, unsigned char>(255, 255, 255, 255)));
}

TEST(BeforeMainTest, KeepsEveryArgumentWithTheProgramName) {
    char program[] = "korvel";
    char option[] = "--world_dat";
    char value[] = "my world.dat";
    // The array ends with a null pointer, as a C argv does.
    char* argv[] = {program, option, value, nullptr};
    // Every one of argc entries is kept, the program name included. A value containing a space
    // stays one argument.
    EXPECT_EQ(BeforeMain::getArgumentsFromArgv(3, argv),
              (std::vector<std::string>{"korvel", "--world_dat", "my world.dat"}));
    EXPECT_EQ(BeforeMain::getArgumentsFromArgv(1, argv), std::vector<std::string>{"korvel"});
}
