// Runs the real korvel program on small worlds and checks what it prints
// and how it ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestFiles.h"

namespace {

using gamefixture::countOf;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in folder with the arguments (already quoted for the shell).
ProgramRun runKorvel(const testfiles::TempDir& folder, const std::string& arguments, bool withDisplay = true) {
    const std::string command = "cd '" + folder.path() + "' && " + (withDisplay ? "" : "env -u DISPLAY ") +
                                "ALSOFT_DRIVERS=null '" KORVEL_PROGRAM "' " + arguments +
                                " > out.txt 2> err.txt < /dev/null";
    const int result = std::system(command.c_str());
    return ProgramRun{WIFEXITED(result) ? WEXITSTATUS(result) : -1, testfiles::readFile(folder.file("out.txt")),
               testfiles::readFile(folder.file("err.txt"))};
}

std::string smokeScript() {
    return testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/tests/quit_after_frames.lua");
}

// Checks that lines stand in out in this order, each as a whole line.
void expectLinesInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = ("\n" + out).find("\n" + line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << out;
        from = at + line.size() + 1;
    }
}

void requireDisplay() {
    if (!glharness::hasDisplay()) {
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    }
}

} // namespace

TEST(KorvelProgramTest, PlaysAWorldUntilItsScriptQuitsAndEndsCleanly) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {
        "================ Initializing: korvel 1.0",
        "==== Loading player", "==== Player loaded",
        "==== Loading skybox", "==== Skybox loaded",
        "==== Loading water", "==== Water loaded",
        "==== Reload script file",
        "Loading script 'world.lua' ... done.",
        "Call game init ...",
        "lua print: smoke run: init",
        "==== Script file reloaded",
        "================ Initialized, first draw ...",
        "lua print: smoke run: quit after frames",
        "lua print: 5",
        "lua print: smoke run: uninit",
    });
    EXPECT_EQ(countOf(run.out, "lua print: smoke run: uninit"), 1u);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST(KorvelProgramTest, PlaysTheDemoWorldFileWithItsScriptedObjects) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    std::filesystem::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/world.dat", folder.file("world.dat"),
                               std::filesystem::copy_options::overwrite_existing);
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "Gem init",
                                 "lua print: smoke run: quit after frames", "lua print: smoke run: uninit"});
    EXPECT_NE(run.out.find("\nTotem init\n"), std::string::npos);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

// A saved game of 37 bytes of 0xFF, written by the script itself: loading
// it prints the damage and changes nothing; the game goes on and ends cleanly.
TEST(KorvelProgramTest, DamagedSavedGameChangesNothingAndTheGameGoesOn) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(),
                                 "local frame = 0\n"
                                 "Game = {}\n"
                                 "function Game.init() end\n"
                                 "function Game.manage()\n"
                                 "  frame = frame + 1\n"
                                 "  if frame == 1 then\n"
                                 "    setGlobalVar('score', 7)\n"
                                 "    local file = io.open('damaged.savegame', 'wb')\n"
                                 "    file:write(string.rep(string.char(255), 37))\n"
                                 "    file:close()\n"
                                 "    loadGame('damaged.savegame')\n"
                                 "  elseif frame == 3 then\n"
                                 "    local x, y, z = getPlayerPositionReal()\n"
                                 "    print('position finite ' .. tostring(x == x and y == y and z == z))\n"
                                 "    print('score ' .. getGlobalVar('score'))\n"
                                 "    print('movement ' .. getPlayerMovementType())\n"
                                 "    quitGame()\n"
                                 "  end\n"
                                 "end\n"
                                 "function Game.draw3D() end\n"
                                 "function Game.draw2D() end\n"
                                 "function Game.uninit() end\n");
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"Loading game from file damaged.savegame", "lua print: position finite true",
                                 "lua print: score 7", "lua print: movement 0"});
    EXPECT_EQ(run.err, "ERROR : Damaged saved game: the player's position is not a finite number; nothing of it is "
                       "loaded\n");
}

TEST(KorvelProgramTest, QuitWithSpritesAndModelsTheScriptNeverReleasedExitsWithZero) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(),
                                 "Game = {}\n"
                                 "function Game.init()\n"
                                 "  sprite = load2DSprite(\"images_engine/menu_mouse.png\")\n"
                                 "  model = load3DModel(\"models/totem.obj\")\n"
                                 "  scheduleDraw2DSprite(\"images_engine/loading.png\", 100000)\n"
                                 "end\n"
                                 "function Game.manage() quitGame() end\n"
                                 "function Game.draw3D() draw3DModel(model) end\n"
                                 "function Game.draw2D() draw2DSprite(sprite) end\n"
                                 "function Game.uninit() end\n");
    const ProgramRun run = runKorvel(folder, "--world_lua world.lua");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST(KorvelProgramTest, FilesNamedOnTheCommandLineArePlayed) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), "error('the default script must not be read')");
    testfiles::writeFile(folder.file("smoke.lua"), smokeScript());
    const ProgramRun run = runKorvel(folder, "--unknown --world_lua smoke.lua --world_dat world.dat --world_xml world.xml");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"Loading script 'smoke.lua' ... done.", "lua print: smoke run: uninit"});
}

TEST(KorvelProgramTest, ValueOptionWithoutValueStopsTheProgramFromMain) {
    const testfiles::TempDir folder;
    const ProgramRun run = runKorvel(folder, "--fullscreen --world_xml", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(testing::Value(run.err, testing::ContainsRegex(testfiles::fatalReportPattern(
                                            "main", "arguments.size() >= i+1", "Bad arguments!"))))
        << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(KorvelProgramTest, MissingWorldFileStopsTheProgramBeforeAnyWindow) {
    const testfiles::TempDir folder;
    testfiles::writeFile(folder.file("world.dat"), "x");
    testfiles::writeFile(folder.file("world.xml"), "x");
    // Without a display, a window opened first would fail on its own.
    const ProgramRun run = runKorvel(folder, "", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(testing::Value(run.err, testing::ContainsRegex(testfiles::fatalReportPattern(
                                            "src/MainManager", "FileManager::fileExists(worldLuaFile)",
                                            "Missing file: world.lua"))))
        << run.err;
    EXPECT_EQ(run.out, "");
}
