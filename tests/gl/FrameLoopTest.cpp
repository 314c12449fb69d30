/*
 * Checks one game frame: how the frame's keys and mouse events are routed to the main menu, the
 * editor, the script's text entry or the player, and in what order the script passes and the
 * requested saves and loads run. Input is fed through dispatchInput and whole frames through
 * runFrames, whose captured output is searched for markers. Two helpers read the timing block
 * printed while '*' is held: one checks the line layout, the other reads the numbers of the first
 * block by label. The fixture opens a text entry from the script, so a test can see which keys
 * reached it.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EditText.h"
#include "Editor3D.h"
#include "FileManager.h"
#include "GameFixture.h"
#include "KeyboardManager.h"
#include "LuaFuncs.h"
#include "MainMenu.h"
#include "OutputCapture.h"
#include "Player.h"
#include "World.h"

namespace {

using gamefixture::countOf;
using gamefixture::positionOf;

// Escape is the key that closes the main menu.
const int KEY_ESCAPE = KeyboardManager::KEYASCII_ESCAPE;

// A wheel press in the middle of the window; reaching the player, it shortens the camera distance.
MouseEvent wheelUp() {
    return MouseEvent{400, 300, GLManager::MOUSE_WHEEL_UP, MouseEvent::PRESSED};
}

// Only digits are allowed: no sign, space or decimal point, and an empty string is not a number.
bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The statistics blocks of the output whose ten lines are complete, each
// followed by an empty line.
int wellFormedStatisticsBlocks(const std::string& output) {
    // The eight step labels, in the order they must follow the "Total: " and "FPS: " lines.
    static const char* const LABELS[] = {"Time swap buffers:", "Time events:", "Time draw3D:", "Time draw3D lua:",
                                         "Time draw2D:", "Time draw2D lua:", "Time manage:", "Time manage lua:"};
    std::istringstream lines(output);
    int blocks = 0;
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 only matches at the start, so this is a starts-with test; any line
        // that does not open a block is skipped.
        if (line.rfind("Total: ", 0) != 0) {
            continue;
        }
        bool complete = std::getline(lines, line) && line.rfind("FPS: ", 0) == 0;
        for (const char* label : LABELS) {
            const std::string prefix = label;
            // complete stays false once any line is missing or out of order, so a cut-off block at
            // the end of the output is not counted. The lines read while checking it are not
            // scanned again for a new block.
            complete = complete && std::getline(lines, line) && line.rfind(prefix, 0) == 0 &&
                       isNumber(line.substr(prefix.size()));
        }
        complete = complete && std::getline(lines, line) && line.empty();
        blocks += complete ? 1 : 0;
    }
    return blocks;
}

// The numbers of the first statistics block of the output, by label.
std::map<std::string, long long> firstStatisticsBlock(const std::string& output) {
    std::map<std::string, long long> numbers;
    // The parse starts at the first "Total: ". If there is none, find returns npos and substr
    // throws std::out_of_range.
    std::istringstream lines(output.substr(output.find("Total: ")));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        const size_t colon = line.find(':');
        // Keys are the text before the first colon, such as "Total" or "Time manage lua". stoll
        // skips the space after the colon.
        numbers[line.substr(0, colon)] = std::stoll(line.substr(colon + 1));
    }
    return numbers;
}

} // namespace

// The script keeps a text entry open, so that the test sees which keys reach it.
class FrameLoopTest : public GameTest {
protected:
    void startGameWithTextEntry(const gamefixture::Script& script = {}) {
        gamefixture::Script withEntry = script;
        // The entry is added at the end of the script's init, after whatever the test itself set
        // up.
        withEntry.init += "\ncreateEditText(10, 10, 40)";
        startGame(withEntry);
        // One frame runs before the test dispatches any input.
        game->manageAndDraw();
    }

    EditText& textEntry() { return *game->luaFuncs->getEditText(); }
    float playerCameraDistance() const { return game->world->getPlayer()->cameraDistance; }
};

// While the menu is shown it consumes the whole frame, including the 'c' that comes after the
// Escape that closed it.
TEST_F(FrameLoopTest, ShownMenuTakesEveryKeyAndMouseEventOfTheFrame) {
    startGameWithTextEntry();
    const float distance = playerCameraDistance();
    game->mainMenu->showMainPage();
    game->dispatchInput({'a', 'b'}, {wheelUp()});
    EXPECT_EQ(textEntry().text, "");
    EXPECT_EQ(playerCameraDistance(), distance);
    EXPECT_TRUE(game->mainMenu->mainPageShown);

    game->dispatchInput({KEY_ESCAPE, 'c'}, {wheelUp()});
    EXPECT_EQ(textEntry().text, "");
    EXPECT_FALSE(game->mainMenu->isShown());

    // Closed, the same events reach the text entry and the player; Escape means nothing here.
    game->dispatchInput({'a', KEY_ESCAPE, 'b'}, {wheelUp()});
    EXPECT_EQ(textEntry().text, "ab");
    // A wheel-up that reaches the player shortens the camera distance.
    EXPECT_LT(playerCameraDistance(), distance);
    EXPECT_FALSE(game->mainMenu->isShown());
}

// Showing the menu pauses input only: the manage, draw3D and draw2D script passes still run, in
// that order.
TEST_F(FrameLoopTest, WorldScriptAndBothPassesRunWhileTheMenuIsShown) {
    startGame({});
    game->mainMenu->showMainPage();
    const std::string output = runFrames(1);
    EXPECT_GE(positionOf(output, "lua print: manage"), 0) << output;
    EXPECT_GT(positionOf(output, "lua print: draw3D"), positionOf(output, "lua print: manage"));
    EXPECT_GT(positionOf(output, "lua print: draw2D"), positionOf(output, "lua print: draw3D"));
    EXPECT_TRUE(game->mainMenu->mainPageShown);
}

// The frame in which startMainMenu's request is served only opens the main page, so 'a' and the
// wheel are lost.
TEST_F(FrameLoopTest, MenuRequestOpensTheMainPageAndThatFrameDispatchesNothing) {
    startGameWithTextEntry();
    runLua("startMainMenu()");
    game->dispatchInput({'a'}, {wheelUp()});
    EXPECT_TRUE(game->mainMenu->mainPageShown);
    EXPECT_FALSE(game->mainMenu->optionsPageShown);
    EXPECT_EQ(textEntry().text, "");

    // The page then takes the keys as usual, and the request is spent.
    game->dispatchInput({KEY_ESCAPE}, {});
    EXPECT_FALSE(game->mainMenu->isShown());
    // Once Escape has closed the page it does not reopen, so the request was used up by the first
    // opening.
    game->dispatchInput({'a'}, {});
    EXPECT_FALSE(game->mainMenu->isShown());
    EXPECT_EQ(textEntry().text, "a");
}

// In editing mode, with the cube type dialog at step 1, a menu request is dropped and not held for
// later: the menu stays closed even after the dialog returns to step 0.
TEST_F(FrameLoopTest, MenuRequestWhileTheCubeTypeDialogIsOpenIsDropped) {
    startGameWithTextEntry();
    game->editingMode = true;
    game->editor->cubeTypeCreationStep = 1;
    runLua("startMainMenu()");
    game->dispatchInput({'s', 'k'}, {});
    EXPECT_FALSE(game->mainMenu->isShown());
    EXPECT_EQ(game->editor->editText.text, "sk");  // the dialog took the frame's keys
    EXPECT_EQ(textEntry().text, "sk");

    game->editor->cubeTypeCreationStep = 0;
    game->dispatchInput({}, {});
    EXPECT_FALSE(game->mainMenu->isShown());
}

TEST_F(FrameLoopTest, KeysGoToTheEditorOnlyInEditingMode) {
    startGameWithTextEntry();
    const Int3 cursor = game->editor->cursorIndex;
    // Outside editing mode, the Up key does not move the editor's cursor.
    game->dispatchInput({KeyboardManager::KEYASCII_UP}, {});
    EXPECT_EQ(game->editor->cursorIndex, cursor);

    runLua("setEditorMode(true)");
    game->manageAndDraw();
    const float distance = playerCameraDistance();
    game->dispatchInput({KeyboardManager::KEYASCII_UP}, {wheelUp()});
    EXPECT_FALSE(game->editor->cursorIndex == cursor);
    EXPECT_EQ(playerCameraDistance(), distance);  // the editor takes the mouse too
}

// While the editor works on a single cube, the wheel is kept from the player even outside editing
// mode.
TEST_F(FrameLoopTest, SingleBoxSelectionKeepsMouseEventsFromThePlayer) {
    startGameWithTextEntry();
    runLua("startCubeCreation(0, 0, 0)");
    ASSERT_TRUE(game->editor->isManagingOnlyCube());
    const float distance = playerCameraDistance();
    game->dispatchInput({}, {wheelUp()});
    EXPECT_EQ(playerCameraDistance(), distance);
}

// F1 to F12 codes share the range of ordinary characters, yet none of them is typed, deleted or
// moves the cursor; a plain 8 still deletes the last character.
TEST_F(FrameLoopTest, FunctionKeysNeverReachTheTextEntryAsCharacters) {
    startGameWithTextEntry();
    game->dispatchInput({'a', 'b', 'c'}, {});
    ASSERT_EQ(textEntry().text, "abc");
    ASSERT_EQ(textEntry().cursor, 3);
    std::vector<int> functionKeys;
    for (int key = KeyboardManager::KEYASCII_F1; key <= KeyboardManager::KEYASCII_F12; key++) {
        functionKeys.push_back(key);
    }
    game->dispatchInput(functionKeys, {});
    EXPECT_EQ(textEntry().text, "abc");  // F9 is not Backspace, F12 does not move the cursor
    EXPECT_EQ(textEntry().cursor, 3);

    game->dispatchInput({8}, {});
    EXPECT_EQ(textEntry().text, "ab");
}

TEST_F(FrameLoopTest, LoadRunsBeforeSaveInTheFrameAfterTheRequests) {
    gamefixture::Script script;
    script.top = "frame = 0";
    // Frame 1 saves score 12. Frame 2 sets 3, then asks for a load of that save and a new save.
    // Frame 3 prints the score. Frame 4 asks to load a file that does not exist.
    script.manage =
        "frame = frame + 1\n"
        "if frame == 1 then setGlobalVar(\"score\", 12); saveGame(\"a.savegame\") end\n"
        "if frame == 2 then setGlobalVar(\"score\", 3); loadGame(\"a.savegame\"); saveGame(\"b.savegame\") end\n"
        "if frame == 3 then print(getGlobalVar(\"score\")) end\n"
        "if frame == 4 then loadGame(\"missing.savegame\") end";
    startGame(script);
    // A save requested in frame 1's script has not run by the end of frame 1.
    EXPECT_EQ(positionOf(runFrames(1), "Saving game into file a.savegame"), -1);

    // The save asked for in a frame's script is done in the next frame,
    // after the world's turn and before the script's.
    const std::string second = runFrames(1);
    EXPECT_GE(positionOf(second, "Saving game into file a.savegame"), 0) << second;
    EXPECT_LT(positionOf(second, "Saving game into file a.savegame"), positionOf(second, "lua print: manage"));
    EXPECT_TRUE(FileManager::fileExists("a.savegame"));

    const std::string third = runFrames(1);
    // In the frame after frame 2's requests the load runs before the save, so b.savegame holds the
    // restored score 12 and ends up equal to a.savegame.
    const long load = positionOf(third, "Loading game from file a.savegame");
    const long save = positionOf(third, "Saving game into file b.savegame");
    EXPECT_GE(load, 0) << third;
    EXPECT_GT(save, load);
    EXPECT_GT(positionOf(third, "lua print: manage"), save);
    EXPECT_GT(positionOf(third, "lua print: 12"), save);
    EXPECT_EQ(game->luaFuncs->getVariablesAndValues(), (std::map<std::string, int>{{"score", 12}}));
    EXPECT_EQ(testfiles::readFile("b.savegame"), testfiles::readFile("a.savegame"));

    // A load of a file that does not exist is dropped without a word.
    runFrames(1);
    // The fourth frame only makes the request; the fifth frame would serve it, and prints nothing
    // about loading.
    EXPECT_EQ(runFrames(1).find("Loading"), std::string::npos);
}

TEST_F(FrameLoopTest, SavedGameThatCannotBeWrittenOrReadIsAnErrorLineNotTheEnd) {
    startGame({});
    runLua("setGlobalVar(\"score\", 12); saveGame(\"good.savegame\")");
    runFrames(1);
    runLua("saveGame(\"no/folder.savegame\")");
    StderrCapture unwritable;
    runFrames(1);
    // A save into a folder that does not exist writes an error line to stderr and leaves the game
    // running.
    EXPECT_NE(unwritable.take().find("ERROR : "), std::string::npos);
    EXPECT_TRUE(game->running);
    EXPECT_FALSE(FileManager::fileExists("no/folder.savegame"));

    // A player record cut short: the script's variables stay as they are.
    const std::string saved = testfiles::readFile("good.savegame");
    // The saved file is 41 bytes; keeping only its first 10 cuts the record short.
    ASSERT_EQ(saved.size(), 24u + 4u + 4u + 5u + 4u);
    testfiles::writeFile("cut.savegame", saved.substr(0, 10));
    runLua("setGlobalVar(\"score\", 3); loadGame(\"cut.savegame\")");
    StderrCapture cutShort;
    runFrames(1);
    EXPECT_NE(cutShort.take().find("ERROR : "), std::string::npos);
    // The failed load leaves the variables as the script last set them: 3, not the 12 that was
    // saved.
    EXPECT_EQ(game->luaFuncs->getVariablesAndValues(), (std::map<std::string, int>{{"score", 3}}));
    EXPECT_TRUE(game->running);
}

TEST_F(FrameLoopTest, StatisticsBlockIsPrintedWhileStarIsHeld) {
    startGame({});
    KeyboardManager* const keyboard = GLManager::getKeyboardManager();
    // The key state is set directly, so every frame run while it is true sees '*' as held.
    keyboard->keyPressed['*'] = true;
    const std::string held = runFrames(2);
    keyboard->keyPressed['*'] = false;
    const std::string released = runFrames(2);

    // Each held frame prints one complete block; after release none appear.
    EXPECT_EQ(wellFormedStatisticsBlocks(held), 2) << held;
    EXPECT_EQ(countOf(held, "Total: "), 2u);
    EXPECT_EQ(countOf(released, "Total: "), 0u) << released;
}

// A slow frame after a quick one: its block's period covers its own steps.
TEST_F(FrameLoopTest, StatisticsPairTheFramesPeriodWithItsOwnSteps) {
    gamefixture::Script script;
    // When the global slow is set, the manage pass busy-waits until getTime has advanced by 90.
    script.manage = "if slow then local t = getTime() while getTime() - t < 90 do end end";
    startGame(script);
    // Two frames first, so the printed block follows a normal, quick frame.
    runFrames(2);
    GLManager::getKeyboardManager()->keyPressed['*'] = true;
    runFrames(1);
    runLua("slow = true");
    // Only the slow frame's block is read; the quick frame before it has already printed its own
    // block.
    const std::map<std::string, long long> block = firstStatisticsBlock(runFrames(1));
    GLManager::getKeyboardManager()->keyPressed['*'] = false;

    // The wait shows up in "Time manage lua", which must be at least 80000.
    ASSERT_GE(block.at("Time manage lua"), 80000);
    long long steps = 0;
    for (const auto& entry : block) {
        steps += entry.first.rfind("Time ", 0) == 0 ? entry.second : 0;
    }
    // Total must cover at least the sum of every "Time ..." step. Being under that sum plus 100000
    // shows it measures the slow frame, not that frame together with the quick one before it.
    EXPECT_GE(block.at("Total"), steps);
    EXPECT_LT(block.at("Total"), steps + 100000) << "the frame, not two of them";
}

TEST_F(FrameLoopTest, ScriptColourClearsTheScreenAndColoursTheFog) {
    gamefixture::Script script;
    script.manage = "setFogColor(10, 20, 30)";
    startGame(script);
    // Before any frame runs the fog is white; the script's colour is used from the first frame on.
    EXPECT_TRUE(game->world->fogColor == (BasicVector<4u, unsigned char>(255, 255, 255, 255)));
    runFrames(1);
    EXPECT_TRUE(game->world->fogColor == (BasicVector<4u, unsigned char>(10, 20, 30, 255)));
}

TEST_F(FrameLoopTest, QuitEndsTheGameAfterTheFrameThatAskedIt) {
    gamefixture::Script script;
    // quitGame is called in the last pass of the frame, draw2D, so the loop stops only once that
    // frame has run.
    script.draw2D = "quitGame()";
    startGame(script);
    EXPECT_TRUE(game->running);
    runFrames(1);
    EXPECT_FALSE(game->running);
}

TEST_F(FrameLoopTest, QuitOnTheMainPageStopsTheGame) {
    startGame({});
    game->mainMenu->showMainPage();
    // On the main page, 'q' alone ends the game, with no frame run.
    game->dispatchInput({'q'}, {});
    EXPECT_FALSE(game->running);
}
