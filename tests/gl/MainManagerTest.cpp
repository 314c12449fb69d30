/*
 * Starts the whole game through GameFixture and checks the main manager. It checks what is
 * connected at start and the order of script hooks when the script is unloaded or the game ends.
 * It also checks that sprites, models and boxes still held are freed before the device manager
 * goes, and that option rows of the main menu change the world. startGame takes a script whose
 * parts run at the top, at init and at 2D drawing; runFrames returns what those frames printed.
 */
#include <gtest/gtest.h>

#include <string>

#include "CustomObject.h"
#include "DeviceManager.h"
#include "Editor3D.h"
#include "EditorBox.h"
#include "GameFixture.h"
#include "LuaFuncs.h"
#include "MainMenu.h"
#include "OutputCapture.h"
#include "Player.h"
#include "Scene2D.h"
#include "SpriteManager.h"
#include "World.h"

namespace {

using gamefixture::positionOf;

// An object type whose hooks print, and one object of it next to the start.
gamefixture::Script scriptWithAnObject() {
    gamefixture::Script script;
    script.top =
        "Gem = {}\n"
        "function Gem.load() print(\"Gem load\") end\n"
        "function Gem.init() end\n"
        "function Gem.manage() end\n"
        "function Gem.draw() end\n"
        "function Gem.uninit() end\n"
        "function Gem.unload() print(\"Gem unload\") end\n"
        "initActiveObjects(\"Gem\")";
    // Places one Gem object near the start point when the script initialises.
    script.init = "createObject(8, 8, 8, \"Gem\", false)";
    return script;
}

MouseEvent click(int x, int y) {
    // A press of button 0 at the given point, for the menu's click handling.
    return MouseEvent{x, y, 0, MouseEvent::PRESSED};
}

} // namespace

class MainManagerTest : public GameTest {};

TEST_F(MainManagerTest, StartsWithTheWorldScriptAndEditorInPlace) {
    startGame({});
    EXPECT_TRUE(game->running);
    EXPECT_FALSE(game->editingMode);
    ASSERT_NE(game->luaFuncs, nullptr);
    EXPECT_EQ(LuaFuncs::globalInstance, game->luaFuncs);
    EXPECT_EQ(customObjectsCallback, game->luaFuncs);
    EXPECT_EQ(game->editor->indexedWorld, &game->world->getIndexedWorld());
    EXPECT_NE(game->font, nullptr);
    EXPECT_NE(game->soundManager, nullptr);
    EXPECT_FALSE(game->mainMenu->isShown());
    EXPECT_TRUE(GLManager::getScene2D()->orthoFollowsWindow);
    EXPECT_FALSE(deviceManager->isFullscreen());
    // 16 is the value the game's settings file supplies.
    EXPECT_EQ(deviceManager->getConfig().ints.at("size_one_region"), 16);  // the settings file is loaded
    EXPECT_EQ(game->world->getDistanceVision(), 700.f);
}

TEST_F(MainManagerTest, UnloadingTheScriptRunsUninitOnceThenTheUnloadHooks) {
    startGame(scriptWithAnObject());
    const std::string frames = runFrames(2);
    ASSERT_GE(positionOf(frames, "lua print: Gem load"), 0) << frames;
    runLua("setGlobalVar(\"score\", 3)");

    LuaFuncs* const host = game->luaFuncs;
    StdoutCapture unloading;
    game->unloadScriptFile();
    const std::string unload = unloading.take();
    // The uninit line is the very first output of the unload, and the Gem unload hook prints after
    // it.
    EXPECT_EQ(positionOf(unload, "lua print: uninit"), 0) << unload;
    EXPECT_GT(positionOf(unload, "lua print: Gem unload"), 0);
    EXPECT_EQ(game->luaFuncs, nullptr);
    EXPECT_EQ(LuaFuncs::globalInstance, nullptr);
    // The world's object callback no longer points to the freed script host.
    EXPECT_NE(customObjectsCallback, host);

    // A second unload, and the end of the game, find no script to unload.
    StdoutCapture ending;
    // Both the second unload and the game's teardown find no script, so nothing more is printed by
    // Lua.
    game->unloadScriptFile();
    game.reset();
    const std::string end = ending.take();
    EXPECT_EQ(end.find("lua print:"), std::string::npos) << end;
}

TEST_F(MainManagerTest, EndOfTheGameRunsUninitBeforeTheWorldGoes) {
    startGame(scriptWithAnObject());
    runFrames(2);
    StdoutCapture stdoutCapture;
    game.reset();
    const std::string end = stdoutCapture.take();
    const long uninit = positionOf(end, "lua print: uninit");
    EXPECT_GE(uninit, 0) << end;
    // The search starts just past the first uninit line, so finding none shows uninit ran once.
    EXPECT_EQ(end.find("lua print: uninit", uninit + 1), std::string::npos);
    EXPECT_GT(positionOf(end, "lua print: Gem unload"), uninit);
    // Ending the game also clears the global device manager.
    EXPECT_EQ(deviceManager, nullptr);
}

// Sprites, models, a text entry and editor boxes left open by the user and
// the script are released before the device manager, whose sprite manager
// would otherwise end the program with a fatal report.
TEST_F(MainManagerTest, NormalQuitReleasesWhatTheScriptAndEditorStillHold) {
    gamefixture::Script script;
    script.init =
        "sprite = load2DSprite(\"images_engine/menu_mouse.png\")\n"
        "model = load3DModel(\"models/gem.obj\")\n"
        "scheduleDraw2DSprite(\"images_engine/menu_mouse.png\", 100000)\n"
        "createEditText(10, 10, 20)";
    script.draw2D = "draw2DSprite(sprite, 10, 10)";
    startGame(script);
    game->editor->openMenuBox_();
    game->editor->editorBoxes.back()->addButton("icon", "images_engine/menu_mouse.png");
    runFrames(2);
    // More than the menu's three sprites exist, so the teardown has script and editor sprites to
    // free.
    ASSERT_GT(SpriteManager::getSprites().size(), 3u);
    game.reset();
    EXPECT_EQ(deviceManager, nullptr);
}

TEST_F(MainManagerTest, MenuOptionRowsChangeTheWorld) {
    startGame({});
    World* const world = game->world;
    MainMenu* const menu = game->mainMenu;
    // Forces the options page open for each click and returns what the click printed.
    auto clickOptions = [&](int x, int y) {
        menu->mainPageShown = false;
        menu->optionsPageShown = true;
        StdoutCapture stdoutCapture;
        EXPECT_TRUE(menu->manage({click(x, y)}, {}, false, world));
        return stdoutCapture.take();
    };

    // (400, 275) multiplies the vision distance by 1.2 and (300, 299) divides it by 1.2, so the
    // right and left halves of that row raise and lower it.
    clickOptions(400, 275);
    EXPECT_FLOAT_EQ(world->getDistanceVision(), 700.f * 1.2f);
    clickOptions(300, 299);
    EXPECT_FLOAT_EQ(world->getDistanceVision(), 700.f);
    world->setDistanceVision(10.f);
    clickOptions(300, 251);
    EXPECT_FLOAT_EQ(world->getDistanceVision(), 10.f);  // never below 10
    world->setDistanceVision(10.5f);
    clickOptions(251, 275);
    // 10 stays at 10, but 10.5 becomes 8.75: the limit is tested before dividing, not on the
    // result.
    EXPECT_FLOAT_EQ(world->getDistanceVision(), 10.5f / 1.2f);

    // The row below turns shadows off on its left half (300, 300) and back on at its right edge
    // (449, 349).
    clickOptions(300, 300);
    EXPECT_FALSE(world->getIndexedWorld().getEnableShadows());
    clickOptions(449, 349);
    EXPECT_TRUE(world->getIndexedWorld().getEnableShadows());

    // The next row down sets mouse reversal and prints the new value.
    EXPECT_EQ(clickOptions(400, 375), "isReverseMouseYCamera: 1\n");
    EXPECT_TRUE(world->getPlayer()->isReverseMouseYCamera());
    EXPECT_EQ(clickOptions(300, 375), "isReverseMouseYCamera: 0\n");
    EXPECT_FALSE(world->getPlayer()->isReverseMouseYCamera());
}
