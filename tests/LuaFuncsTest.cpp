/*
 * Exercises LuaFuncs, the host that runs a world's Lua script, by writing a script to a temporary
 * world.lua and building a host over it with null collaborators. Tests call script functions
 * through scripttest's run and eval, or call the host's own methods. They then compare the
 * results, captured stdout and stderr, or the fatal report of a death test. A failed check ends
 * the process with code 1 and a report whose text is matched by the regular expressions built
 * below. TearDown removes any host a test installed as the general custom-object callback, since
 * the host is destroyed with the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CustomObject.h"
#include "LuaFuncs.h"
#include "OutputCapture.h"
#include "TestFiles.h"
#include "TestSockets.h"
#include "ScriptTest.h"

using scripttest::eval;
using scripttest::run;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// Four unsigned bytes, compared against the value of getBackgroundAndFogColor.
typedef BasicVector<4u, unsigned char> Color4;

// The registration order the host must keep: entry i of getScriptFunctions names global i, with 92
// entries in all.
const char* const EXPECTED_NAMES[] = {
    "initActiveObjects", "load3DModel", "load3DModelAnimated", "draw3DModel", "unload3DModel", "load2DSprite",
    "draw2DSprite", "scheduleDraw2DSprite", "unload2DSprite", "drawText", "scheduleDrawTextCenter",
    "createEditText", "removeEditTextAndGetText", "print", "assert", "isEditorMode", "setEditorMode",
    "getEditorCursorPosition", "getKey", "getKeyNoRepeat", "getMouseInfos", "getDistanceToPlayer",
    "move3DPosition", "getPeriodDuration", "setGlobalVar", "getGlobalVar", "addToGlobalVar", "getTime",
    "getWindowSize", "quitGame", "loadGame", "saveGame", "saveWorld", "setPlayerPositionReal",
    "getPlayerPositionReal", "setPlayerSpeed", "getPlayerSpeed", "setCameraAngleAndDistance",
    "getCameraAngleAndDistance", "getCameraPositionReal", "setCurrentPosition", "setCurrentPositionReal",
    "rotatePosition", "getCurrentObjectPosition", "setCurrentObjectPosition", "setModelAnimationSpeed",
    "stopModelAnimation", "startModelAnimation", "setPlayerMovementWalk", "setPlayerMovementCar",
    "setPlayerMovementFly", "setPlayerMovementNone", "getPlayerMovementType", "setObjectLocalVariable",
    "getObjectLocalVariable", "setObjectLocalVariablePos", "getObjectLocalVariablePos",
    "setObjectLocalVariableString", "getObjectLocalVariableString", "autoDestroyCurrentObject", "loadSound",
    "playSound", "stopSound", "setSoundVolume", "isPlayingSound", "setColor", "setFogColor",
    "drawSpriteFullscreen", "drawSpriteFullscreenStretched", "startCubeCreation", "manageCubeCreation",
    "addCubesParallelepiped", "getCubeTypeAt", "getCollidingCubeInfosPosReal", "getObjectTypeAt", "createObject",
    "removeObject", "addCubesSphere", "createCube", "removeCube", "changeConfigValueInt", "changeConfigValueBool",
    "changeConfigValueString", "changeConfigValueDouble", "cartesianCoordFromSphericalCoord", "get2DPosFrom3D",
    "clearGraph", "addSegmentInGraph", "removeSegmentFromGraph", "findPathInGraph", "getPageFromWebServer",
    "startMainMenu",
};

// A fatal report of the script host without a condition, whose message
// matches the regular expression.
std::string hostFailurePattern(const std::string& message) {
    // Builds the report's regular expression line by line: file, line number, time, an unknown
    // program version, then the message, a blank line and the end of the text. The message is
    // spliced in as a regular expression, so callers escape parentheses themselves.
    return "__FILE__ src/LuaFuncs\n__LINE__ [0-9]+\n__TIME__ [0-9:]+\nProgram version: \\(unknown\\)\nMessage: " +
           message + "\n\n$";
}

std::string hostCheckPattern(const char* condition, const char* message = nullptr) {
    // For reports of a failed check: fatalReportPattern places the condition text, and the
    // optional message, into a pattern for the host's source file.
    return testfiles::fatalReportPattern("src/LuaFuncs", condition, message);
}

// A host without window, world, font or sounds, over a script written for the test.
class LuaFuncsTest : public testing::Test {
protected:
    // Prepends scripttest's empty game so that Game and its functions exist, writes the file and
    // replaces any previous host. The returned reference lasts only until host is reset or load is
    // called again.
    LuaFuncs& load(const std::string& script) {
        const std::string path = dir.file("world.lua");
        testfiles::writeFile(path, scripttest::emptyGame() + script);
        host.reset(new LuaFuncs(path, nullptr, nullptr, nullptr));
        return *host;
    }

    // Tests that install &lua as the callback leave a pointer to a host that dies with the
    // fixture, so the callback is removed after each test.
    void TearDown() override { setGeneralCustomObjectsCallback(nullptr); }

    testfiles::TempDir dir;
    std::unique_ptr<LuaFuncs> host;
};

// Declares the type 'box', with id 0, and gives it an empty function for each of the six hooks.
// Tests append lines that replace one of these hooks.
const char* const BOX_TYPE =
    "initActiveObjects('box')\n"
    "box = { load = function() end, init = function() end, manage = function() end,\n"
    "        draw = function() end, uninit = function() end, unload = function() end }\n";

// A hook of another object run from inside a hook, as the cube world does
// when a script function ends an object at once.
LuaFuncs* nestingHost = nullptr;
// runNestedUninit is a lua_CFunction and receives only the Lua state. The host and object it works
// on therefore come through these globals, which are set before the script calls it.
CustomObject* nestedObject = nullptr;

int runNestedUninit(lua_State*) {
    // Runs the uninit hook of type 0 for the inner object while the outer hook is still running.
    // It returns no values to Lua.
    nestingHost->onUninitCustomObject(0, nestedObject);
    return 0;
}

} // namespace

TEST_F(LuaFuncsTest, RegistersTheScriptFunctionsInOrderOverTheLibraryOnes) {
    LuaFuncs& lua = load("");
    size_t count = 0;
    const LuaFuncs::ScriptFunction* const functions = LuaFuncs::getScriptFunctions(count);
    // Checks the table against the expected list and pins its size, so a new function must be
    // added to both.
    ASSERT_EQ(count, sizeof(EXPECTED_NAMES) / sizeof(EXPECTED_NAMES[0]));
    ASSERT_EQ(count, 92u);
    lua_State* const state = lua.getLuaState();
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(EXPECTED_NAMES[i]);
        EXPECT_STREQ(functions[i].name, EXPECTED_NAMES[i]) << "position " << i + 1;
        lua_getglobal(state, EXPECTED_NAMES[i]);
        // Comparing C function pointers shows that the global holds the engine's function, so a
        // library print or assert of the same name has been replaced.
        EXPECT_TRUE(lua_tocfunction(state, -1) == functions[i].function) << "the global is the engine's function";
        lua_pop(state, 1);
    }
    EXPECT_EQ(eval(lua, "type(string.format), type(io.open)"), "function, function") << "standard libraries open";
}

// From its first line a world script can neither start programs nor load
// native libraries; it still reads and writes files and requires Lua files.
TEST_F(LuaFuncsTest, ScriptsCannotStartProgramsOrLoadNativeLibraries) {
    testfiles::writeFile(dir.file("helper.lua"), "return { answer = 42 }\n");
    // atLoad records the three functions while the file's first lines run, before any later code
    // could remove them.
    LuaFuncs& lua = load("atLoad = tostring(os.execute) .. ' ' .. tostring(io.popen) .. ' ' .. tostring(package.loadlib)\n"
                         "package.path = '" + dir.path() + "/?.lua'\n"
                         "package.cpath = '" + dir.path() + "/?.so'\n");
    EXPECT_EQ(eval(lua, "atLoad"), "nil nil nil");
    // Only two searchers remain, and both are functions.
    EXPECT_EQ(eval(lua, "#package.loaders, type(package.loaders[1]), type(package.loaders[2])"),
              "2, function, function");
    EXPECT_EQ(eval(lua, "require('helper').answer"), "42");
    testfiles::writeFile(dir.file("native.so"), "not a library");
    // native.so exists on package.cpath, yet require still reports that no module was found, so no
    // remaining searcher loads native files.
    EXPECT_THAT(run(lua, "require('native')"), HasSubstr("module 'native' not found"));

    const std::string file = dir.file("written.txt");
    // Files stay open to the script: what io writes reaches the disk and reads back, and the
    // listed io and os functions remain.
    ASSERT_EQ(run(lua, "local f = io.open('" + file + "', 'w') f:write('from the script') f:close()"), "");
    EXPECT_EQ(testfiles::readFile(file), "from the script");
    EXPECT_EQ(eval(lua, "io.open('" + file + "'):read('*a')"), "from the script");
    EXPECT_EQ(eval(lua, "type(io.lines), type(os.remove), type(os.rename), type(os.time), type(os.getenv)"),
              "function, function, function, function, function");
}

TEST_F(LuaFuncsTest, ObjectTypeNamesAreAppendedInCallOrder) {
    struct Case {
        const char* script;
        std::vector<std::string> names;
    };
    // An empty script and a call with no arguments add no names. Each argument appends one name,
    // in order, and the number 7 becomes the name "7".
    const Case cases[] = {
        {"", {}},
        {"initActiveObjects()", {}},
        {"initActiveObjects('a') initActiveObjects('b')", {"a", "b"}},
        {"initActiveObjects('door', 7, 'key')", {"door", "7", "key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LuaFuncs& lua = load(c.script);
        EXPECT_EQ(lua.getActiveObjectsNamesTable(), c.names);
        ASSERT_EQ(lua.getNbObjects(), static_cast<int>(c.names.size()));
        for (size_t id = 0; id < c.names.size(); id++) {
            EXPECT_EQ(lua.getNameObject(static_cast<int>(id)), c.names[id]);
        }
        // Destroys each case's host before the next load.
        host.reset();
    }
}

TEST_F(LuaFuncsTest, TypeIdBeyondTheDeclaredNamesIsFatal) {
    LuaFuncs& lua = load("initActiveObjects('a')");
    // With only one name declared, id 1 is already past the end, so the lookup is fatal.
    EXPECT_EXIT(lua.getNameObject(1), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("id < this->getNbObjects()")));
    CustomObject object(Float3(), 3, false, "");
    // Type 3 is also past the single name. Once the host is the callback, manage reaches the same
    // check.
    setGeneralCustomObjectsCallback(&lua);
    EXPECT_EXIT(object.manage(), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("id < this->getNbObjects()")));
}

TEST_F(LuaFuncsTest, FailedLoadsReportTheFileAndLuasText) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"Game = {", "[^\n]*world\\.lua:1: unexpected symbol near '<eof>'"},
        {"error('broken at load', 0)", "broken at load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string path = dir.file("world.lua");
        testfiles::writeFile(path, c.script);
        // The constructor runs the script, so a parse error or an error raised while loading is
        // fatal before the host exists. An error raised with level 0 carries no position, so the
        // report holds the bare text.
        EXPECT_EXIT(LuaFuncs(path, nullptr, nullptr, nullptr), ExitedWithCode(1),
                    testing::ContainsRegex(hostFailurePattern("lua \\('in file [^\n]*world\\.lua'\\): " +
                                                              std::string(c.error))));
    }
    // A missing file reports Lua's own open failure.
    EXPECT_EXIT(LuaFuncs(dir.file("missing.lua"), nullptr, nullptr, nullptr), ExitedWithCode(1),
                testing::ContainsRegex(hostFailurePattern("lua \\('in file [^\n]*missing\\.lua'\\): cannot open "
                                                          "[^\n]*missing\\.lua: No such file or directory")));
    testfiles::writeFile(dir.file("world.lua"), "print(1, 2)");
    // print is given two arguments while the file loads. Its argc check ends the program with a
    // check report, not with a Lua error report.
    EXPECT_EXIT(LuaFuncs(dir.file("world.lua"), nullptr, nullptr, nullptr), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("argc == 1")))
        << "a fatal check inside a script function ends the program with its own report";
}

TEST_F(LuaFuncsTest, FailedCallsReportTableFunctionAndLuasText) {
    // Each Game function fails in its own way: draw3D is nil, manage raises a bare message, and
    // draw2D indexes a nil local, which gives a file and line.
    LuaFuncs& lua = load("Game.draw3D = nil\n"
                         "Game.manage = function() error('boom', 0) end\n"
                         "Game.draw2D = function() local t = nil; return t.x end\n");
    EXPECT_EXIT(lua.callGameDraw3D(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/LuaFuncs", nullptr, "lua ('calling function Game:draw3D'): attempt to call a nil value")));
    EXPECT_EXIT(lua.callGameManage(), ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("src/LuaFuncs", nullptr, "lua ('calling function Game:manage'): boom")));
    EXPECT_EXIT(lua.callGameDraw2D(), ExitedWithCode(1),
                testing::ContainsRegex(hostFailurePattern(
                    "lua \\('calling function Game:draw2D'\\): [^\n]*world\\.lua:[0-9]+: attempt to index local 't' "
                    "\\(a nil value\\)")));
}

TEST_F(LuaFuncsTest, MissingTableEndsThroughLuasPanic) {
    LuaFuncs& lua = load("Game = nil");
    // With Game set to nil, the host's call fails outside any protected call, so Lua's panic
    // handler ends the process.
    EXPECT_EXIT(lua.callGameManage(), ExitedWithCode(1), HasSubstr("PANIC"));
}

TEST_F(LuaFuncsTest, GameCallsKeepTheStackHeight) {
    LuaFuncs& lua = load("calls = 0\nGame.manage = function() calls = calls + 1 end\n");
    // Three rounds of the game calls must leave the stack empty; one value left behind per call
    // would make the top grow above zero.
    for (int i = 0; i < 3; i++) {
        lua.callGameInit();
        lua.callGameManage();
        lua.callGameUninit();
    }
    EXPECT_EQ(lua_gettop(lua.getLuaState()), 0);
    EXPECT_EQ(eval(lua, "calls"), "3");
}

TEST_F(LuaFuncsTest, GlobalVariablesTruncateAndTravelWithTheHost) {
    struct Case {
        const char* code;
        const char* expressions;
        const char* values;
    };
    // Values are truncated toward zero before they are stored. 2.9 adds 2, then 2 + 2.9 = 4.9
    // stores 4; -2.7 stores -2, and -2 + -0.5 = -2.5 stores -2. Absent names read 0, the numeric
    // name 3 is the same variable as '3', and the string '12' is accepted as the number 12.
    const Case cases[] = {
        {"", "addToGlobalVar('n', 2.9), addToGlobalVar('n', 2.9)", "2, 4"},
        {"", "getGlobalVar('none'), getGlobalVar('none')", "0, 0"},
        {"setGlobalVar('x', '12')", "getGlobalVar('x')", "12"},
        {"setGlobalVar(3, 1)", "getGlobalVar('3'), getGlobalVar(3)", "1, 1"},
        {"setGlobalVar('neg', -2.7)", "getGlobalVar('neg'), addToGlobalVar('neg', -0.5)", "-2, -2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expressions);
        LuaFuncs& lua = load("");
        ASSERT_EQ(run(lua, c.code), "");
        EXPECT_EQ(eval(lua, c.expressions), c.values);
        host.reset();
    }
    LuaFuncs& lua = load("setGlobalVar('b', 2) setGlobalVar('a', 1)");
    // Reading 'none' before the map check lets that check show that reading an absent name adds no
    // entry.
    EXPECT_EQ(eval(lua, "getGlobalVar('none')"), "0");
    EXPECT_EQ(lua.getVariablesAndValues(), (std::map<std::string, int>{{"a", 1}, {"b", 2}}))
        << "reading an absent variable inserts nothing";
    // Values set from C++ are what the script reads, and clearing them removes them for the script
    // as well.
    lua.setVariableAndValue("saved", 9);
    EXPECT_EQ(eval(lua, "getGlobalVar('saved')"), "9");
    lua.clearVariablesAndValues();
    EXPECT_EQ(eval(lua, "getGlobalVar('a')"), "0");
}

TEST_F(LuaFuncsTest, PrintWritesEveryKindOfValue) {
    struct Case {
        const char* call;
        const char* line;
    };
    // Booleans print as 1 and 0, and numbers in their shortest form, with an exponent for 1e20.
    // Tables and functions print as their addresses, and each line starts with 'lua print: '.
    const Case cases[] = {
        {"print(12)", "lua print: 12\n"},      {"print('12')", "lua print: 12\n"},
        {"print(2.5)", "lua print: 2.5\n"},    {"print(1e20)", "lua print: 1e\\+20\n"},
        {"print(true)", "lua print: 1\n"},     {"print(false)", "lua print: 0\n"},
        {"print('hi')", "lua print: hi\n"},    {"print(nil)", "lua print: nil\n"},
        {"print({})", "lua print: table: 0x[0-9a-f]+\n"},
        {"print(print)", "lua print: function: 0x[0-9a-f]+\n"},
    };
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The capture lives for one call only, so each case matches just its own line.
        StdoutCapture stdoutCapture;
        const std::string error = run(lua, c.call);
        const std::string out = stdoutCapture.take();
        EXPECT_EQ(error, "");
        EXPECT_THAT(out, MatchesRegex(c.line));
    }
}

// A boolean is its own truth; any other value is read as an integer, which
// must not be 0.
TEST_F(LuaFuncsTest, AssertPassesTrueAndNonZeroNumbers) {
    struct Case {
        const char* call;
        const char* failedCondition; // nullptr: the assert passes
    };
    // '7' converts to 7 and passes, while 0.5, 'x' and nil all convert to 0 and fail. A false
    // boolean fails the boolean check instead.
    const Case cases[] = {
        {"assert(1)", nullptr},
        {"assert(-3)", nullptr},
        {"assert('7')", nullptr},
        {"assert(true)", nullptr},
        {"assert(2 > 1)", nullptr},
        {"assert(false)", "lua_toboolean(lua, 1)"},
        {"assert(1 > 2)", "lua_toboolean(lua, 1)"},
        {"assert(0)", "lua_tointeger(lua, 1)"},
        {"assert(0.5)", "lua_tointeger(lua, 1)"},
        {"assert('x')", "lua_tointeger(lua, 1)"},
        {"assert(nil)", "lua_tointeger(lua, 1)"},
    };
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        if (c.failedCondition == nullptr) {
            EXPECT_EQ(run(lua, c.call), "");
        } else {
            EXPECT_EXIT(run(lua, c.call), ExitedWithCode(1),
                        testing::ContainsRegex(
                            hostCheckPattern(c.failedCondition, "An assert condition into lua script was false.")));
        }
    }
    // A second argument fails the count check before any truth is tested.
    EXPECT_EXIT(run(lua, "assert(1, 'message')"), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("argc == 1")));
}

// One wrong call per family of functions; counts and handles are checked
// before anything else is touched, so no window is needed.
TEST_F(LuaFuncsTest, WrongArgumentsAreFatalWithTheirConditions) {
    struct Case {
        const char* call;
        const char* condition;
    };
    const Case cases[] = {
        {"load3DModelAnimated(250)", "argc >= 2"},
        {"draw3DModel(nil)", "modelp != 0"},
        {"setModelAnimationSpeed(nil)", "argc == 2"},
        {"get2DPosFrom3D(1, 2)", "lua_gettop(lua) == 3"},
        {"draw2DSprite(nil, 1)", "argc == 1 || argc == 3 || argc == 4 || argc == 6"},
        {"draw2DSprite(nil, 1, 2)", "spritep != 0"},
        {"scheduleDraw2DSprite('a.png', 1, 2)", "argc == 4 || argc == 2"},
        {"drawText('a', 1)", "argc == 3 || argc == 1"},
        {"createEditText(1, 2)", "argc == 3 || argc == 4"},
        {"setColor(255, 0, 0, 256)", "r < 256 && g < 256 && b < 256 && a < 256"},
        {"setColor(0, 0, -1, 0)", "r >= 0 && g >= 0 && b >= 0 && a >= 0"},
        {"setFogColor(0, -1, 0)", "r >= 0 && g >= 0 && b >= 0"},
        {"setFogColor(256, 0, 0)", "r < 256 && g < 256 && b < 256"},
        {"getKey('ab')", "chars.size() == 1"},
        {"getKey('')", "chars.size() == 1"},
        {"getKeyNoRepeat(nil)", "chars.size() == 1"},
        {"getKey('a', 'b')", "argc == 1"},
        {"loadGame('a', 'b')", "argc == 0 || argc == 1"},
        {"setEditorMode()", "lua_gettop(lua) == 1"},
        {"getPageFromWebServer('http://127.0.0.1/')", "argc == 2"},
        {"setPlayerSpeed(1, 2)", "argc == 3"},
        {"setPlayerMovementWalk(1)", "argc == 0"},
        {"setPlayerMovementFly(1)", "lua_gettop(lua) == 0"},
        {"getDistanceToPlayer()", "luaFuncsPrivate.currentObject != NULL"},
        {"addCubesParallelepiped(0, 0, 0, 1, 1, 1)", "argc == 7"},
        {"createObject(1, 2, 3, 'a')", "argc == 5 || argc == 6"},
        {"getObjectTypeAt(1, 2)", "lua_gettop(lua) == 3"},
        {"getCurrentObjectPosition()", "luaFuncsPrivate.currentObject != NULL"},
        {"setObjectLocalVariable('a', 1)", "luaFuncsPrivate.currentObject != NULL"},
        {"autoDestroyCurrentObject()", "luaFuncsPrivate.currentObject != NULL"},
        {"setGlobalVar('x')", "argc == 2"},
        {"setGlobalVar({}, 1)", "lua_isstring(lua, 1)"},
        {"setGlobalVar('x', 'a')", "lua_isnumber(lua, 2)"},
        {"getGlobalVar(nil)", "lua_isstring(lua, 1)"},
        {"changeConfigValueString('k')", "lua_gettop(lua) == 2"},
        {"changeConfigValueInt('k')", "argc == 2"},
        {"playSound(nil)", "soundp != 0"},
        {"setSoundVolume(nil)", "lua_gettop(lua) == 2"},
        {"findPathInGraph(1, 2, 3)", "lua_gettop(lua) == 6"},
    };
    // One host serves every case: each call runs in the death test's child process, so the fatal
    // exit leaves the parent's host as it was.
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EXIT(run(lua, c.call), ExitedWithCode(1), testing::ContainsRegex(hostCheckPattern(c.condition)));
    }
}

TEST_F(LuaFuncsTest, RequestsAreHandedToTheGameObjectOnce) {
    LuaFuncs& lua = load("");
    EXPECT_FALSE(lua.isQuitGame());
    // Before any request there is no quit, and the color starts white with full alpha.
    EXPECT_EQ(lua.getBackgroundAndFogColor(), Color4(255, 255, 255, 255));
    ASSERT_EQ(run(lua, "loadGame('slot1') saveGame('slot2') startMainMenu() setFogColor(10, 20, 30) quitGame()"), "");
    EXPECT_TRUE(lua.isQuitGame());
    // File names and the main-menu request are handed over once. Each read clears them, so a
    // second read gives "" or false.
    EXPECT_EQ(lua.getLoadGameFile(), "slot1");
    EXPECT_EQ(lua.getLoadGameFile(), "");
    EXPECT_EQ(lua.getSaveGameFile(), "slot2");
    EXPECT_EQ(lua.getSaveGameFile(), "");
    EXPECT_TRUE(lua.isStartMainMenuRequested());
    EXPECT_FALSE(lua.isStartMainMenuRequested());
    // setFogColor changes red, green and blue, while alpha stays at 255.
    EXPECT_EQ(lua.getBackgroundAndFogColor(), Color4(10, 20, 30, 255));
}

// Before the game object's first inject there is no editor: the editor
// functions answer as an editor at rest, and a mode asked for is applied then.
TEST_F(LuaFuncsTest, EditorFunctionsBeforeTheFirstInject) {
    LuaFuncs& lua = load("");
    EXPECT_EQ(eval(lua, "isEditorMode()"), "false");
    EXPECT_EQ(eval(lua, "getEditorCursorPosition()"), "0, 0, 0");
    // Seven zeros, since there is no editor to report a cube in progress.
    EXPECT_EQ(eval(lua, "manageCubeCreation()"), "0, 0, 0, 0, 0, 0, 0");
    ASSERT_EQ(run(lua, "startCubeCreation(1, 2, 3) setEditorMode(true)"), "");
    EXPECT_EQ(eval(lua, "isEditorMode()"), "true");
    bool editing = false;
    // The mode the script asked for is written into the injected flag at inject.
    lua.inject(nullptr, nullptr, &editing);
    EXPECT_TRUE(editing);
    // After inject, setEditorMode writes straight through the injected pointer, and isEditorMode
    // reads it back.
    ASSERT_EQ(run(lua, "setEditorMode(false)"), "");
    EXPECT_FALSE(editing);
    EXPECT_EQ(eval(lua, "isEditorMode()"), "false");
    ASSERT_EQ(run(lua, "setEditorMode(1)"), "");
    EXPECT_TRUE(editing) << "any value but nil and false is true";
    // A second inject keeps the flag as the script left it.
    lua.inject(nullptr, nullptr, &editing);
    EXPECT_TRUE(editing);
}

// The search traces itself on standard output: "start:" and a number, 0 when
// the start is not in the graph, then one line per position visited.
TEST_F(LuaFuncsTest, PositionsGraphFindsPathsBetweenTheSameNumbers) {
    struct Case {
        const char* code;
        const char* expression;
        const char* value;
        std::vector<float> visitedX; // positions (x, 0, 0); none: the start is not in the graph
    };
    // The graph is the chain 0-1-2 on the x axis. Reaching (2,0,0) answers 2 after visiting 0, 1
    // and 2, and a start equal to the end answers 0. A start off the graph answers -1 with start:0
    // and no visits. An end at 2.0001 matches no node, so all three nodes are visited and -1 comes
    // back. Removing segment 1-2 or clearing the graph cuts the path.
    const Case cases[] = {
        {"", "findPathInGraph(0, 0, 0, 2, 0, 0)", "2", {0.f, 1.f, 2.f}},
        {"", "findPathInGraph(0, 0, 0, 0, 0, 0)", "0", {0.f}},
        {"", "findPathInGraph(9, 9, 9, 8, 8, 8)", "-1", {}},
        {"", "findPathInGraph(0, 0, 0, 2.0001, 0, 0)", "-1", {0.f, 1.f, 2.f}},
        {"removeSegmentFromGraph(1, 0, 0, 2, 0, 0)", "findPathInGraph(0, 0, 0, 2, 0, 0)", "-1", {0.f, 1.f}},
        {"clearGraph()", "findPathInGraph(0, 0, 0, 1, 0, 0)", "-1", {}},
    };
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.expression);
        // Rebuilds the chain for each case, because the cases share one host and some of them
        // change its graph.
        ASSERT_EQ(run(lua, "clearGraph() addSegmentInGraph(0, 0, 0, 1, 0, 0) addSegmentInGraph(1, 0, 0, 2, 0, 0)"),
                  "");
        ASSERT_EQ(run(lua, c.code), "");
        StdoutCapture stdoutCapture;
        EXPECT_EQ(eval(lua, c.expression), c.value);
        const std::string trace = stdoutCapture.take();
        std::ostringstream visited;
        for (const float x : c.visitedX) {
            // Visited positions are written with Float3's stream operator, so the text matches the
            // search's own trace.
            visited << "node: " << Float3(x, 0.f, 0.f) << "\n";
        }
        EXPECT_THAT(trace, MatchesRegex(c.visitedX.empty() ? "start:0\n" : "start:[1-9][0-9]*\n.*"));
        // Everything after the start line must be exactly the node lines, in visiting order.
        EXPECT_EQ(trace.substr(trace.find('\n') + 1), visited.str());
    }
}

TEST_F(LuaFuncsTest, UnreachablePageReadsAsEmptyText) {
    LuaFuncs& lua = load("");
    StderrCapture stderrCapture;
    // Nothing listens at this address, so the page reads as "" and an error line reaches stderr.
    EXPECT_EQ(eval(lua, "getPageFromWebServer('http://127.0.0.1/nothing-listens-here', false)"), "");
    EXPECT_THAT(stderrCapture.take(), HasSubstr("ERROR : "));
}

// What a script gets from a web server on this machine: the page byte for
// byte, an empty page as "" with no error line, and "" with error lines when
// there is no page.
TEST_F(LuaFuncsTest, PageReachesTheScriptByteForByte) {
    RUN_IN_PRIVATE_NETWORK();
    // Built with an explicit length so the embedded zero bytes stay in the string.
    const std::string binary("\0PNG\r\n\0\0 data\0", 14);
    struct Case {
        const char* url;
        std::string answer;
        std::string page;
        std::string errors;
    };
    // A body with a Content-Type header comes back unchanged, and an empty body comes back as ""
    // with no error. A chunked body is decoded to 'hello', and a 404 gives "" and two error lines.
    const Case cases[] = {
        {"http://127.0.0.1/image.png", "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + binary, binary, ""},
        {"http://127.0.0.1/empty", "HTTP/1.0 200 OK\r\n\r\n", "", ""},
        {"http://127.0.0.1/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "hello", ""},
        {"http://127.0.0.1/missing", "HTTP/1.0 404 Not Found\r\n\r\n<p>missing</p>", "",
         "ERROR : HTTP answer refused: status 404 Not Found\n"
         "ERROR : getPageFromWebServer: no page from http://127.0.0.1/missing\n"},
    };
    std::vector<std::string> answers;
    for (const Case& c : cases) {
        answers.push_back(c.answer);
    }
    // The peer on port 80 is given the answers in case order, and the loop below fetches the pages
    // in that same order.
    testsockets::LoopbackPeer server(answers, 80);
    LuaFuncs& lua = load("");
    for (const Case& c : cases) {
        StderrCapture stderrCapture;
        ASSERT_EQ(run(lua, std::string("page = getPageFromWebServer('") + c.url + "', false)"), "");
        EXPECT_EQ(stderrCapture.take(), c.errors) << c.url;
        lua_State* const state = lua.getLuaState();
        lua_getglobal(state, "page");
        size_t length = 0;
        // The value is read with its length, so a page containing zero bytes is compared in full.
        const char* const bytes = lua_tolstring(state, -1, &length);
        EXPECT_TRUE(bytes != nullptr && std::string(bytes, length) == c.page) << c.url;
        lua_pop(state, 1);
    }
}

TEST_F(LuaFuncsTest, CurrentObjectFunctionsWorkOnTheObjectOfTheRunningHook) {
    struct Case {
        const char* hookCode;
        const char* expressions;
        const char* values;
    };
    // Position (1, 2.5, -3) belongs to the object, and the object's fourth constructor argument
    // reads back as its string variable 'init'. A position slot given as 3.7 reads back from slot
    // 3, and a number stored as a string reads back as "7".
    const Case cases[] = {
        {"v = {getCurrentObjectPosition()}", "v[1], v[2], v[3]", "1, 2.5, -3"},
        {"v = getObjectLocalVariableString('init')", "v", "hello"},
        {"setObjectLocalVariable('speed', 2.5) v = getObjectLocalVariable('speed')", "v", "2.5"},
        {"setObjectLocalVariablePos(3.7, 1, 2, 3) v = {getObjectLocalVariablePos(3)}", "v[1], v[2], v[3]",
         "1, 2, 3"},
        {"setObjectLocalVariableString('name', 7) v = getObjectLocalVariableString('name')", "v", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hookCode);
        LuaFuncs& lua = load(std::string(BOX_TYPE) + "box.manage = function() " + c.hookCode + " end\n");
        CustomObject object(Float3(1.f, 2.5f, -3.f), 0, false, "hello");
        // Runs box.manage with the object current. The hook leaves its result in the global v,
        // which eval reads after the hook has returned.
        lua.onManageCustomObject(0, &object);
        EXPECT_EQ(eval(lua, c.expressions), c.values);
        host.reset();
    }
    LuaFuncs& lua = load(std::string(BOX_TYPE) + "box.manage = function() autoDestroyCurrentObject() end\n");
    CustomObject object(Float3(), 0, false, "");
    // autoDestroyCurrentObject marks the object destroyed. Once the hook returns no object is
    // current, so the same position call becomes fatal.
    lua.onManageCustomObject(0, &object);
    EXPECT_TRUE(object.getDestroyed());
    EXPECT_EXIT(run(lua, "getCurrentObjectPosition()"), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("luaFuncsPrivate.currentObject != NULL")))
        << "the hook's object is current only while the hook runs";
}

TEST_F(LuaFuncsTest, MissingObjectVariablesAreFatalInTheObject) {
    struct Case {
        const char* read;
        const char* condition;
    };
    const Case cases[] = {
        {"getObjectLocalVariable('none')", "it!=localVariables.end()"},
        {"getObjectLocalVariablePos(4)", "it!=localVariablesPos.end()"},
        {"getObjectLocalVariableString('none')", "it!=localVariablesString.end()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        LuaFuncs& lua = load(std::string(BOX_TYPE) + "box.manage = function() " + c.read + " end\n");
        CustomObject object(Float3(), 0, false, "");
        // Reading a missing name fails inside CustomObject, so the report names that source file
        // and the lookup condition.
        EXPECT_EXIT(lua.onManageCustomObject(0, &object), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("src/CustomObject", c.condition, nullptr)));
        host.reset();
    }
}

TEST_F(LuaFuncsTest, InstalledCallbackRunsTheTypeTablesHooksInOrder) {
    // Type 1 is 'box'. Each hook appends its name to log, together with the current object's x
    // coordinate, or '-' for load and unload.
    LuaFuncs& lua = load("initActiveObjects('unused', 'box')\n"
                         "log = ''\n"
                         "box = {}\n"
                         "for _, hook in ipairs({'load', 'init', 'manage', 'draw', 'uninit', 'unload'}) do\n"
                         "  box[hook] = function()\n"
                         "    local x = getCurrentObjectPosition and hook ~= 'load' and hook ~= 'unload'\n"
                         "      and getCurrentObjectPosition() or '-'\n"
                         "    log = log .. hook .. '(' .. x .. ') '\n"
                         "  end\n"
                         "end\n");
    setGeneralCustomObjectsCallback(&lua);
    StdoutCapture stdoutCapture;
    {
        // With the host as the callback, this type-1 object runs its hooks through the host.
        // Leaving the block destroys the object, which produces the uninit entry.
        CustomObject object(Float3(5.f, 0.f, 0.f), 1, false, "");
        object.manage();
        object.manage();
    }
    const std::string out = stdoutCapture.take();
    // Unloading the type is a separate call, and it adds unload(-).
    lua.onUnloadCustomObject(1);
    EXPECT_EQ(eval(lua, "log"), "load(-) init(5) manage(5) manage(5) uninit(5) unload(-) ");
    // Besides the log, the only output on stdout during the run is one line: the type name
    // followed by init.
    EXPECT_EQ(out, "box init\n");
}

TEST_F(LuaFuncsTest, NestedHooksGiveTheOuterObjectBack) {
    LuaFuncs& lua = load(std::string(BOX_TYPE) +
                         "box.manage = function()\n"
                         "  before = getCurrentObjectPosition() runNestedUninit() after = getCurrentObjectPosition()\n"
                         "end\n"
                         "box.uninit = function() inner = getCurrentObjectPosition() end\n");
    CustomObject outer(Float3(1.f, 0.f, 0.f), 0, false, "");
    CustomObject inner(Float3(2.f, 0.f, 0.f), 0, false, "");
    nestingHost = &lua;
    nestedObject = &inner;
    // Registered after the load, so only the hooks, which run later, can call it.
    lua_register(lua.getLuaState(), "runNestedUninit", runNestedUninit);
    lua.onManageCustomObject(0, &outer);
    // The outer hook sees its own x before and after the nested uninit, which saw the inner
    // object: 1, 2, 1.
    EXPECT_EQ(eval(lua, "before, inner, after"), "1, 2, 1");
    EXPECT_EXIT(run(lua, "getCurrentObjectPosition()"), ExitedWithCode(1),
                testing::ContainsRegex(hostCheckPattern("luaFuncsPrivate.currentObject != NULL")))
        << "no object is current once the outer hook is over";
}
