#ifndef VELLUX_LUAFUNCS_H
#define VELLUX_LUAFUNCS_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "CustomObjectsCallback.h"

struct lua_State;
class CustomObject;
class EditText;
class Editor3D;
class Font;
class SoundManager;
class World;

// The script host: owns the Lua state of the world script, registers the
// engine's script functions as Lua globals, runs the script's Game table for
// the game object and, as the callback of the scripted objects, turns each
// object hook into the function of the same name in the Lua table of the
// object's type. The script functions share their state through one record
// kept in LuaFuncs.cpp; the game object reads the requests back through the
// getters below. One host exists at a time.
class LuaFuncs final : public CustomObjectsCallback {
public:
    // One script function: its global name and its code.
    struct ScriptFunction {
        const char* name;
        int (*function)(lua_State*);
    };

    // The host in use; set and cleared by the game object.
    static LuaFuncs* globalInstance;

    // Loads and runs the script file; the Game function init is not called.
    LuaFuncs(const std::string& scriptPath, const Font* font, SoundManager* soundManager, World* world);
    // Releases the scheduled sprites and texts, the sprites and models the
    // script still holds, its text entry, and closes the Lua state.
    ~LuaFuncs();
    LuaFuncs(const LuaFuncs&) = delete;
    LuaFuncs& operator=(const LuaFuncs&) = delete;

    void loadFile(const std::string& path);
    void unloadFile();

    // The Game table's functions.
    void callGameInit();
    void callGameManage();
    void callGameDraw3D();
    // Also draws the scheduled sprites and texts, and drops the expired ones.
    void callGameDraw2D();
    void callGameUninit();
    void callLuaMethodNoArg(std::string table, std::string method);

    // Hooks of the scripted objects.
    void onLoadCustomObject(int typeId) override;
    void onInitCustomObject(int typeId, CustomObject* object) override;
    void onManageCustomObject(int typeId, CustomObject* object) override;
    void onDrawCustomObject(int typeId, CustomObject* object) override;
    void onUninitCustomObject(int typeId, CustomObject* object) override;
    void onUnloadCustomObject(int typeId) override;

    // State for the game object, the editor and the saved game.
    void inject(World* world, Editor3D* editor, bool* editorMode);
    bool isQuitGame() const;
    // Each request is handed out once; "" means none.
    std::string getLoadGameFile();
    std::string getSaveGameFile();
    BasicVector<4u, unsigned char> getBackgroundAndFogColor() const;
    bool getIsDrawnSpriteFullscreen();
    const std::vector<std::string>& getActiveObjectsNamesTable() const;
    int getNbObjects() const;
    std::string getNameObject(int id) const;
    std::map<std::string, int>& getVariablesAndValues();
    void setVariableAndValue(const std::string& name, int value);
    void clearVariablesAndValues();
    EditText* getEditText();
    // Read and cleared.
    bool isStartMainMenuRequested();

    // The registered script functions, in registration order.
    static const ScriptFunction* getScriptFunctions(size_t& count);
    lua_State* getLuaState() const { return luaState; }

private:
    void callObjectHook(int typeId, CustomObject* object, const char* method);

    lua_State* luaState;
};

#endif
