/*
 * Exercises the functions a Lua script can call, each through the ScriptWorldTest fixture, which
 * loads a script into a LuaFuncs host next to a small world. run returns a script error text or an
 * empty string, eval joins the values an expression returns with ", ", and handle fetches the
 * engine object behind a script variable. Each test checks the engine state a call leaves behind:
 * sprite fields, GL matrices and colours, the keyboard tables, config values, world cubes and
 * objects, and sound gains. A failed host check ends the process, so those cases run under
 * EXPECT_EXIT and match the text of the fatal report.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <AL/al.h>
#include <GL/gl.h>

#include <climits>
#include <string>

#include "Animated3DModel.h"
#include "EditText.h"
#include "Editor3D.h"
#include "GLManager.h"
#include "KeyboardManager.h"
#include "OutputCapture.h"
#include "Player.h"
#include "Scene3D.h"
#include "ScriptWorldFixture.h"
#include "TestClock.h"
#include "Sound_OpenAL.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "Utils.h"

using scripttest::eval;
using scripttest::handle;
using scripttest::run;
using testing::ExitedWithCode;

namespace {

// A fatal report of the script host with that condition; the sound library
// may still write its own line on exit.
testing::Matcher<const std::string&> hostCheckReport(const char* condition) {
    // The report has to name the host's source file and the exact failed condition, each on its
    // own line.
    return testing::AllOf(testing::HasSubstr("__FILE__ src/LuaFuncs\n"),
                          testing::HasSubstr("Condition: " + std::string(condition) + "\n"));
}

class ScriptFunctionsTest : public ScriptWorldTest {};

} // namespace

TEST_F(ScriptFunctionsTest, DrawnSpritesTakeTruncatedPositionsAndKeepZeroAnglesAndHotSpots) {
    struct Case {
        const char* call;
        Int2 position;
        float angle;
        Int2 hotSpot;
    };
    // Positions are truncated toward zero (10.9 to 10, -3.2 to -3). An angle of 0 keeps the
    // sprite's angle, while 45.7 sets 45. A hot spot of (0, 0) keeps the old one, while (7.9, 0)
    // sets (7, 0).
    const Case cases[] = {
        {"draw2DSprite(s, 10.9, -3.2)", Int2(10, -3), 30.f, Int2(2, 3)},
        {"draw2DSprite(s, 0, 0, 0)", Int2(0, 0), 30.f, Int2(2, 3)},
        {"draw2DSprite(s, 0, 0, 45.7)", Int2(0, 0), 45.f, Int2(2, 3)},
        {"draw2DSprite(s, 5, 5, 0, 0, 0)", Int2(5, 5), 30.f, Int2(2, 3)},
        {"draw2DSprite(s, 5, 5, 0, 7.9, 0)", Int2(5, 5), 30.f, Int2(7, 0)},
        {"draw2DSprite(s)", Int2(392, 292), 30.f, Int2(2, 3)},
    };
    LuaFuncs& lua = load("s = load2DSprite('red.png')");
    Sprite* const sprite = handle<Sprite>(lua, "s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Reset before each call, so each case shows only what its own call changed.
        sprite->angle = 30.f;
        sprite->hotSpot = Int2(2, 3);
        ASSERT_EQ(run(lua, c.call), "");
        EXPECT_EQ(sprite->position, c.position);
        EXPECT_EQ(sprite->angle, c.angle);
        EXPECT_EQ(sprite->hotSpot, c.hotSpot);
    }
}

// A scheduled sprite of zero duration adds one sprite, is drawn centred on (400, 300) by the next
// draw, and is dropped by the draw after its end.
TEST_F(ScriptFunctionsTest, ScheduledSpriteOfZeroDurationShowsOnceCentred) {
    LuaFuncs& lua = load("");
    const size_t sprites = SpriteManager::getSprites().size();
    glharness::useFlatOrthoView(0, 1, 1, 0, -1, 1);
    GLManager::getScene2D()->set2DMode();
    ASSERT_EQ(run(lua, "scheduleDraw2DSprite('red.png', 0)"), "");
    EXPECT_EQ(SpriteManager::getSprites().size(), sprites + 1);
    lua.callGameDraw2D();
    expectPixelNear(400, 300, {255, 0, 0});
    expectPixelNear(380, 300, {0, 0, 0});
    // Lets the clock run past the zero-length end before the second draw.
    Utils::sleepMs(3);
    lua.callGameDraw2D();
    EXPECT_EQ(SpriteManager::getSprites().size(), sprites) << "dropped after the draw that followed its end";
}

TEST_F(ScriptFunctionsTest, ScheduledTextsStayForTheirDuration) {
    LuaFuncs& lua = load("");
    glharness::useFlatOrthoView(0, 1, 1, 0, -1, 1);
    GLManager::getScene2D()->set2DMode();
    // Time moves only when the clock is advanced, so the end of the duration can be hit exactly.
    const testclock::StoppedClock clock;
    ASSERT_EQ(run(lua, "scheduleDrawTextCenter('MMMM', 150) scheduleDrawTextCenter('MMMM', 150)"), "");
    const auto textShown = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        lua.callGameDraw2D();
        for (int x = 360; x < 440; x++) {
            if (readPixel(x, 300).red > 100) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(textShown()) << "at once";
    // At exactly 150 ms the text still shows, so the end time itself counts as shown.
    clock.advanceMs(150);
    EXPECT_TRUE(textShown()) << "to the end of its duration";
    clock.advanceMs(1);
    // The draw that first finds the texts ended still draws them once, then removes them.
    EXPECT_TRUE(textShown()) << "drawn by the draw that finds it ended";
    EXPECT_FALSE(textShown()) << "then gone";
}

TEST_F(ScriptFunctionsTest, FullScreenFlagTellsOnlyTheLastDraw2D) {
    LuaFuncs& lua = load("s = load2DSprite('red.png')\n"
                         "full = true\n"
                         "Game.draw2D = function() if full then drawSpriteFullscreenStretched(s) end end\n");
    GLManager::getScene2D()->set2DMode();
    // The flag reports only the most recent call of Game.draw2D.
    lua.callGameDraw2D();
    EXPECT_TRUE(lua.getIsDrawnSpriteFullscreen());
    expectPixelNear(400, 10, {255, 0, 0});
    expectPixelNear(110, 590, {255, 0, 0});
    expectPixelNear(90, 300, {0, 0, 0});  // the square picture fits the height; the sides are black
    EXPECT_EQ(handle<Sprite>(lua, "s")->scale, Float2(1.f, 1.f)) << "the stretch is undone after drawing";
    ASSERT_EQ(run(lua, "full = false"), "");
    lua.callGameDraw2D();
    EXPECT_FALSE(lua.getIsDrawnSpriteFullscreen());
}

TEST_F(ScriptFunctionsTest, TextEntryIsCreatedOnceAndReadBack) {
    LuaFuncs& lua = load("");
    // With no entry open, removing returns an empty string.
    EXPECT_EQ(eval(lua, "removeEditTextAndGetText()"), "");
    EXPECT_EQ(lua.getEditText(), nullptr);
    ASSERT_EQ(run(lua, "createEditText(10, 20, 3) createEditText(0, 0, 50, 'xyz')"), "");
    EditText* const entry = lua.getEditText();
    ASSERT_NE(entry, nullptr);
    // The second create is ignored, so the maximum of 3 from the first call still holds and 'd' is
    // dropped.
    EXPECT_EQ(entry->maxLength, 3) << "a second entry is ignored";
    for (int key : {'a', 'b', 'c', 'd'}) {
        entry->injectKeyEvent(key);
    }
    EXPECT_EQ(eval(lua, "removeEditTextAndGetText()"), "abc");
    EXPECT_EQ(lua.getEditText(), nullptr);
}

TEST_F(ScriptFunctionsTest, ColoursChecksAndFog) {
    LuaFuncs& lua = load("");
    ASSERT_EQ(run(lua, "setColor(255, 128, 0, 255) setFogColor(1, 2, 3)"), "");
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.f);
    // Byte channels are divided by 255, so 128 becomes about 0.502.
    EXPECT_NEAR(colour[1], 128 / 255.f, 1e-3);
    // The fog colour takes the three given bytes, with alpha set to 255.
    EXPECT_EQ(lua.getBackgroundAndFogColor(), (BasicVector<4u, unsigned char>(1, 2, 3, 255)));
    // Any channel above 255 fails the host check and ends the process.
    EXPECT_EXIT(run(lua, "setColor(255, 0, 0, 256)"), ExitedWithCode(1),
                hostCheckReport("r < 256 && g < 256 && b < 256 && a < 256"));
}

TEST_F(ScriptFunctionsTest, ModelsAnimateAtTheirPeriod) {
    LuaFuncs& lua = load("m = load3DModelAnimated(250, 'a.obj', 'b.obj') one = load3DModel('a.obj')");
    Animated3DModel* const model = handle<Animated3DModel>(lua, "m");
    EXPECT_EQ(model->frames.size(), 2u);
    EXPECT_EQ(model->period, 250);
    EXPECT_EQ(handle<Animated3DModel>(lua, "one")->frames.size(), 1u);
    struct Case {
        const char* speed;
        int period;
    };
    // The period is 100000 divided by the speed and truncated: 100 gives 1000, 200 gives 500, 3
    // gives 33333. A speed of 0 gives INT_MAX / 2, and -0.0 gives its negative.
    for (const Case& c : {Case{"100", 1000}, Case{"200", 500}, Case{"3", 33333}, Case{"0", INT_MAX / 2}, Case{"-0.0", -INT_MAX / 2}}) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(run(lua, std::string("setModelAnimationSpeed(m, ") + c.speed + ")"), "");
        EXPECT_EQ(model->period, c.period);
    }
    ASSERT_EQ(run(lua, "stopModelAnimation(m)"), "");
    EXPECT_FALSE(model->running);
    // Starting again after a zero speed sets it running, and drawing and unloading other handles
    // are accepted.
    ASSERT_EQ(run(lua, "setModelAnimationSpeed(m, 0) startModelAnimation(m) draw3DModel(m) unload3DModel(one)"), "");
    EXPECT_TRUE(model->running);
}

// A handle is checked against what the script holds: the wrong kind of
// handle and a released one end the program with a report, not a crash.
TEST_F(ScriptFunctionsTest, WrongOrReleasedHandlesAreFatal) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"draw3DModel(s)", "Not a model of load3DModel: another kind of handle, or a model already unloaded."},
        {"unload3DModel(m) draw3DModel(m)",
         "Not a model of load3DModel: another kind of handle, or a model already unloaded."},
        {"unload2DSprite(s) draw2DSprite(s)",
         "Not a sprite of load2DSprite: another kind of handle, or a sprite already unloaded."},
        {"drawSpriteFullscreen(m)",
         "Not a sprite of load2DSprite: another kind of handle, or a sprite already unloaded."},
        {"playSound(s)", "Not a sound of loadSound: another kind of handle."},
    };
    // Each case runs in its own child process, so an unload in one case does not carry into the
    // next.
    LuaFuncs& lua = load("s = load2DSprite('red.png') m = load3DModel('a.obj') w = loadSound('silence.wav')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EXIT(run(lua, c.code), ExitedWithCode(1), testing::HasSubstr("Message: " + std::string(c.message) + "\n"));
    }
}

TEST_F(ScriptFunctionsTest, PlacementMovesTheModelViewMatrix) {
    struct Case {
        const char* call;
        Float3 translation;
    };
    // setCurrentPosition counts in blocks of 8 units, so (2, 0, -1) becomes (16, 0, -8); the Real
    // and object forms take units as given, and move3DPosition adds to the current place.
    const Case cases[] = {
        {"setCurrentPosition(2, 0, -1)", Float3(16.f, 0.f, -8.f)},
        {"setCurrentPositionReal(1.5, 2, -3)", Float3(1.5f, 2.f, -3.f)},
        {"setCurrentPositionReal(1, 1, 1) move3DPosition(1, 2, 3)", Float3(2.f, 3.f, 4.f)},
        {"setCurrentObjectPosition(4, 5, 6)", Float3(4.f, 5.f, 6.f)},
    };
    LuaFuncs& lua = load("");
    Scene3D& scene = *GLManager::getScene3D();
    // Camera at the origin and unturned, so the modelview translation is exactly the placement.
    scene.camera.setPosition(Float3(0.f, 0.f, 0.f));
    scene.camera.setAngleX(0.f);
    scene.camera.setAngleY(0.f);
    scene.updateCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(run(lua, c.call), "");
        float matrix[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        EXPECT_EQ(Float3(matrix[12], matrix[13], matrix[14]), c.translation);
    }
}

TEST_F(ScriptFunctionsTest, PointBehindTheCameraHasNoScreenPosition) {
    LuaFuncs& lua = load("");
    Camera& camera = GLManager::getScene3D()->camera;
    camera.setPosition(Float3(0.f, 0.f, 0.f));
    camera.setAngleX(0.f);
    camera.setAngleY(0.f);
    // A point behind the camera gives (-10000, -10000); one ahead on the axis gives the window
    // centre.
    EXPECT_EQ(eval(lua, "get2DPosFrom3D(0, 0, 50)"), "-10000, -10000");
    EXPECT_EQ(eval(lua, "get2DPosFrom3D(0, 0, -50)"), "400, 300");
}

TEST_F(ScriptFunctionsTest, KeyQueriesReadTheHeldTable) {
    LuaFuncs& lua = load("");
    KeyboardManager& keys = *GLManager::getKeyboardManager();
    keys.keyPressed['e'] = true;
    keys.keyPressed[KeyboardManager::KEYASCII_F1] = true;
    // getKey only reads keyPressed; getKeyNoRepeat also sets keyConsumed, so a second query
    // answers false until it is cleared.
    EXPECT_EQ(eval(lua, "getKey('e'), getKey('e'), getKey('f')"), "true, true, false");
    EXPECT_EQ(eval(lua, "getKeyNoRepeat('e'), getKeyNoRepeat('e')"), "true, false");
    // A release is modelled by clearing both tables before the next press.
    keys.keyPressed['e'] = false;
    keys.keyConsumed['e'] = false;
    keys.keyPressed['e'] = true;
    EXPECT_EQ(eval(lua, "getKeyNoRepeat('e')"), "true") << "again after a release";
    EXPECT_EQ(eval(lua, "getKey('ASCII:256'), getKeyNoRepeat('ASCII:256')"), "true, false")
        << "F1 held; the no-repeat query reads code 0";
    // "ASCII:n" names a key by code; an empty, too large or negative code reads false.
    EXPECT_EQ(eval(lua, "getKey('ASCII:101'), getKey('ASCII:'), getKey('ASCII:999'), getKey('ASCII:-5')"),
              "true, false, false, false");

    Editor3D editor(*font, &world->getIndexedWorld(), "world.dat", "world.lua");
    bool editing = false;
    lua.inject(world.get(), &editor, &editing);
    // While the cube-type dialog step is nonzero, key queries answer false.
    editor.cubeTypeCreationStep = 1;
    keys.keyPressed['g'] = true;
    EXPECT_EQ(eval(lua, "getKey('e'), getKeyNoRepeat('g')"), "false, false") << "the cube-type dialog is open";
    EXPECT_TRUE(keys.keyConsumed['g']) << "the press is taken all the same";
    editor.cubeTypeCreationStep = 0;
    EXPECT_EQ(eval(lua, "getKey('e'), getKeyNoRepeat('g')"), "true, false");
}

TEST_F(ScriptFunctionsTest, EditorFunctionsFollowTheMode) {
    LuaFuncs& lua = load("");
    Editor3D editor(*font, &world->getIndexedWorld(), "world.dat", "world.lua");
    bool editing = true;
    lua.inject(world.get(), &editor, &editing);
    // Cursor cells are reported in units of 8: (1, 2, -3) becomes (8, 16, -24).
    editor.cursorIndex = Int3(1, 2, -3);
    EXPECT_EQ(eval(lua, "isEditorMode(), getEditorCursorPosition()"), "true, 8, 16, -24");
    ASSERT_EQ(run(lua, "startCubeCreation(8, 8, 8)"), "");
    EXPECT_FALSE(editor.isManagingOnlyCube()) << "nothing in editing mode";
    // In editing mode startCubeCreation does nothing and manageCubeCreation returns zeros.
    EXPECT_EQ(eval(lua, "manageCubeCreation()"), "0, 0, 0, 0, 0, 0, 0");
    // Outside editing mode, sizes 8, 16 and 24 become 1, 2 and 3 in the returned values.
    ASSERT_EQ(run(lua, "setEditorMode(false) startCubeCreation(8, 16, 24)"), "");
    EXPECT_FALSE(editing);
    EXPECT_TRUE(editor.isManagingOnlyCube());
    EXPECT_EQ(eval(lua, "manageCubeCreation()"), "0, 1, 2, 3, 1, 2, 3");
}

TEST_F(ScriptFunctionsTest, InputTimeAndWindow) {
    // The clock is stopped, so frame periods and getTime change only when it is advanced.
    const testclock::StoppedClock clock;
    LuaFuncs& lua = load("");
    EXPECT_EQ(eval(lua, "getWindowSize()"), "800, 600");

    // The period between the last two frames, in microseconds; arguments are ignored.
    pumpFrame();
    clock.advanceMicroseconds(12345);
    pumpFrame();
    EXPECT_EQ(eval(lua, "getPeriodDuration(1, 2)"), "12345");

    const int now = Utils::getTime();
    EXPECT_EQ(eval(lua, "getTime()"), std::to_string(now));
    clock.advanceMs(250);
    EXPECT_EQ(eval(lua, "getTime()"), std::to_string(now + 250));

    // Left, middle, right, wheel up, wheel down, then the pointer in window pixels.
    GLManager::passiveMotionFunc(120, 340);
    GLManager::mouseFunc(GLManager::MOUSE_RIGHT_BUTTON, GLManager::MOUSE_BUTTON_DOWN, 120, 340);
    GLManager::mouseFunc(GLManager::MOUSE_WHEEL_UP, GLManager::MOUSE_BUTTON_DOWN, 120, 340);
    // Right and wheel up are held; the position is the last pointer motion.
    EXPECT_EQ(eval(lua, "getMouseInfos()"), "false, false, true, true, false, 120, 340");
    GLManager::mouseFunc(GLManager::MOUSE_RIGHT_BUTTON, GLManager::MOUSE_BUTTON_UP, 120, 340);
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_DOWN, 120, 340);
    GLManager::passiveMotionFunc(7, 9);
    // Wheel up still reads true, since no up event was sent for it.
    EXPECT_EQ(eval(lua, "getMouseInfos()"), "true, false, false, true, false, 7, 9");
}

TEST_F(ScriptFunctionsTest, PlayerAndCamera) {
    struct Case {
        const char* code;
        const char* expressions;
        const char* values;
    };
    // Fly mode zeroes the speed; movement types read walk 0, car 1, fly 2, none 3; the yaw is
    // brought into -180 to 180, so 270 reads -90 and 190 reads -170.
    const Case cases[] = {
        {"setPlayerSpeed(100, 0, -50)", "getPlayerSpeed()", "100, 0, -50"},
        {"setPlayerSpeed(100, 3, 4) setPlayerMovementFly()", "getPlayerSpeed()", "0, 0, 0"},
        {"setPlayerMovementFly()", "getPlayerMovementType()", "2"},
        {"setPlayerMovementCar()", "getPlayerMovementType()", "1"},
        {"setPlayerMovementNone()", "getPlayerMovementType()", "3"},
        {"setPlayerMovementWalk()", "getPlayerMovementType()", "0"},
        {"setPlayerPositionReal(1, 2.5, -3)", "getPlayerPositionReal()", "1, 2.5, -3"},
        {"setCameraAngleAndDistance(0, 270, 30)", "getCameraAngleAndDistance()", "0, -90, 30"},
        {"setCameraAngleAndDistance(-45, 190, 12.5)", "getCameraAngleAndDistance()", "-45, -170, 12.5"},
        {"", "cartesianCoordFromSphericalCoord(0, -90, 10)", "10, 0, 0"},
    };
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(run(lua, c.code), "");
        EXPECT_EQ(eval(lua, c.expressions), c.values);
    }
    // The distance is written to the player as well.
    EXPECT_EQ(world->getPlayer()->cameraDistance, 12.5f);
    ASSERT_EQ(run(lua, "x, y, z = cartesianCoordFromSphericalCoord(0, 0, 10)"), "");
    EXPECT_EQ(eval(lua, "math.abs(x) < 1e-5, math.abs(y) < 1e-5, math.abs(z + 10) < 1e-5"), "true, true, true")
        << "angle B = 0 points along -z";
    GLManager::getScene3D()->camera.setPosition(Float3(3.f, 4.f, 5.f));
    EXPECT_EQ(eval(lua, "getCameraPositionReal()"), "3, 4, 5");
}

TEST_F(ScriptFunctionsTest, CubeEditsAndQueries) {
    struct Case {
        const char* code;
        const char* expressions;
        const char* values;
    };
    // A zero-size block adds nothing, and a size of 2 fills cells 0 to 1 on each axis. Type 0 on a
    // filled cell keeps type 2, and 1.9 is truncated to 1. The sphere of type -1 clears cells 8 to
    // 11 on x and leaves 7 and 12.
    const Case cases[] = {
        {"addCubesParallelepiped(0, 0, 0, 0, 5, 5, 1)", "getCubeTypeAt(0, 0, 0), getCubeTypeAt(0, 1, 1)", "-1, -1"},
        {"addCubesParallelepiped(0, 0, 0, 2, 2, 2, 1)",
         "getCubeTypeAt(0, 0, 0), getCubeTypeAt(1, 1, 1), getCubeTypeAt(1, 0, 1), getCubeTypeAt(2, 0, 0), "
         "getCubeTypeAt(0, -1, 0)",
         "1, 1, 1, -1, -1"},
        {"createCube(3, 4, 5, 2)", "getCubeTypeAt(3, 4, 5)", "2"},
        {"createCube(3, 4, 5, 0)", "getCubeTypeAt(3, 4, 5)", "2"},
        {"removeCube(3, 4, 5)", "getCubeTypeAt(3, 4, 5)", "-1"},
        {"createCube(-2, 0, 0, 1.9)", "getCubeTypeAt(-2, 0, 0)", "1"},
        {"", "getCollidingCubeInfosPosReal(4, 4, 4)", "1, 8, 8, 8, 16, 16, 16"},
        {"", "getCollidingCubeInfosPosReal(100, 4, 4)", "-1, 0, 0, 0, 0, 0, 0"},
        {"addCubesParallelepiped(5, 5, 5, 16, 16, 16, 0) addCubesSphere(10, 10, 10, 17.9, -1)",
         "getCubeTypeAt(10, 10, 10), getCubeTypeAt(11, 10, 10), getCubeTypeAt(8, 10, 10), "
         "getCubeTypeAt(7, 10, 10), getCubeTypeAt(12, 10, 10)",
         "-1, -1, -1, 0, 0"},
    };
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(run(lua, c.code), "");
        EXPECT_EQ(eval(lua, c.expressions), c.values);
    }
}

TEST_F(ScriptFunctionsTest, ObjectsAreCreatedFoundAndRemovedByPosition) {
    LuaFuncs& lua = load("initActiveObjects('coin', 'door')\n"
                         "coin = { load = function() end, manage = function() end, draw = function() end,\n"
                         "         uninit = function() end, unload = function() end,\n"
                         "         init = function() seen = getObjectLocalVariableString('init') end }\n");
    struct Case {
        const char* code;
        const char* expressions;
        const char* values;
    };
    // Two points in the same cell find the same object; an unknown type such as 'chest' creates
    // nothing; removal needs the object's own position, so 4.5 misses.
    const Case cases[] = {
        {"", "getObjectTypeAt(4, 4, 4)", ""},
        {"createObject(4, 4, 4, 'door', false)", "getObjectTypeAt(4, 4, 4), getObjectTypeAt(7, 1, 7)", "door, door"},
        {"createObject(40, 4, 4, 'chest', false)", "getObjectTypeAt(40, 4, 4)", ""},
        {"", "removeObject(4.5, 4, 4), getObjectTypeAt(4, 4, 4)", "false, door"},
        {"", "removeObject(4, 4, 4), getObjectTypeAt(4, 4, 4)", "true, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(run(lua, c.code), "");
        EXPECT_EQ(eval(lua, c.expressions), c.values);
    }
    ASSERT_EQ(run(lua, "createObject(2, 2, 2, 'coin', false, 'gold:5')"), "");
    StdoutCapture stdoutCapture;
    // Managing the world runs the object's init, which prints and reads its "init" text.
    world->getIndexedWorld().manage();
    EXPECT_EQ(stdoutCapture.take(), "coin init\n");
    EXPECT_EQ(eval(lua, "seen"), "gold:5") << "the init text is the object's text variable \"init\"";
}

TEST_F(ScriptFunctionsTest, SaveRequestsUseTheWorldFileNameByDefault) {
    LuaFuncs& lua = load("");
    // Each load request is read once and then cleared; the default name is the world file with
    // ".savegame" appended.
    ASSERT_EQ(run(lua, "loadGame() loadGame() saveGame()"), "");
    EXPECT_EQ(lua.getLoadGameFile(), "world.dat.savegame");
    EXPECT_EQ(lua.getLoadGameFile(), "");
    EXPECT_EQ(lua.getSaveGameFile(), "world.dat.savegame");
    ASSERT_EQ(run(lua, "createCube(0, 0, 0, 1) saveWorld('copy.dat')"), "");
    EXPECT_TRUE(std::filesystem::exists("copy.dat"));
}

TEST_F(ScriptFunctionsTest, SettingsAreWrittenIntoTheStore) {
    LuaFuncs& lua = load("");
    // The values are written into the device manager's config store, one map per type.
    ASSERT_EQ(run(lua, "changeConfigValueBool('fast_shadows', 0) changeConfigValueBool('b', nil) "
                       "changeConfigValueInt('i', 7.9) changeConfigValueString('s', 'sky2') "
                       "changeConfigValueDouble('d', 2.25)"),
              "");
    XMLSimple& config = deviceManager->getConfig();
    EXPECT_TRUE(config.bools.at("fast_shadows")) << "0 is a true value in Lua";
    ASSERT_EQ(config.bools.count("b"), 1u) << "nil is written as false";
    EXPECT_FALSE(config.bools.at("b"));
    // Integers are truncated, so 7.9 is stored as 7.
    EXPECT_EQ(config.ints.at("i"), 7);
    EXPECT_EQ(config.strings.at("s"), "sky2");
    EXPECT_EQ(config.doubles.at("d"), 2.25);
}

TEST_F(ScriptFunctionsTest, SoundVolumeIsClampedToAByte) {
    LuaFuncs& lua = load("w = loadSound('silence.wav')");
    const Sound_OpenAL* const sound = handle<Sound_OpenAL>(lua, "w");
    struct Case {
        const char* volume;
        float gain;
    };
    // The volume is scaled to a byte and clamped, then divided by 256: 1.0 gives 255 / 256, 0.5
    // gives 128 / 256, -1 gives 0 and 9 gives 255 / 256.
    for (const Case& c : {Case{"1.0", 255 / 256.f}, Case{"0.5", 128 / 256.f}, Case{"-1", 0.f}, Case{"9", 255 / 256.f}}) {
        SCOPED_TRACE(c.volume);
        ASSERT_EQ(run(lua, std::string("setSoundVolume(w, ") + c.volume + ")"), "");
        float gain = -1.f;
        alGetSourcef(sound->source, AL_GAIN, &gain);
        EXPECT_NEAR(gain, c.gain, 1e-3);
    }
    ASSERT_EQ(run(lua, "playSound(w) playing = isPlayingSound(w) stopSound(w)"), "");
    // After stopSound the query answers 0, and loading the same file again returns the same
    // handle.
    EXPECT_EQ(eval(lua, "isPlayingSound(w), loadSound('silence.wav') == w"), "0, true");
}
