// Script calls with far, huge or non-finite values: each prints one error
// line, does nothing, and the script goes on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "IndexedWorld.h"
#include "OutputCapture.h"
#include "Player.h"
#include "SavedGame.h"
#include "Scene3D.h"
#include "ScriptWorldFixture.h"
#include "TestFiles.h"
#include "WorldRegion.h"

using scripttest::eval;
using scripttest::run;

namespace {

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        count++;
    }
    return count;
}

// A script call and the one line it prints on standard error.
struct Refusal {
    const char* call;
    const char* line;
};

void expectRefusals(LuaFuncs& lua, const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
        StderrCapture stderrCapture;
        ASSERT_EQ(run(lua, refusal.call), "") << refusal.call;
        EXPECT_EQ(stderrCapture.take(), refusal.line) << refusal.call;
    }
}

} // namespace

class ScriptLimitsTest : public ScriptWorldTest {
protected:
    int objectCount() const {
        int count = 0;
        IndexedWorld& cubes = world->getIndexedWorld();
        const Int3 size = cubes.getTableRegionSize();
        for (int i = 0; i < size.x() * size.y() * size.z(); i++) {
            const Int3 t(i % size.x(), i / size.x() % size.y(), i / (size.x() * size.y()));
            count += int(cubes.getWorldRegionFromTableRegionIndex(t)->getCustomObjects().size());
        }
        return count;
    }
};

TEST_F(ScriptLimitsTest, FarOrNonFiniteWorldCallsAreRefusedAndTheScriptGoesOn) {
    LuaFuncs& lua = load("T = {load = function() end, init = function() end, manage = function() end,\n"
                         "     draw = function() end, uninit = function() end, unload = function() end}\n"
                         "initActiveObjects('T')\n");
    const char* const calls[] = {
        "createCube(1e12, -1e12, 1e12, 1)",
        "createCube(1000000, 12, 1000000, 1)",
        "createCube(1e8, 0, 0, 1)",
        "createCube(2147483647, 0, 0, 1)",
        "createCube(0/0, 0, 0, 1)",
        "createCube(0, 0, 0, 1e300)",
        "removeCube(-1e300, 0, 0)",
        "createObject(1e9, 0, 0, 'T', false)",
        "createObject(0/0, 0, 0, 'T', true)",
        "createObject(0, 1/0, 0, 'T', false)",
        "addCubesSphere(3, 12, 3, 100000, 1)",
        "addCubesSphere(3, 12, 3, 1e300, 1)",
        "addCubesParallelepiped(-100000, 0, -100000, 100000, 5, 100000, 1)",
        "addCubesParallelepiped(-1000, 0, -1000, 1000, 5, 1000, 1)",
    };
    for (const char* call : calls) {
        StderrCapture stderrCapture;
        ASSERT_EQ(run(lua, call), "") << call;
        const std::string err = stderrCapture.take();
        EXPECT_EQ(countOf(err, "ERROR : "), 1u) << call << ": " << err;
        EXPECT_EQ(world->getIndexedWorld().getTableRegionSize(), Int3(2, 2, 2)) << call;
        EXPECT_EQ(objectCount(), 0) << call;
        EXPECT_EQ(eval(lua, "getCubeTypeAt(0, 0, 0), getCubeTypeAt(3, 12, 3)"), "-1, -1") << call;
    }
    EXPECT_EQ(eval(lua, "getCubeTypeAt(1e300, 0/0, 2147483647), getObjectTypeAt(0/0, 0, 0)"), "-1, ");
    EXPECT_EQ(eval(lua, "removeObject(0/0, 1e300, 0)"), "false");
    // The same calls within the world work.
    ASSERT_EQ(run(lua, "createCube(3, 4, 5, 1) createObject(8, 8, 8, 'T', false)"), "");
    EXPECT_EQ(eval(lua, "getCubeTypeAt(3, 4, 5), getObjectTypeAt(8, 8, 8)"), "1, T");
}

// Player and camera values that are no numbers, or a player position beyond
// the world, are refused and the old values stay; global variables keep to
// the range of an int.
TEST_F(ScriptLimitsTest, NonFinitePlayerCameraAndVariableValuesAreRefused) {
    LuaFuncs& lua = load("");
    ASSERT_EQ(run(lua, "setPlayerPositionReal(1, 2, 3) setPlayerSpeed(4, 5, 6) "
                       "setCameraAngleAndDistance(10, 20, 30) setGlobalVar('v', 7)"),
              "");
    const std::string before = eval(lua, "getPlayerPositionReal()") + " | " + eval(lua, "getPlayerSpeed()") +
                               " | " + eval(lua, "getCameraAngleAndDistance()") + " | " + eval(lua, "getGlobalVar('v')");
    const char* const calls[] = {
        "setPlayerPositionReal(0/0, 0, 0)",
        "setPlayerPositionReal(0, 1e30, 0)",
        "setPlayerSpeed(1/0, 0, 0)",
        "setPlayerSpeed(0, 1e300, 0)",
        "setCameraAngleAndDistance(0/0, 0, 30)",
        "setCameraAngleAndDistance(0, 0, -1/0)",
        "setGlobalVar('v', 1e300)",
        "setGlobalVar('v', 0/0)",
        "addToGlobalVar('v', 1e300)",
        "addToGlobalVar('v', 2147483647)",
    };
    for (const char* call : calls) {
        StderrCapture stderrCapture;
        ASSERT_EQ(run(lua, call), "") << call;
        const std::string err = stderrCapture.take();
        EXPECT_EQ(countOf(err, "ERROR : "), 1u) << call << ": " << err;
        const std::string after = eval(lua, "getPlayerPositionReal()") + " | " + eval(lua, "getPlayerSpeed()") +
                                  " | " + eval(lua, "getCameraAngleAndDistance()") + " | " +
                                  eval(lua, "getGlobalVar('v')");
        EXPECT_EQ(after, before) << call;
    }
    EXPECT_EQ(eval(lua, "addToGlobalVar('v', 1e300)"), "7");
    EXPECT_EQ(eval(lua, "addToGlobalVar('w', -2147483648)"), "-2147483648");
    EXPECT_EQ(eval(lua, "addToGlobalVar('v', 2.9)"), "9");
}

// A refusal names the values as the script gave them, to the last digit: a
// value just past a bound must not read as if it lay within.
TEST_F(ScriptLimitsTest, RefusalsGiveTheValuesExactly) {
    expectRefusals(load(""), {
        {"setGlobalVar('big', 2147483647) addToGlobalVar('big', 1)",
         "ERROR : addToGlobalVar: the value 2147483648 does not fit in a global variable (an int); nothing done\n"},
        {"setGlobalVar('v', -2147483649.5)",
         "ERROR : setGlobalVar: the value -2147483649.5 does not fit in a global variable (an int); nothing done\n"},
        {"createCube(1234567, 0, 0, 1)",
         "ERROR : createCube: the cube (1234567, 0, 0) lies outside the world (cube indices within 160 of the "
         "origin); nothing done\n"},
        {"setPlayerPositionReal(1280.0625, 0, 0.1)",
         "ERROR : setPlayerPositionReal: the position (1280.0625, 0, 0.1) lies outside the world: positions must be "
         "finite and lie within 1280 of the origin on every axis; nothing done\n"},
    });
}

// A saved game whose player position is no number or lies beyond the world
// is damaged: an error line, and the player stays where it stands.
TEST_F(ScriptLimitsTest, SavedPlayerPositionBeyondTheWorldChangesNothing) {
    const float limit = world->getIndexedWorld().getWorldLimit();
    const Float3 saved[] = {Float3(NAN, 0.f, 0.f), Float3(0.f, INFINITY, 0.f), Float3(0.f, 0.f, -limit * 2.f)};
    world->getPlayer()->setPosition(Float3(1.f, 2.f, 3.f));
    for (const Float3& position : saved) {
        const float fields[5] = {position.x(), position.y(), position.z(), 0.f, 0.f};
        const int32_t type = 0;
        std::string bytes(reinterpret_cast<const char*>(fields), sizeof(fields));
        bytes.append(reinterpret_cast<const char*>(&type), sizeof(type));
        testfiles::writeFile("far.savegame", bytes);
        SavedGame::Variables variables;
        StderrCapture stderrCapture;
        EXPECT_FALSE(SavedGame::load("far.savegame", *world, variables));
        const std::string err = stderrCapture.take();
        EXPECT_EQ(countOf(err, "ERROR : "), 1u) << err;
        EXPECT_EQ(world->getPlayer()->getPosition(), Float3(1.f, 2.f, 3.f));
    }
}

// A box or ball edit refused for its size or its reach names the cubes as the
// call gave them (8-unit cubes here, so world units would read otherwise).
TEST_F(ScriptLimitsTest, RefusedEditsNameTheCubesOfTheCall) {
    expectRefusals(load(""), {
        {"addCubesParallelepiped(-150, 0, -150, 150, 50, 150, 1)",
         "ERROR : No box edit between cubes (-150, 0, -150) and (150, 50, 150): one edit may visit at most 4194304 "
         "cubes\n"},
        {"addCubesSphere(2, 3, -4, 700, 1)",
         "ERROR : No ball edit at cube (2, 3, -4): one edit may visit at most 4194304 cubes\n"},
        {"addCubesSphere(3, 12, 3, 100000, -1)",
         "ERROR : No ball edit at cube (3, 12, 3): positions must be finite and lie within 1280 of the origin on "
         "every axis\n"},
    });
}
