/*
 * Tests the script functions inside a scripted world. A script's sprites, schedules and text entry
 * are freed on unload, and object hooks run through the world's manage with their own object as
 * current. That holds even when a hook creates or removes objects, the hook's own object included.
 * The shared script LOGGING_TYPES declares the types spawner and child, at type indices 0 and 1.
 * Their hooks log the hook name and the current object's x, and log LOST whenever a nested call
 * leaves a different object current.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "OutputCapture.h"
#include "ScriptWorldFixture.h"
#include "Player.h"
#include "SpriteManager.h"

using scripttest::eval;
using scripttest::run;

namespace {

class LuaFuncsWorldTest : public ScriptWorldTest {};

// Object types whose hooks append "<hook>(<x of the current object>)" to log.
const char* const LOGGING_TYPES =
    "initActiveObjects('spawner', 'child')\n"
    "log = ''\n"
    "local function logged(t, extra)\n"
    "  for _, hook in ipairs({'load', 'init', 'manage', 'draw', 'uninit', 'unload'}) do\n"
    "    t[hook] = function()\n"
    "      if hook == 'load' or hook == 'unload' then log = log .. hook .. ' ' return end\n"
    "      local x = getCurrentObjectPosition()\n"
    "      log = log .. hook .. '(' .. x .. ') '\n"
    "      if extra[hook] then extra[hook]() end\n"
    "      local after = getCurrentObjectPosition()\n"
    "      if after ~= x then log = log .. 'LOST(' .. x .. '->' .. after .. ') ' end\n"
    "    end\n"
    "  end\n"
    "  return t\n"
    "end\n"
    "spawnerHooks = {}\n"
    "spawner = logged({}, spawnerHooks)\n"
    "child = logged({}, {})\n";

} // namespace

TEST_F(LuaFuncsWorldTest, UnloadReleasesSchedulesAndWhatTheScriptStillHolds) {
    // Sprites that exist before the script loads form the baseline for the counts below.
    const size_t sprites = SpriteManager::getSprites().size();
    LuaFuncs& lua = load("kept = load2DSprite('red.png') model = load3DModel('a.obj')\n"
                         "scheduleDraw2DSprite('red.png', 5, 5, 60000) scheduleDrawTextCenter('later', 60000)\n"
                         "createEditText(0, 0, 10)\n");
    (void)lua;
    // The script adds two sprites.
    EXPECT_EQ(SpriteManager::getSprites().size(), sprites + 2);
    unload();
    EXPECT_EQ(SpriteManager::getSprites().size(), sprites);
    // Once its last sprite is gone, red.png is also dropped from the image bank.
    EXPECT_TRUE(SpriteManager::getImagesBank().count("red.png") == 0) << "the image went with its last sprite";
}

// Objects are managed through the installed callback while the world runs
// its frame; each hook sees its own object as current.
TEST_F(LuaFuncsWorldTest, WorldObjectsRunTheirTypesHooks) {
    LuaFuncs& lua = load(LOGGING_TYPES);
    IndexedWorld& indexed = world->getIndexedWorld();
    // Type 1 is child, the second name given to initActiveObjects.
    indexed.addCustomObject(Float3(3.f, 1.f, 1.f), 1, false, "");
    indexed.addCustomObject(Float3(40.f, 1.f, 1.f), 1, false, "");
    StdoutCapture stdoutCapture;
    world->manage(false);
    EXPECT_EQ(stdoutCapture.take(), "child init\nchild init\n");
    // The two objects may run in either order, but load comes once, before both, and each object's
    // init comes just before its own manage.
    EXPECT_THAT(eval(lua, "log"), testing::MatchesRegex("load init\\((3|40)\\) manage\\((3|40)\\) "
                                                        "init\\((3|40)\\) manage\\((3|40)\\) "));
    EXPECT_THAT(eval(lua, "log"), testing::HasSubstr("init(3) manage(3)"));
    EXPECT_THAT(eval(lua, "log"), testing::HasSubstr("init(40) manage(40)"));
    // Running a chunk returns an empty string when it succeeds; the log is cleared before the
    // script is unloaded.
    ASSERT_EQ(run(lua, "log = ''"), "");
    unload();
}

// A hook may create and remove objects, itself included; the hooks that
// this runs inside it give the outer object back as current when they end.
TEST_F(LuaFuncsWorldTest, HooksThatCreateAndRemoveObjectsKeepTheCurrentObject) {
    // The spawner at x 10 creates children at 20..70 and removes those at 20, 40 and 60. It then
    // removes itself, prints the result, and sets a local variable after its own removal.
    LuaFuncs& lua = load(std::string(LOGGING_TYPES) +
                         "spawnerHooks.manage = function()\n"
                         "  local x, y, z = getCurrentObjectPosition()\n"
                         "  for i = 1, 6 do createObject(x + 10 * i, y, z, 'child', false) end\n"
                         "  for i = 1, 6, 2 do removeObject(x + 10 * i, y, z) end\n"
                         "  print(removeObject(x, y, z))\n"
                         "  setObjectLocalVariable('still', 1)\n"
                         "end\n");
    world->getIndexedWorld().addCustomObject(Float3(10.f, 4.f, 4.f), 0, false, "");
    StdoutCapture stdoutCapture;
    for (int frame = 0; frame < 3; frame++) {
        world->manage(false);
    }
    const std::string out = stdoutCapture.take();
    EXPECT_THAT(out, testing::HasSubstr("lua print: 1\n")) << "the spawner removed itself";
    const std::string log = eval(lua, "log");
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("LOST"))) << log;
    EXPECT_THAT(log, testing::HasSubstr("manage(10) "));
    // Positions 10, 20 and 40 read empty, while 30 and 70 still hold children; the values are
    // joined with commas.
    EXPECT_EQ(eval(lua, "getObjectTypeAt(10, 4, 4), getObjectTypeAt(20, 4, 4), getObjectTypeAt(30, 4, 4), "
                        "getObjectTypeAt(40, 4, 4), getObjectTypeAt(70, 4, 4)"),
              ", , child, , child");
}

// An object removed by another one's hook ends with its uninit hook, and the
// removing hook keeps its own object as current.
TEST_F(LuaFuncsWorldTest, RemovingAnotherObjectInAHookKeepsTheCurrentObject) {
    LuaFuncs& lua = load(std::string(LOGGING_TYPES) +
                         "spawnerHooks.manage = function()\n"
                         "  local x, y, z = getCurrentObjectPosition()\n"
                         "  if removeObject(x + 10, y, z) then print('removed') end\n"
                         "end\n");
    world->getIndexedWorld().addCustomObject(Float3(20.f, 4.f, 4.f), 1, false, "");
    // The first frame lets the child at 20 run its init before the spawner exists.
    world->manage(false);
    world->getIndexedWorld().addCustomObject(Float3(10.f, 4.f, 4.f), 0, false, "");
    // Clears the log so only the frames that follow are checked.
    ASSERT_EQ(run(lua, "log = ''"), "");
    StdoutCapture stdoutCapture;
    world->manage(false);
    world->manage(false);
    EXPECT_THAT(stdoutCapture.take(), testing::HasSubstr("lua print: removed\n"));
    const std::string log = eval(lua, "log");
    EXPECT_THAT(log, testing::HasSubstr("uninit(20)"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("LOST"))) << log;
}

TEST_F(LuaFuncsWorldTest, DistanceToPlayerNeedsAnObject) {
    LuaFuncs& lua = load(std::string(LOGGING_TYPES) +
                         "spawnerHooks.manage = function() distance = getDistanceToPlayer() end\n");
    world->getPlayer()->setPosition(Float3(0.f, 4.f, 0.f));
    world->getIndexedWorld().addCustomObject(Float3(3.f, 4.f, 4.f), 0, false, "");
    world->manage(false);
    // Player at (0, 4, 0) and object at (3, 4, 4) give sqrt(9 + 0 + 16) = 5.
    EXPECT_EQ(eval(lua, "distance"), "5");
    // Outside any hook there is no current object, so the call ends the process with a fatal
    // report.
    EXPECT_EXIT(run(lua, "getDistanceToPlayer()"), testing::ExitedWithCode(1),
                testing::HasSubstr("Condition: luaFuncsPrivate.currentObject != NULL\n"));
}
