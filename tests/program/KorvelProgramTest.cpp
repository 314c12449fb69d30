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
#include "OddPictures.h"
#include "TestFiles.h"

namespace {

using gamefixture::countOf;
using gamefixture::expectLinesInOrder;

// status is the program's exit code, or -1 when it did not exit normally, for example when killed
// by a signal.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in folder with the arguments (already quoted for the shell),
// with OpenAL's drivers set to soundDrivers and the environment's further
// settings (NAME=value words).
ProgramRun runKorvel(const testfiles::TempDir& folder, const std::string& arguments, bool withDisplay = true,
                     const std::string& soundDrivers = "null", const std::string& environment = "") {
    // The NAME=value words come before the program path and so set variables for that command
    // only; with env -u DISPLAY they become env's own settings. Output goes to files inside the
    // folder, and standard input is empty.
    const std::string command = "cd '" + folder.path() + "' && " + (withDisplay ? "" : "env -u DISPLAY ") +
                                environment + " ALSOFT_DRIVERS=" + soundDrivers + " '" KORVEL_PROGRAM "' " + arguments +
                                " > out.txt 2> err.txt < /dev/null";
    // std::system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code.
    const int result = std::system(command.c_str());
    // Both files are read only after the shell command has returned.
    return ProgramRun{WIFEXITED(result) ? WEXITSTATUS(result) : -1, testfiles::readFile(folder.file("out.txt")),
               testfiles::readFile(folder.file("err.txt"))};
}

// The demo's smoke script, which quits after a few frames.
std::string smokeScript() {
    return testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/tests/quit_after_frames.lua");
}

void requireDisplay() {
    // The test is marked skipped when there is no X display, since these runs open a window.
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
    // expectLinesInOrder requires these lines in this order; other lines may come between them.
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
    // uninit must run exactly once, not once per quit path.
    EXPECT_EQ(countOf(run.out, "lua print: smoke run: uninit"), 1u);
    // No line of standard error may contain ERROR.
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST(KorvelProgramTest, PlaysTheDemoWorldFileWithItsScriptedObjects) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    // The demo's world file replaces the one makeWorldFolder wrote, so the demo's scripted
    // objects, such as Gem and Totem, are created.
    std::filesystem::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/world.dat", folder.file("world.dat"),
                               std::filesystem::copy_options::overwrite_existing);
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "Gem init",
                                 "lua print: smoke run: quit after frames", "lua print: smoke run: uninit"});
    // The surrounding newlines make this match the whole line, not a longer line that contains it.
    EXPECT_NE(run.out.find("\nTotem init\n"), std::string::npos);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

// The demo world, made with cubes of edge 8 in regions of 16 cubes, started
// with other edges: the load stops before any region is touched, with a
// report naming both settings and the values in force; the file stays as it was.
TEST(KorvelProgramTest, WorldStartedWithAnotherCubeOrRegionEdgeEndsInAReportNamingBoth) {
    requireDisplay();
    struct Case {
        const char* setting;
        const char* replacement;
        const char* inForce;
    };
    // The text "eight" is not a number, so the cube edge in force becomes 1, as the expected
    // report shows.
    const Case cases[] = {
        {"<size_one_cube>8</size_one_cube>", "<size_one_cube>16</size_one_cube>",
         "size_one_cube 16 and size_one_region 16"},
        {"<size_one_cube>8</size_one_cube>", "<size_one_cube>eight</size_one_cube>",
         "size_one_cube 1 and size_one_region 16"},
        {"<size_one_region>16</size_one_region>", "<size_one_region>8</size_one_region>",
         "size_one_cube 8 and size_one_region 8"},
    };
    const std::string demoWorld = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/world.dat");
    for (const Case& c : cases) {
        const testfiles::TempDir folder;
        gamefixture::makeWorldFolder(folder.path(), smokeScript());
        testfiles::writeFile(folder.file("world.dat"), demoWorld);
        std::string settings = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml");
        // This ensures the replace below never gets npos as its position.
        ASSERT_NE(settings.find(c.setting), std::string::npos);
        settings.replace(settings.find(c.setting), std::string(c.setting).size(), c.replacement);
        std::filesystem::remove(folder.file("world.xml"));
        testfiles::writeFile(folder.file("world.xml"), settings);
        const ProgramRun run = runKorvel(folder, "");
        // Exit status 1 is the fatal end.
        EXPECT_EQ(run.status, 1) << c.replacement;
        // The region's coordinates can be any signed whole numbers; the report must end with a
        // blank line.
        EXPECT_TRUE(testing::Value(
            run.err, testing::ContainsRegex("\nProgram version: [^\n]*\nMessage: The world file was made with "
                                            "another cube edge or region edge: with " +
                                            std::string(c.inForce) +
                                            " in force, the cubes of its region \\(-?[0-9]+, -?[0-9]+, "
                                            "-?[0-9]+\\) do not fit in that region\\. Play it with the "
                                            "size_one_cube and size_one_region it was made with\\.\n\n")))
            << c.replacement << "\n" << run.err;
        // Standard error has no Condition: line at all.
        EXPECT_EQ(run.err.find("Condition:"), std::string::npos) << run.err;
        expectLinesInOrder(run.out, {"==== Loading world from file 'world.dat'"});
        // The load of world.dat began but never finished.
        EXPECT_EQ(run.out.find("==== Loading world done"), std::string::npos) << run.out;
        // Byte equality shows that the failed load left world.dat exactly as it was written.
        EXPECT_TRUE(testfiles::readFile(folder.file("world.dat")) == demoWorld) << c.replacement;
    }
}

namespace {

// Fills folder with the demo world and the smoke script; the face texture
// cube_textures/<name> holds bytes instead of the demo's picture ("-": it is
// missing). A name other than the demo's replaces the demo's one of the same
// length in the world file, and the shadowed face of that name is shadowed.
void makeDemoWithFaceTexture(const testfiles::TempDir& folder, const std::string& name, const std::string& demoName,
                             const std::string& bytes, const std::string& shadowed = "") {
    namespace fs = std::filesystem;
    const std::string demo = std::string(KORVEL_SOURCE_DIR) + "/demo/";
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    std::string world = testfiles::readFile(demo + "world.dat");
    // A name of the same length keeps every other byte of the world file in place. ASSERT in this
    // void helper returns only from the helper.
    ASSERT_EQ(name.size(), demoName.size());
    ASSERT_NE(world.find(demoName), std::string::npos);
    // Only the first place the demo's name appears is replaced.
    world.replace(world.find(demoName), name.size(), name);
    testfiles::writeFile(folder.file("world.dat"), world);
    // Each texture folder is rebuilt as symlinks to the demo's pictures. replaced is always true
    // for cube_textures, and true for the shadowed folder only when shadowed bytes are given; the
    // named file is then left out so that the writes below supply it.
    for (const std::string subfolder : {"cube_textures", "cube_shadowed_textures"}) {
        const bool replaced = subfolder == "cube_textures" || !shadowed.empty();
        // What makeWorldFolder put at this path is removed before the folder is made anew.
        fs::remove(folder.file(subfolder));
        fs::create_directory(folder.file(subfolder));
        for (const fs::directory_entry& texture : fs::directory_iterator(demo + subfolder)) {
            if (!replaced || texture.path().filename() != name) {
                fs::create_symlink(texture.path(), folder.file(subfolder + "/" + texture.path().filename().string()));
            }
        }
    }
    // "-" leaves the face texture absent, which is the missing case.
    if (bytes != "-") {
        testfiles::writeFile(folder.file("cube_textures/" + name), bytes);
    }
    if (!shadowed.empty()) {
        testfiles::writeFile(folder.file("cube_shadowed_textures/" + name), shadowed);
    }
}

std::string faceTextureLine(const std::string& name, const std::string& problem) {
    // The whole expected line, newline included, since the tests compare all of standard error.
    return "ERROR : Cube texture file 'cube_textures/" + name + "' " + problem +
           ": its faces are drawn with the default picture\n";
}

} // namespace

// A face texture of cube_textures/ that is missing or is not a picture (a
// text file, a JPEG under a .png name, a download cut short) is drawn with
// the default picture; one error line names the file, however often it is asked for.
TEST(KorvelProgramTest, FaceTextureThatCannotBeUsedIsNamedOnceAndTheGamePlays) {
    requireDisplay();
    const std::string source = KORVEL_SOURCE_DIR;
    const std::string demoGrass = testfiles::readFile(source + "/demo/cube_textures/grass.png");
    const std::string jpeg = testfiles::readFile(source + "/fuzz/corpus/JpegFuzz/progressive.jpg");
    ASSERT_GT(demoGrass.size(), 100u);
    ASSERT_GT(jpeg.size(), 100u);
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"missing", "-", "is missing"},
        {"text", "x\n", "cannot be read as a picture (not a PNG file)"},
        {"JPEG named .png", jpeg, "cannot be read as a picture (not a PNG file)"},
        {"cut short", demoGrass.substr(0, demoGrass.size() / 2), "cannot be read as a picture (unexpected end of file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testfiles::TempDir folder;
        makeDemoWithFaceTexture(folder, "grass.png", "grass.png", c.bytes);
        const ProgramRun run = runKorvel(folder, "");
        EXPECT_EQ(run.status, 0) << run.err;
        // Standard error must be this one line exactly, although many faces use the texture.
        EXPECT_EQ(run.err, faceTextureLine("grass.png", c.problem));
        expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "lua print: smoke run: uninit"});
    }
}

// Pictures as the public test suites have them: one that is too large or
// damaged gives exactly its one line, with the cause in plain words and
// nothing from the picture libraries; one whose damage lies in chunks the
// picture does without gives no line at all.
TEST(KorvelProgramTest, FaceTexturesOfTheTestSuitesGiveOneLineOrNone) {
    requireDisplay();
    const std::string jpeg = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/fuzz/corpus/JpegFuzz/rgb.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::string err;
    };
    // Every expected line shares this start and differs only in the cause inside the parentheses.
    const std::string unreadable = "cannot be read as a picture (";
    const Case cases[] = {
        {"8193 pixels wide", "bark.png", oddpictures::png(8193, 8, "abc"),
         faceTextureLine("bark.png", unreadable + "8193 x 8 pixels; a picture may be at most 8192 pixels on a side)")},
        {"oversized text chunk", "bark.png", oddpictures::pngWithOversizedTextChunk(),
         faceTextureLine("bark.png", unreadable + "tEXt: chunk data is too large)")},
        {"invalid bit depth", "bark.png", oddpictures::pngWithInvalidBitDepth(),
         faceTextureLine("bark.png", unreadable + "Invalid bit depth in IHDR)")},
        {"JPEG cut short", "bark.jpg", jpeg.substr(0, jpeg.size() - 10),
         faceTextureLine("bark.jpg", unreadable + "Premature end of JPEG file)")},
        {"damaged ancillary chunks", "bark.png", oddpictures::pngWithDamagedAncillaryChunks("abc"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testfiles::TempDir folder;
        // bark.jpg gets a whole JPEG as its shadowed picture, so only its plain picture is cut
        // short; a bark.png case keeps the demo's shadowed bark.png.
        makeDemoWithFaceTexture(folder, c.name, "bark.png", c.bytes, c.name == std::string("bark.png") ? "" : jpeg);
        const ProgramRun run = runKorvel(folder, "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "lua print: smoke run: uninit"});
    }
}

// A fatal end while a sound plays: standard error ends with the report, the
// audio library having nothing left to say about a device left open.
TEST(KorvelProgramTest, FatalEndLeavesTheReportLastOnStandardError) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::Script script;
    script.top = "local frame = 0\nlocal pickup";
    // The sound is loaded once and played in the first frame, so it is still playing when the
    // error is raised two frames later.
    script.init = "pickup = loadSound('sounds/pickup.ogg')";
    script.manage = "frame = frame + 1\n"
                    "if frame == 1 then playSound(pickup) end\n"
                    "if frame == 3 then error('stopped on purpose') end";
    gamefixture::makeWorldFolder(folder.path(), script.text());
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 1) << run.err;
    // Standard error starts with the abort line and ends with the Lua error's text and a blank
    // line.
    EXPECT_THAT(run.err, testing::StartsWith("ERROR : The program aborted unexpectedly."));
    EXPECT_THAT(run.err, testing::EndsWith("stopped on purpose\n\n"));
}

// A saved game of 37 bytes of 0xFF, written by the script itself: loading
// it prints the damage and changes nothing; the game goes on and ends cleanly.
TEST(KorvelProgramTest, DamagedSavedGameChangesNothingAndTheGameGoesOn) {
    requireDisplay();
    const testfiles::TempDir folder;
    // In frame 1 the script sets score to 7, writes 37 bytes of 255 and loads them; frame 3 reads
    // the state back. x == x is false only for NaN, so "position finite true" shows the position
    // stayed a number.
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
    // The script quits itself, so status 0 also shows the failed load did not stop the game.
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"Loading game from file damaged.savegame", "lua print: position finite true",
                                 "lua print: score 7", "lua print: movement 0"});
    // Standard error must be this single line about the position.
    EXPECT_EQ(run.err, "ERROR : Damaged saved game: the player's position is not a finite number; nothing of it is "
                       "loaded\n");
}

TEST(KorvelProgramTest, QuitWithSpritesAndModelsTheScriptNeverReleasedExitsWithZero) {
    requireDisplay();
    const testfiles::TempDir folder;
    // The sprite and the model are loaded in init and never unloaded; manage quits in its first
    // frame.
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
    // The default script is named explicitly with --world_lua.
    const ProgramRun run = runKorvel(folder, "--world_lua world.lua");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST(KorvelProgramTest, FilesNamedOnTheCommandLineArePlayed) {
    requireDisplay();
    const testfiles::TempDir folder;
    // The default world.lua raises an error if it is ever read, so a clean run proves the named
    // files were used.
    gamefixture::makeWorldFolder(folder.path(), "error('the default script must not be read')");
    testfiles::writeFile(folder.file("smoke.lua"), smokeScript());
    const ProgramRun run = runKorvel(folder, "--world_lua smoke.lua --world_dat world.dat --world_xml world.xml");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"Loading script 'smoke.lua' ... done.", "lua print: smoke run: uninit"});
}

TEST(KorvelProgramTest, ValueOptionWithoutValueIsNamedWithTheUsageAndStatusTwo) {
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), "error('no world may be played')");
    // No display is given, since parsing the options must fail first.
    const ProgramRun run = runKorvel(folder, "--fullscreen --world_xml", false);
    EXPECT_EQ(run.status, 2);
    // rfind(text, 0) == 0 tests that standard error starts with the text.
    EXPECT_EQ(run.err.rfind("korvel: option needs a value: --world_xml\nUsage: korvel [options]\n", 0), 0u)
        << run.err;
    // Nothing may be printed before the options are checked.
    EXPECT_EQ(run.out, "");
}

TEST(KorvelProgramTest, MissingWorldFileStopsTheProgramBeforeAnyWindow) {
    const testfiles::TempDir folder;
    // Only world.dat and world.xml exist, so world.lua is missing.
    testfiles::writeFile(folder.file("world.dat"), "x");
    testfiles::writeFile(folder.file("world.xml"), "x");
    // Without a display, a window opened first would fail on its own.
    const ProgramRun run = runKorvel(folder, "", false);
    EXPECT_EQ(run.status, 1);
    // The fatal report must name MainManager, the file check that failed, and the missing file.
    EXPECT_TRUE(testing::Value(run.err, testing::ContainsRegex(testfiles::fatalReportPattern(
                                            "src/MainManager", "FileManager::fileExists(worldLuaFile)",
                                            "Missing file: world.lua"))))
        << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(KorvelProgramTest, HelpPrintsTheOptionsAndExitsWithoutAWindowOrAWorld) {
    const testfiles::TempDir folder;
    // The third form shows that help wins even after another option.
    for (const char* option : {"--help", "-h", "--fullscreen --help"}) {
        const ProgramRun run = runKorvel(folder, option, false);
        EXPECT_EQ(run.status, 0) << option << "\n" << run.err;
        EXPECT_EQ(run.out.rfind("Usage: korvel [options]\n", 0), 0u) << option << "\n" << run.out;
        for (const char* listed : {"--world_dat FILE", "--world_lua FILE", "--world_xml FILE", "--fullscreen",
                                   "-h, --help", "ALSOFT_DRIVERS=null"}) {
            EXPECT_NE(run.out.find(listed), std::string::npos) << option << ": " << listed;
        }
        // Help writes nothing to standard error.
        EXPECT_EQ(run.err, "") << option;
    }
}

TEST(KorvelProgramTest, UnknownOptionIsNamedWithTheUsageAndStatusTwo) {
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), "error('no world may be played')");
    // The misspelled option must be named exactly as given.
    const ProgramRun run = runKorvel(folder, "--fulscreen", false);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("korvel: unknown option: --fulscreen\nUsage: korvel [options]\n", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
}

// A device that cannot be opened (a wave output without a file, a driver that
// does not exist, ALSA without a device, an OSS device file that is not
// there) leaves one error line with the reason, and nothing else on standard
// error: the audio libraries' own complaints are not shown. Every sound call
// of the script works, silently, and the frames go on until the script quits.
TEST(KorvelProgramTest, WithoutASoundDeviceTheGamePlaysSilentlyAfterOneErrorLine) {
    requireDisplay();
    const std::string script = R"(
local frames = 0
local drawn = 0
local sound
Game = {}
function Game.init()
    sound = loadSound('sounds/pickup.ogg')
end
function Game.manage()
    frames = frames + 1
    if frames == 1 then
        setSoundVolume(sound, 128)
        playSound(sound)
        print('playing: ' .. tostring(isPlayingSound(sound)))
    end
    if frames == 5 then
        stopSound(sound)
        print('stopped: ' .. tostring(isPlayingSound(sound)))
        print('drawn: ' .. drawn)
        quitGame()
    end
end
function Game.draw3D() end
function Game.draw2D() drawn = drawn + 1 end
function Game.uninit() end
)";
    // The drivers, and the variable that points the driver at a settings file of that text.
    const struct {
        // drivers goes into ALSOFT_DRIVERS; variable, when not empty, is set to the path of
        // sound.conf holding settings.
        std::string drivers;
        std::string variable;
        std::string settings;
    } cases[] = {
        {"wave", "", ""},
        {"no_such_driver", "", ""},
        {"alsa", "ALSA_CONFIG_PATH", ""},
        {"oss", "ALSOFT_CONF", "[oss]\ndevice = no_such_dsp\n"},
    };
    for (const auto& c : cases) {
        const std::string& drivers = c.drivers;
        const testfiles::TempDir folder;
        gamefixture::makeWorldFolder(folder.path(), script);
        // sound.conf is written in every case but is named only when the case has a variable.
        testfiles::writeFile(folder.file("sound.conf"), c.settings);
        const std::string environment = c.variable.empty() ? "" : c.variable + "=" + folder.file("sound.conf");
        const ProgramRun run = runKorvel(folder, "", true, drivers, environment);
        EXPECT_EQ(run.status, 0) << drivers << "\n" << run.err;
        // MatchesRegex must match all of standard error, so this one line must be its only
        // content; the reason in parentheses is any text without a newline.
        EXPECT_THAT(run.err, testing::MatchesRegex(std::string("ERROR : Cannot open the sound device \\([^\n]+, sound "
                                                               "drivers: ") +
                                                   drivers + "\\); playing without sound\n"))
            << drivers;
        // isPlayingSound reports 1 right after playSound even without a device, and 0 after
        // stopSound; drawn: 4 shows draw2D ran once in each of the four frames before the fifth
        // manage.
        expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "lua print: playing: 1",
                                     "lua print: stopped: 0", "lua print: drawn: 4"});
    }
}

TEST(KorvelProgramTest, SettingThatIsNotANumberIsNamedBeforeWhatFollows) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    std::filesystem::remove(folder.file("world.xml"));
    std::string settings = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml");
    const std::string size = "<size_one_cube>8</size_one_cube>";
    ASSERT_NE(settings.find(size), std::string::npos);
    settings.replace(settings.find(size), size.size(), "<size_one_cube>eight</size_one_cube>");
    testfiles::writeFile(folder.file("world.xml"), settings);
    const ProgramRun run = runKorvel(folder, "");
    // Standard error must start with this line; further lines and the exit status are not checked.
    EXPECT_EQ(run.err.rfind("ERROR : Settings file world.xml: the double setting size_one_cube has the text "
                            "\"eight\", which is not a valid double\n",
                            0),
              0u)
        << run.err;
}

// The demo folder copied elsewhere, without the engine's pictures: they come
// from beside the program.
TEST(KorvelProgramTest, DemoFolderCopiedElsewherePlaysWithThePicturesBesideTheProgram) {
    requireDisplay();
    const testfiles::TempDir folder;
    namespace fs = std::filesystem;
    fs::copy(std::string(KORVEL_SOURCE_DIR) + "/demo", folder.path(), fs::copy_options::recursive);
    // The copied demo lacks images_engine, while the program's own folder has it.
    ASSERT_FALSE(fs::exists(folder.file("images_engine")));
    ASSERT_TRUE(fs::exists(fs::path(KORVEL_PROGRAM).parent_path() / "images_engine" / "default_font.png"));
    const ProgramRun run = runKorvel(folder, "--world_lua tests/quit_after_frames.lua");
    EXPECT_EQ(run.status, 0) << run.err;
    expectLinesInOrder(run.out, {"================ Initialized, first draw ...", "Gem init",
                                 "lua print: smoke run: quit after frames", "lua print: smoke run: uninit"});
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    // The engine picture is loaded under its world-folder name, and 1045 checks the folder was not
    // created in the copy.
    EXPECT_NE(run.out.find("Loading image 'images_engine/default_font.png' ... done."), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder.file("images_engine")));
}

// A world script names the engine's pictures by their place in a world
// folder; in a copy of the demo without them, each still loads (from beside
// the program) and draws, and the game ends cleanly.
TEST(KorvelProgramTest, ScriptLoadsAndDrawsEveryEnginePictureByItsNameWithoutTheFolder) {
    requireDisplay();
    const testfiles::TempDir folder;
    namespace fs = std::filesystem;
    fs::copy(std::string(KORVEL_SOURCE_DIR) + "/demo", folder.path(), fs::copy_options::recursive);
    ASSERT_FALSE(fs::exists(folder.file("images_engine")));
    const std::vector<std::string> pictures = {"black_semi_transparent", "default_font", "default_texture",
                                               "editor_box",             "loading",      "main_menu",
                                               "menu_mouse",             "options_menu"};
    std::string names;
    for (const std::string& picture : pictures) {
        ASSERT_TRUE(fs::exists(fs::path(KORVEL_PROGRAM).parent_path() / "images_engine" / (picture + ".png")));
        // Builds the body of a Lua table, "'black_semi_transparent', 'default_font', ...", whose
        // trailing comma Lua allows.
        names += "'" + picture + "', ";
    }
    testfiles::writeFile(folder.file("engine_pictures.lua"),
                         "dofile('tests/quit_after_frames.lua')\n"
                         "local names = {" + names + "}\n"
                         "local sprites = {}\n"
                         "local frames = 0\n"
                         "function Game.init()\n"
                         "    for i, name in ipairs(names) do\n"
                         "        sprites[i] = load2DSprite('images_engine/' .. name .. '.png')\n"
                         "    end\n"
                         "end\n"
                         "function Game.draw2D()\n"
                         "    for i, sprite in ipairs(sprites) do draw2DSprite(sprite, 20 * i, 10 * i) end\n"
                         "    frames = frames + 1\n"
                         "end\n"
                         "function Game.uninit()\n"
                         "    for _, sprite in ipairs(sprites) do unload2DSprite(sprite) end\n"
                         "    print('engine pictures drawn: ' .. #sprites .. ' in ' .. frames .. ' frames')\n"
                         "end\n");
    const ProgramRun run = runKorvel(folder, "--world_lua engine_pictures.lua");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    for (const std::string& picture : pictures) {
        EXPECT_NE(run.out.find("Loading image 'images_engine/" + picture + ".png' ... done."), std::string::npos)
            << picture;
    }
    // The frame count must be a positive whole number, and all eight sprites must have been drawn.
    EXPECT_THAT(run.out, testing::ContainsRegex("\nlua print: engine pictures drawn: 8 in [1-9][0-9]* frames\n"));
    // Loading from beside the program left no images_engine folder in the world folder.
    EXPECT_FALSE(fs::exists(folder.file("images_engine")));
}

// Script calls far beyond the world, with values that are no numbers, or
// edits of far too many cubes: each prints an error line, does nothing, and
// the game plays on to its end. A global object that spawns an object into
// its own region and moves far away runs its init once.
TEST(KorvelProgramTest, FarNonFiniteAndHugeScriptCallsPrintErrorsAndTheGameGoesOn) {
    requireDisplay();
    const testfiles::TempDir folder;
    // In frame 2 the script makes each call once; Spawner.init spawns a Gem and another global
    // Spawner next to itself, and each Spawner moves 150 units along x while x is below 200.
    const std::string script = R"(
local frames = 0
Game = {}
function Game.init()
    createObject(16, 8, 16, 'Spawner', true)
end
function Game.manage()
    frames = frames + 1
    if frames == 2 then
        createCube(1e12, -1e12, 1e12, 1)
        createCube(1000000, 12, 1000000, 1)
        createCube(1e8, 0, 0, 1)
        createCube(2147483647, 0, 0, 1)
        createObject(1e9, 0, 0, 'Gem', false)
        createObject(0/0, 0, 0, 'Gem', false)
        print(addToGlobalVar('v', 1e300))
        setPlayerPositionReal(0/0, 0, 0)
        setCameraAngleAndDistance(0/0, 0, 30)
        addCubesSphere(3, 12, 3, 100000, 1)
        addCubesParallelepiped(-100000, 0, -100000, 100000, 5, 100000, 1)
        print('reproducers done')
    end
    if frames >= 6 then
        print('quit after frames')
        quitGame()
    end
end
function Game.draw3D() end
function Game.draw2D() end
function Game.uninit() end
local function idle()
    return {load = function() end, init = function() end, manage = function() end,
            draw = function() end, uninit = function() end, unload = function() end}
end
Gem = idle()
Spawner = idle()
function Spawner.init()
    local x, y, z = getCurrentObjectPosition()
    createObject(x + 1, y, z, 'Gem', false)
    createObject(x + 2, y, z, 'Spawner', true)
end
function Spawner.manage()
    local x, y, z = getCurrentObjectPosition()
    if x < 200 then
        setCurrentObjectPosition(x + 150, y, z)
    end
end
initActiveObjects('Gem', 'Spawner')
)";
    gamefixture::makeWorldFolder(folder.path(), script);
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    // addToGlobalVar's failed call returns 0, which is the first line printed.
    expectLinesInOrder(run.out, {"lua print: 0", "lua print: reproducers done", "lua print: quit after frames"});
    // The error count is checked across all of standard error, and each of the six functions below
    // must appear in at least one of those lines.
    EXPECT_EQ(countOf(run.err, "ERROR : "), 11u) << run.err;
    for (const char* function : {"createCube", "createObject", "addToGlobalVar", "setPlayerPositionReal",
                                 "setCameraAngleAndDistance", "addCubesParallelepiped"}) {
        EXPECT_NE(run.err.find(std::string("ERROR : ") + function + ": "), std::string::npos) << function;
    }
    // Each spawner runs init once, in its first frame: one new spawner a frame.
    EXPECT_GE(countOf(run.out, "\nSpawner init\n"), 2u);
    EXPECT_LE(countOf(run.out, "\nSpawner init\n"), 7u);
}

// A region setting far beyond its bound is replaced by its default with an
// error line, and the world plays.
TEST(KorvelProgramTest, RegionSizeSettingBeyondItsBoundFallsBackAndTheGamePlays) {
    requireDisplay();
    const testfiles::TempDir folder;
    gamefixture::makeWorldFolder(folder.path(), smokeScript());
    std::string settings = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml");
    const std::string region = "<size_one_region>16</size_one_region>";
    ASSERT_NE(settings.find(region), std::string::npos);
    // The value 2000000000 lies far beyond the bound of 128 that the expected line names.
    settings.replace(settings.find(region), region.size(), "<size_one_region>2000000000</size_one_region>");
    std::filesystem::remove(folder.file("world.xml"));
    testfiles::writeFile(folder.file("world.xml"), settings);
    const ProgramRun run = runKorvel(folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("ERROR : The setting size_one_region (2000000000) must lie between 1 and 128"),
              std::string::npos)
        << run.err;
    // The game still reaches the smoke script's quit and uninit.
    expectLinesInOrder(run.out, {"lua print: smoke run: quit after frames", "lua print: smoke run: uninit"});
}
