// Makes a world folder with tools/make_world.sh and plays it with the real
// korvel program: as it stands, with the games of docs/scripting.md and the
// demo's gems, and after a landscape generated around the player's start.

#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Editor3D.h"
#include "GameFixture.h"
#include "KeyboardManager.h"
#include "Player.h"
#include "Scene3D.h"
#include "TestFiles.h"
#include "World.h"

namespace {

namespace fs = std::filesystem;
using gamefixture::expectLinesInOrder;

// Runs a shell command; its exit status, or -1 when it did not exit.
int run(const std::string& command) {
    const int result = std::system(command.c_str());
    return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

int makeWorld(const std::string& folder) {
    return run("'" KORVEL_SOURCE_DIR "/tools/make_world.sh' '" + folder + "' > /dev/null 2>&1");
}

void requireDisplay() {
    if (!glharness::hasDisplay()) {
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    }
}

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Plays the world of folder with that script.
ProgramRun playWorld(const std::string& folder, const std::string& script) {
    const int status = run("cd '" + folder + "' && ALSOFT_DRIVERS=null '" KORVEL_PROGRAM "' --world_lua '" + script +
                           "' > out.txt 2> err.txt < /dev/null");
    return ProgramRun{status, testfiles::readFile(folder + "/out.txt"), testfiles::readFile(folder + "/err.txt")};
}

// Every regular file under folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = testfiles::readFile(entry.path().string());
        }
    }
    return files;
}

// The made world.lua, played until its fifth frame.
const char* const FIVE_FRAMES_SCRIPT =
    "dofile(\"world.lua\")\n"
    "local manage = Game.manage\n"
    "local frames = 0\n"
    "function Game.manage()\n"
    "    manage()\n"
    "    frames = frames + 1\n"
    "    if frames == 5 then\n"
    "        print(\"new world played five frames\")\n"
    "        print(getPlayerMovementType())\n"
    "        quitGame()\n"
    "    end\n"
    "end\n";

// The face names of the cube types of a world file.
struct WorldFileHead {
    int32_t version;
    std::set<std::string> faceNames;
    int32_t typeCount;
};

int32_t int32At(const std::string& bytes, size_t& at) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    at += 4;
    return value;
}

WorldFileHead readHead(const std::string& bytes) {
    WorldFileHead head{};
    size_t at = 5;
    head.version = int32At(bytes, at);
    head.typeCount = int32At(bytes, at);
    for (int32_t type = 0; type < head.typeCount; type++) {
        for (int face = 0; face < 6; face++) {
            const int32_t length = int32At(bytes, at);
            head.faceNames.insert(bytes.substr(at, size_t(length)));
            at += size_t(length);
        }
        at += 4;
    }
    return head;
}

} // namespace

TEST(NewWorldToolTest, TheMadeWorldFileHoldsSixCubeTypesAndAnEmptyTable) {
    const testfiles::TempDir folder;
    ASSERT_EQ(makeWorld(folder.file("world")), 0);
    const std::string bytes = testfiles::readFile(folder.file("world/world.dat"));
    ASSERT_EQ(bytes.substr(0, 5), "WORLD");
    const WorldFileHead head = readHead(bytes);
    EXPECT_EQ(head.version, 1);
    EXPECT_EQ(head.typeCount, 6);
    for (const std::string& name : head.faceNames) {
        for (const char* textures : {"cube_textures", "cube_shadowed_textures"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("world/") + textures + "/" + name))
                << textures << "/" << name;
        }
    }
    // Origin (-1,-1,-1), size (2,2,2), then eight cells of two empty lists.
    const std::string table = std::string(12, '\xff') + std::string("\2\0\0\0\2\0\0\0\2\0\0\0", 12);
    EXPECT_EQ(bytes.substr(bytes.size() - 24 - 8 * 16), table + std::string(8 * 16, '\0'));
}

TEST(NewWorldToolTest, RefusesAFolderThatIsNotEmpty) {
    const testfiles::TempDir folder;
    testfiles::writeFile(folder.file("kept.txt"), "mine");
    EXPECT_EQ(makeWorld(folder.path()), 1);
    EXPECT_EQ(testfiles::readFile(folder.file("kept.txt")), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder.file("world.dat")));
}

TEST(NewWorldToolTest, TheMadeWorldPlaysAndEndsCleanly) {
    requireDisplay();
    const testfiles::TempDir folder;
    const std::string world = folder.file("world");
    ASSERT_EQ(makeWorld(world), 0);
    testfiles::writeFile(world + "/five_frames.lua", FIVE_FRAMES_SCRIPT);
    const ProgramRun played = playWorld(world, "five_frames.lua");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("ERROR"), std::string::npos) << played.err;
    EXPECT_NE(played.out.find("\n==== Loading world done\n"), std::string::npos) << played.out;
    // The made script starts the player flying over the empty world.
    EXPECT_NE(played.out.find("\nlua print: new world played five frames\nlua print: 2\n"), std::string::npos)
        << played.out;
}

TEST(NewWorldToolTest, TwoRunsWriteTheSameFilesAndBytes) {
    const testfiles::TempDir folder;
    ASSERT_EQ(makeWorld(folder.file("first")), 0);
    ASSERT_EQ(makeWorld(folder.file("second")), 0);
    const std::map<std::string, std::string> first = filesUnder(folder.file("first"));
    EXPECT_EQ(first.count("models/gem.obj"), 1u);
    EXPECT_EQ(first.count("sounds/pickup.ogg"), 1u);
    EXPECT_TRUE(first == filesUnder(folder.file("second")));
}

namespace {

// The Lua code of the first block after marker in docs/scripting.md.
std::string documentedLua(const std::string& marker) {
    const std::string document = testfiles::readFile(KORVEL_SOURCE_DIR "/docs/scripting.md");
    const size_t at = document.find(marker);
    const std::string opening = "```lua\n";
    const size_t start = document.find(opening, at == std::string::npos ? document.size() : at);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no Lua block after '" << marker << "' in docs/scripting.md";
        return "";
    }
    const size_t code = start + opening.size();
    return document.substr(code, document.find("```\n", code) - code);
}

// Plays game.lua as a player would. It puts COUNT objects of TYPE on a ring
// around the origin and walks into them in turn, pressing K (save) after the
// first pick and L (load) after the second, then takes the second again and
// the others. After each step it waits until the score variable SCORE holds
// the step's value and prints it; it prints the texts the game shows.
const char* const PLAYER_DRIVER = R"lua(
dofile("game.lua")

local pressed = {}
local keyNoRepeat = getKeyNoRepeat
function getKeyNoRepeat(key)
    if pressed[key] then
        pressed[key] = nil
        return true
    end
    return keyNoRepeat(key)
end

local scheduleText = scheduleDrawTextCenter
function scheduleDrawTextCenter(text, duration)
    print("shown: " .. text)
    scheduleText(text, duration)
end

local places = {}
for i = 1, COUNT do
    local angle = 2 * math.pi * i / COUNT
    places[i] = {80 * math.cos(angle), 40, 80 * math.sin(angle)}
end

local steps = {{visit = 1, score = 1}, {key = "k", score = 1}, {visit = 2, score = 2}, {key = "l", score = 1}}
for i = 2, COUNT do
    steps[#steps + 1] = {visit = i, score = i}
end

local manage = Game.manage
local step, acted, waited = 0, true, 0
function Game.manage()
    if step == 0 then
        setPlayerMovementFly()
        for _, place in ipairs(places) do
            createObject(place[1], place[2], place[3], TYPE, false)
        end
        step = 1
        acted = false
    elseif not acted then
        local current = steps[step]
        if current.key then
            pressed[current.key] = true
        else
            local place = places[current.visit]
            setPlayerPositionReal(place[1], place[2], place[3])
        end
        acted, waited = true, 0
    elseif getGlobalVar(SCORE) == steps[step].score then
        print("score " .. steps[step].score)
        step, acted = step + 1, false
        if step > #steps then
            quitGame()
        end
    else
        waited = waited + 1
        if waited == 300 then
            print("stuck at step " .. step .. " with the score " .. getGlobalVar(SCORE))
            quitGame()
        end
    end
    manage()
end
)lua";

// A Game table for a script that has none: K saves the game, L loads it.
const char* const SAVE_AND_LOAD_GAME = R"lua(
Game = {}
function Game.init() end
function Game.manage()
    if getKeyNoRepeat("k") then saveGame() end
    if getKeyNoRepeat("l") then loadGame() end
end
function Game.draw3D() end
function Game.draw2D() end
function Game.uninit() end
)lua";

struct PickUpGame {
    std::string script;
    std::string type;
    std::string score;
    int count;
    std::string winText;  // "" when the game shows none
};

// Plays the game in a new world with the driver above and checks the scores
// of its steps: the load takes back the score and the second object, which
// the player then picks again.
void expectThePickUpGamePlays(const PickUpGame& game) {
    const testfiles::TempDir folder;
    const std::string world = folder.file("world");
    ASSERT_EQ(makeWorld(world), 0);
    testfiles::writeFile(world + "/game.lua", game.script);
    testfiles::writeFile(world + "/driver.lua", "TYPE, SCORE, COUNT = \"" + game.type + "\", \"" + game.score +
                                                    "\", " + std::to_string(game.count) + "\n" + PLAYER_DRIVER);
    const ProgramRun played = playWorld(world, "driver.lua");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("ERROR"), std::string::npos) << played.err;
    std::vector<std::string> lines = {"lua print: score 1", "Saving game into file world.dat.savegame",
                                      "lua print: score 1", "lua print: score 2",
                                      "Loading game from file world.dat.savegame", "lua print: score 1"};
    for (int score = 2; score <= game.count; score++) {
        if (score == game.count && !game.winText.empty()) {
            lines.push_back("lua print: shown: " + game.winText);
        }
        lines.push_back("lua print: score " + std::to_string(score));
    }
    expectLinesInOrder(played.out, lines);
    if (!game.winText.empty()) {
        EXPECT_EQ(played.out.find("shown: " + game.winText), played.out.rfind("shown: " + game.winText));
    }
    // The saved game holds the score of the first pick.
    const uint32_t length = uint32_t(game.score.size());
    const int32_t one = 1;
    const std::string scoreRecord = std::string(reinterpret_cast<const char*>(&length), 4) + game.score +
                                    std::string(reinterpret_cast<const char*>(&one), 4);
    EXPECT_NE(testfiles::readFile(world + "/world.dat.savegame").find(scoreRecord), std::string::npos);
}

} // namespace

TEST(NewWorldToolTest, TheGemExampleOfTheScriptingDocumentPlaysWithSaveAndLoad) {
    requireDisplay();
    expectThePickUpGamePlays(
        {SAVE_AND_LOAD_GAME + documentedLua("Example: a type named `Gem`"), "Gem", "gems", 2, ""});
}

TEST(NewWorldToolTest, TheFirstGameOfTheScriptingDocumentIsWon) {
    requireDisplay();
    expectThePickUpGamePlays(
        {documentedLua("The whole `world.lua`:"), "Coin", "coins", 3, "You found every coin!"});
}

TEST(NewWorldToolTest, TheDemosGemsAreWonInANewWorld) {
    requireDisplay();
    expectThePickUpGamePlays({testfiles::readFile(KORVEL_SOURCE_DIR "/demo/world.lua"), "Gem", "gems", 12,
                              "All the gems! Well done."});
}

namespace {

// The made world's cube edge, and the highest cube row a world of its
// settings holds.
const float CUBE_EDGE = 8.f;
const int TOP_ROW = 40 * 16;
const int CTRL_S = 19;

// The top of the highest cube under the player's box at the origin (the cube
// columns -1 and 0 on x and on z), in world units; 0 without any.
float groundTopAtOrigin(const World& world) {
    for (int row = TOP_ROW; row >= -TOP_ROW; row--) {
        for (int x : {-1, 0}) {
            for (int z : {-1, 0}) {
                if (world.getCubeTypeAt(Int3(x, row, z)) != -1) {
                    return float(row + 1) * CUBE_EDGE;
                }
            }
        }
    }
    return 0.f;
}

// True when a cube lies above the cube in its column.
bool isUnderTheLand(const World& world, const Int3& cube) {
    for (int row = cube.y() + 1; row <= TOP_ROW; row++) {
        if (world.getCubeTypeAt(Int3(cube.x(), row, cube.z())) != -1) {
            return true;
        }
    }
    return false;
}

Int3 cubeOf(const Float3& position) {
    return Int3(int(std::floor(position.x() / CUBE_EDGE)), int(std::floor(position.y() / CUBE_EDGE)),
                int(std::floor(position.z() / CUBE_EDGE)));
}

// Holds F4 and presses G: the landscape of 8 x 8 regions around the cursor.
void generateLandscape(MainManager& game) {
    KeyboardManager* const keys = GLManager::getKeyboardManager();
    keys->pressSpecialKey(GLUT_KEY_F4);
    game.dispatchInput({'g'}, {});
    keys->releaseSpecialKey(GLUT_KEY_F4);
}

// A tap of Tab, which the made script reads in its frame.
void pressTab(MainManager& game) {
    KeyboardManager* const keys = GLManager::getKeyboardManager();
    keys->pressKey(KeyboardManager::KEYASCII_TABULATION);
    game.manageAndDraw();
    keys->releaseCharacter(KeyboardManager::KEYASCII_TABULATION, 0);
}

// The made world.lua, which prints where the player stands at the first frame.
const char* const START_POSITION_SCRIPT =
    "dofile(\"world.lua\")\n"
    "local manage = Game.manage\n"
    "function Game.manage()\n"
    "    manage()\n"
    "    local x, y, z = getPlayerPositionReal()\n"
    "    print(\"start \" .. x .. \" \" .. y .. \" \" .. z)\n"
    "    quitGame()\n"
    "end\n";

} // namespace

// The steps of docs/worlds.md in a new world: Tab, F4+G around the cursor at
// the origin (the land rises over the player's start), Ctrl+S, Tab to play;
// then a new start of the saved world.
TEST(NewWorldToolTest, ALandscapeGeneratedAroundThePlayerDoesNotBuryIt) {
    requireDisplay();
    const testfiles::WorkFolder work;
    const std::string world = work.folder().path();
    ASSERT_EQ(makeWorld(world), 0);
    fs::create_symlink(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
    float groundTop = 0.f;
    {
        MainManager game("korvel_program_tests", false, "world.dat", "world.lua", "world.xml");
        game.manageAndDraw();
        Player& player = *game.world->getPlayer();
        EXPECT_EQ(player.getPosition(), Float3(0.f, 40.f, 0.f));
        pressTab(game);
        ASSERT_TRUE(game.editingMode);

        generateLandscape(game);
        game.dispatchInput({CTRL_S}, {});
        groundTop = groundTopAtOrigin(*game.world);
        ASSERT_GT(groundTop, 40.f + 9.f) << "the landscape does not cover the player's start";

        pressTab(game);
        EXPECT_FALSE(game.editingMode);
        EXPECT_EQ(player.getPosition(), Float3(0.f, groundTop + 40.f, 0.f));
        game.manageAndDraw();
        EXPECT_EQ(player.getPosition(), Float3(0.f, groundTop + 40.f, 0.f)) << "the player flies where it was put";
    }
    testfiles::writeFile("start.lua", START_POSITION_SCRIPT);
    const ProgramRun played = playWorld(world, "start.lua");
    EXPECT_EQ(played.status, 0) << played.err;
    expectLinesInOrder(played.out, {"lua print: start 0 " + std::to_string(int(groundTop) + 40) + " 0"});
}

// The coins of the first game of docs/scripting.md: after F4+G in a new
// world the editor's cursor and its camera are under the land, and the
// presses of Page Up that the document gives put the cursor on the ground of
// its column and the camera in the open air.
TEST(NewWorldToolTest, TheFirstGamesPageUpPressesPutTheCursorOnTheLand) {
    requireDisplay();
    const std::string document = testfiles::readFile(KORVEL_SOURCE_DIR "/docs/scripting.md");
    std::smatch presses;
    ASSERT_TRUE(std::regex_search(document, presses, std::regex(R"(press \*\*Page Up\*\* (\d+) times)")))
        << "the first game does not say how often to press Page Up";
    const int count = std::stoi(presses[1]);
    const testfiles::WorkFolder work;
    ASSERT_EQ(makeWorld(work.folder().path()), 0);
    fs::create_symlink(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
    MainManager game("korvel_program_tests", false, "world.dat", "world.lua", "world.xml");
    game.manageAndDraw();
    pressTab(game);
    generateLandscape(game);
    game.manageAndDraw();
    const World& world = *game.world;
    const Camera& camera = GLManager::getScene3D()->camera;
    ASSERT_EQ(game.editor->cursorIndex, Int3(0, 0, 0));
    EXPECT_TRUE(isUnderTheLand(world, game.editor->cursorIndex));
    EXPECT_TRUE(isUnderTheLand(world, cubeOf(camera.getPosition()))) << camera.getPosition();

    for (int press = 0; press < count; press++) {
        game.dispatchInput({KeyboardManager::KEYASCII_PAGEUP}, {});
    }
    game.manageAndDraw();
    const Int3 cursor = game.editor->cursorIndex;
    EXPECT_EQ(cursor, Int3(0, count, 0));
    EXPECT_EQ(world.getCubeTypeAt(cursor), -1);
    EXPECT_NE(world.getCubeTypeAt(cursor - Int3(0, 1, 0)), -1) << "the cursor sits on the ground";
    EXPECT_FALSE(isUnderTheLand(world, cursor));
    EXPECT_EQ(world.getCubeTypeAt(cubeOf(camera.getPosition())), -1) << camera.getPosition();
    EXPECT_FALSE(isUnderTheLand(world, cubeOf(camera.getPosition()))) << camera.getPosition();
}
