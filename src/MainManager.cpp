/*
 * Builds the program in a fixed order, runs one frame per manageAndDraw call and tears it all down
 * in reverse dependency order. Each frame pumps device events, routes input to the main menu or to
 * the editor, script text entry and world, then runs world and script logic. It then serves any
 * save or load the script requested and draws the 3D and 2D passes, with the menu on top. The
 * script host is rebuilt by reloadScriptFile and published through LuaFuncs::globalInstance, and
 * the world's custom-object callback points at it between construction and unloadScriptFile.
 */
#include "MainManager.h"

#include <iostream>
#include <sstream>

#include "DeviceManager.h"
#include "EditText.h"
#include "Editor3D.h"
#include "Errors.h"
#include "FileManager.h"
#include "Font.h"
#include "KeyboardManager.h"
#include "LuaFuncs.h"
#include "MainMenu.h"
#include "SavedGame.h"
#include "Scene2D.h"
#include "SoundManager.h"
#include "Utils.h"
#include "World.h"

const char* const CREDITS = "korvel 1.0";

namespace {

const int KEY_STATISTICS = '*';

int64_t elapsedSince(int64_t start) {
    return Utils::getMicrosecondTime() - start;
}

} // namespace

MainManager::MainManager(const std::string& programPath, bool fullscreen, const std::string& worldDataFile,
                         const std::string& worldLuaFile, const std::string& worldConfigFile)
    : world(NULL), editor(NULL), luaFuncs(NULL), font(NULL), mainMenu(NULL), soundManager(NULL), running(true),
      editingMode(false) {
    FATAL_CHECK(FileManager::fileExists(worldDataFile), ("Missing file: " + worldDataFile).c_str());
    FATAL_CHECK(FileManager::fileExists(worldLuaFile), ("Missing file: " + worldLuaFile).c_str());
    FATAL_CHECK(FileManager::fileExists(worldConfigFile), ("Missing file: " + worldConfigFile).c_str());
    std::cout << "================ Initializing: " << CREDITS << std::endl;

    // The sound starts first: it may try the device in a child process, which
    // is safe only while this process runs no other thread.
    soundManager = new SoundManager(programPath);
    // The device comes up before the font and the menu sprites, which are created against it.
    DeviceManager::newInstance(programPath, "", 800, 600, fullscreen);
    deviceManager->getConfig().loadFile(worldConfigFile.c_str());
    font = new Font(deviceManager, Font::DEFAULT_FONT_PATH, 16, false);
    GLManager::getScene2D()->orthoFollowsWindow = true;
    GLManager::setMouseCursorVisible(false);
    mainMenu = new MainMenu();
    world = new World(font, soundManager, worldDataFile, worldLuaFile);
    // The world exists before the script host, which receives it. On this first call
    // unloadScriptFile returns at once because luaFuncs is still NULL.
    reloadScriptFile(worldLuaFile);
    std::cout << "================ Initialized, first draw ..." << std::endl;

    editor = new Editor3D(*font, &world->getIndexedWorld(), worldDataFile, worldLuaFile);
    // The callback is set only after the editor exists, and unloadScriptFile clears it again.
    world->getIndexedWorld().setCustomObjectsCallback(luaFuncs);
}

MainManager::~MainManager() {
    // The menu goes first, and the script is unloaded while the world still exists, since
    // unloading calls into the world.
    delete mainMenu;
    unloadScriptFile();
    // The editor's boxes hold sprites, which must go before the device manager.
    delete editor;
    delete world;
    delete soundManager;
    // The font is released before deleteInstance, because it was built on the device manager.
    delete font;
    DeviceManager::deleteInstance();
}

void MainManager::reloadScriptFile(const std::string& path) {
    std::cout << "==== Reload script file" << std::endl;
    unloadScriptFile();
    FATAL_CHECK(luaFuncs == NULL);
    luaFuncs = new LuaFuncs(path, font, soundManager, world);
    LuaFuncs::globalInstance = luaFuncs;
    std::cout << "Call game init ..." << std::endl;
    luaFuncs->callGameInit();
    std::cout << "==== Script file reloaded" << std::endl;
}

void MainManager::unloadScriptFile() {
    if (luaFuncs == NULL) {
        return;
    }
    // The script's uninit runs before the custom objects are freed, so it still sees them. The
    // callback still points at this host until the last line, so the objects are freed while the
    // host is alive.
    luaFuncs->callGameUninit();
    world->freeCustomObjects();
    luaFuncs->clearVariablesAndValues();
    delete luaFuncs;
    luaFuncs = NULL;
    LuaFuncs::globalInstance = NULL;
    world->getIndexedWorld().setCustomObjectsCallback(NULL);
}

void MainManager::replaceScriptVariables(const SavedGame::Variables& variables) {
    // Clearing first means a name missing from the saved set does not survive from the current
    // game.
    luaFuncs->clearVariablesAndValues();
    for (const auto& variable : variables) {
        luaFuncs->setVariableAndValue(variable.first, variable.second);
    }
}

bool MainManager::saveVariablesAndValues(FILE* file) {
    return SavedGame::writeVariables(file, luaFuncs->getVariablesAndValues());
}

bool MainManager::loadVariablesAndValues(FILE* file) {
    SavedGame::Variables variables;
    if (!SavedGame::readVariables(file, variables)) {
        return false;
    }
    replaceScriptVariables(variables);
    return true;
}

bool MainManager::saveGameSave(const std::string& path) {
    return SavedGame::save(path, *world, luaFuncs->getVariablesAndValues());
}

bool MainManager::loadGameSave(const std::string& path) {
    SavedGame::Variables variables;
    if (!SavedGame::load(path, *world, variables)) {
        return false; // a damaged file changes nothing
    }
    replaceScriptVariables(variables);
    return true;
}

void MainManager::manageAndDraw() {
    FrameTimes times;
    const int64_t frameStart = Utils::getMicrosecondTime();
    // loopEvent's result is the swap-buffer time, which is subtracted below. If 12000 µs pass
    // before that line and the swap took 9000, events is 3000.
    times.swapBuffers = deviceManager->loopEvent();
    // Both event lists are copies, so handling them cannot change what is being iterated.
    const std::vector<int> keys = GLManager::getKeyboardManager()->keyEvents;
    const std::vector<MouseEvent> mouseEvents = GLManager::getMouseEvents();
    dispatchInput(keys, mouseEvents);
    times.events = elapsedSince(frameStart) - times.swapBuffers;

    luaFuncs->inject(world, editor, &editingMode);
    int64_t start = Utils::getMicrosecondTime();
    // The world manages the player only outside editing mode and when the editor is not limited to
    // cube creation.
    world->manage(!editingMode && !editor->isManagingOnlyCube());
    times.manage = elapsedSince(start);
    // Requests are served after the world's manage and before the script's, with a load first and
    // then a save, so a save in the same frame writes the loaded state.
    runPendingLoad();
    runPendingSave();
    start = Utils::getMicrosecondTime();
    luaFuncs->callGameManage();
    times.manageLua = elapsedSince(start);

    // The color is read after the script's manage, so a change made this frame already colors this
    // frame's clear and fog.
    const BasicVector<4u, unsigned char> background = luaFuncs->getBackgroundAndFogColor();
    world->fogColor = background;
    world->clearBackground(background);
    draw3DPass(times);
    draw2DPass(times);
    mainMenu->draw(font, editingMode, CREDITS);

    // The key is tested as held, so statistics print on every frame while it stays down. total is
    // only measured here.
    if (GLManager::getKeyboardManager()->keyPressed[KEY_STATISTICS]) {
        times.total = elapsedSince(frameStart);
        printStatistics(times);
    }
    // The frame is fully drawn before the loop is told to stop.
    if (luaFuncs->isQuitGame()) {
        running = false;
    }
}

void MainManager::dispatchInput(const std::vector<int>& keys, const std::vector<MouseEvent>& mouseEvents) {
    const bool dialogOpen = editor->isCubeTypeDialogOpen();
    if (mainMenu->isShown()) {
        // While a page shows, the menu takes all input, and its false result, a quit, stops the
        // loop.
        running = mainMenu->manage(mouseEvents, keys, dialogOpen, world);
        return;
    }
    // The request is read, and so cleared, before the dialog test. With the cube-type dialog open
    // it is consumed and input goes to the game as usual.
    if (luaFuncs->isStartMainMenuRequested() && !dialogOpen) {
        mainMenu->showMainPage();
        return;
    }
    dispatchToGame(keys, mouseEvents);
}

void MainManager::dispatchToGame(const std::vector<int>& keys, const std::vector<MouseEvent>& mouseEvents) {
    // The editor may ask to clear the script variables while handling an event. The clear happens
    // once, after every event is handled.
    bool clearVariables = false;
    for (const int key : keys) {
        if (editingMode) {
            editor->injectKeyEvent(key, luaFuncs->getNbObjects(), clearVariables);
        } else {
            editor->injectKeyEventOnlyCube(key);
        }
        // The text entry is fetched for each key and gets every key in both modes, beside the
        // editor.
        EditText* const editText = luaFuncs->getEditText();
        if (editText != NULL) {
            editText->injectKeyEvent(key);
        }
    }
    for (const MouseEvent& event : mouseEvents) {
        if (editingMode) {
            editor->injectMouseEvent(event, luaFuncs->getNbObjects(), clearVariables);
        } else if (!editor->injectMouseEventOnlyCube(event)) {
            world->injectMouseEvent(event);
        }
    }
    if (clearVariables) {
        luaFuncs->clearVariablesAndValues();
    }
}

void MainManager::runPendingLoad() {
    const std::string name = luaFuncs->getLoadGameFile();
    // The request was already consumed by the getter, so a name with no file behind it is dropped
    // silently.
    if (name.empty() || !FileManager::fileExists(name)) {
        return;
    }
    std::cout << "Loading game from file " << name << std::endl;
    loadGameSave(name);
}

void MainManager::runPendingSave() {
    const std::string name = luaFuncs->getSaveGameFile();
    if (name.empty()) {
        return;
    }
    std::cout << "Saving game into file " << name << std::endl;
    saveGameSave(name);
}

void MainManager::draw3DPass(FrameTimes& times) {
    int64_t start = Utils::getMicrosecondTime();
    if (editingMode) {
        editor->updateCameraEditingMode();
        world->draw3D(true);
        editor->drawEditor3D();
    } else {
        world->updateCameraPlayer();
        world->draw3D(false);
        editor->drawOnlyCubeCreation();
    }
    // Water is drawn after the world and the editor in both modes, then the script's 3D drawing
    // comes last.
    world->draw3DWater();
    times.draw3D = elapsedSince(start);

    start = Utils::getMicrosecondTime();
    luaFuncs->callGameDraw3D();
    times.draw3DLua = elapsedSince(start);
}

void MainManager::draw2DPass(FrameTimes& times) {
    // The 2D mode is set once, before every 2D draw of the frame, including the menu drawn later
    // in manageAndDraw.
    GLManager::getScene2D()->set2DMode();
    int64_t start = Utils::getMicrosecondTime();
    world->draw2D(luaFuncs->getIsDrawnSpriteFullscreen());
    times.draw2D = elapsedSince(start);

    start = Utils::getMicrosecondTime();
    luaFuncs->callGameDraw2D();
    EditText* const editText = luaFuncs->getEditText();
    if (editText != NULL) {
        editText->draw(1.0f);
    }
    times.draw2DLua = elapsedSince(start);

    if (editingMode) {
        // The editor's 2D overlay goes over the world's and script's 2D drawing.
        editor->drawEditor2D(*font, luaFuncs->getNbObjects(), luaFuncs->getActiveObjectsNamesTable());
    }
}

void MainManager::printStatistics(const FrameTimes& times) const {
    std::ostringstream block;
    block << "Total: " << times.total << "\n";
    block << "FPS: " << 1000000.f / times.total << "\n";
    block << "Time swap buffers:" << times.swapBuffers << "\n";
    block << "Time events:" << times.events << "\n";
    block << "Time draw3D:" << times.draw3D << "\n";
    block << "Time draw3D lua:" << times.draw3DLua << "\n";
    block << "Time draw2D:" << times.draw2D << "\n";
    block << "Time draw2D lua:" << times.draw2DLua << "\n";
    block << "Time manage:" << times.manage << "\n";
    block << "Time manage lua:" << times.manageLua << "\n";
    std::cout << block.str() << std::endl;
}
