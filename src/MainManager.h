#ifndef VELLUX_MAINMANAGER_H
#define VELLUX_MAINMANAGER_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "GLManager.h"

class Editor3D;
class Font;
class LuaFuncs;
class MainMenu;
class SoundManager;
class World;

// The program's name and version, printed at start-up and on the main menu.
extern const char* const CREDITS;

// The game object: brings the whole program up in a fixed order, runs one
// frame per manageAndDraw call and takes everything down again. It owns the
// world, the editor, the script host, the default font, the main menu and
// the sound cache.
class MainManager {
public:
    MainManager(const std::string& programPath, bool fullscreen, const std::string& worldDataFile,
                const std::string& worldLuaFile, const std::string& worldConfigFile);
    ~MainManager();
    MainManager(const MainManager&) = delete;
    MainManager& operator=(const MainManager&) = delete;

    // One whole frame: events, input, world and script, pending save or
    // load of the game, the 3D and 2D passes, the statistics.
    void manageAndDraw();
    // The frame's routing of its keys and mouse events: to the main menu
    // while it shows a page, else to the editor, the script's text entry and
    // the player. manageAndDraw calls it with the events of its pump.
    void dispatchInput(const std::vector<int>& keys, const std::vector<MouseEvent>& mouseEvents);

    void reloadScriptFile(const std::string& path);
    void unloadScriptFile();

    // The script's global variables of a saved game, on an open file.
    bool saveVariablesAndValues(FILE* file);
    bool loadVariablesAndValues(FILE* file);
    // A whole saved game; an error line and nothing changed when it cannot be done.
    bool saveGameSave(const std::string& path);
    bool loadGameSave(const std::string& path);

    World* world;
    Editor3D* editor;
    LuaFuncs* luaFuncs;
    Font* font;
    MainMenu* mainMenu;
    SoundManager* soundManager;
    bool running;
    bool editingMode;

private:
    // Microseconds spent in each share of a frame, and in the whole frame
    // from its start to its statistics.
    struct FrameTimes {
        int64_t total = 0;
        int64_t swapBuffers = 0;
        int64_t events = 0;
        int64_t draw3D = 0;
        int64_t draw3DLua = 0;
        int64_t draw2D = 0;
        int64_t draw2DLua = 0;
        int64_t manage = 0;
        int64_t manageLua = 0;
    };

    void dispatchToGame(const std::vector<int>& keys, const std::vector<MouseEvent>& mouseEvents);
    void replaceScriptVariables(const std::map<std::string, int>& variables);
    void runPendingLoad();
    void runPendingSave();
    void draw3DPass(FrameTimes& times);
    void draw2DPass(FrameTimes& times);
    void printStatistics(const FrameTimes& times) const;
};

#endif
