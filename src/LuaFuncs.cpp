/*
 * Connects the world's Lua script to the engine. Each C function in the table near the end is
 * registered as a global of a fresh Lua state before the script file runs; the host then calls the
 * script's Game table hooks and the hooks of each scripted-object type. All these functions share
 * one file-level LuaFuncsPrivate record, which holds the world, editor, font and sound manager,
 * the handles given to the script, scheduled drawings, global variables and pending requests. The
 * constructor fills that record and inject updates it, and the host reads requests back through
 * getters, several of which clear what they return. Handles are light userdata recorded in sets
 * and checked on every use, and the destructor frees what remains before the Lua state closes.
 */
#include "LuaFuncs.h"

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unordered_set>

#include "Animated3DModel.h"
#include "Core.h"
#include "CustomObject.h"
#include "DeviceManager.h"
#include "EditText.h"
#include "Editor3D.h"
#include "Errors.h"
#include "FileManager.h"
#include "Font.h"
#include "GLManager.h"
#include "Image.h"
#include "IndexedWorld.h"
#include "KeyboardManager.h"
#include "MathManager.h"
#include "Network.h"
#include "Player.h"
#include "PositionsGraph.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "SoundManager.h"
#include "Sound_Abstract.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "Utils.h"
#include "World.h"
#include "XMLSimple.h"

// Script functions are plain C functions: every one takes the Lua state as
// `lua`, reads its argument count into `argc` and checks it first. They keep
// no C++ object alive across a Lua call that could raise an error.

LuaFuncs* LuaFuncs::globalInstance = NULL;

namespace {

// ---------------------------------------------------- the script functions

// Each with its call form in the world script, grouped as defined below.

// object types
int luaInitActiveObjects(lua_State* lua); // initActiveObjects(name, name, ...)

// models, 3D places
int luaLoad3DModel(lua_State* lua); // model = load3DModel(file)
int luaLoad3DModelAnimated(lua_State* lua); // model = load3DModelAnimated(period, file1, file2, ...)
int luaDraw3DModel(lua_State* lua); // draw3DModel(model)
int luaUnload3DModel(lua_State* lua); // unload3DModel(model)
int luaSetModelAnimationSpeed(lua_State* lua); // setModelAnimationSpeed(model, speed)
int luaStopModelAnimation(lua_State* lua); // stopModelAnimation(model)
int luaStartModelAnimation(lua_State* lua); // startModelAnimation(model)
int luaSetCurrentPosition(lua_State* lua); // setCurrentPosition(i, j, k)
int luaSetCurrentPositionReal(lua_State* lua); // setCurrentPositionReal(x, y, z)
int luaMove3DPosition(lua_State* lua); // move3DPosition(dx, dy, dz)
int luaRotatePosition(lua_State* lua); // rotatePosition(ax, ay, az)
int luaGet2DPosFrom3D(lua_State* lua); // x, y = get2DPosFrom3D(x, y, z)

// sprites and texts
int luaLoad2DSprite(lua_State* lua); // sprite = load2DSprite(file)
int luaDraw2DSprite(lua_State* lua); // draw2DSprite(sprite [, x, y [, angle [, hx, hy]]])
int luaScheduleDraw2DSprite(lua_State* lua); // scheduleDraw2DSprite(file [, x, y], duration)
int luaUnload2DSprite(lua_State* lua); // unload2DSprite(sprite)
int luaDrawText(lua_State* lua); // drawText(text [, x, y])
int luaScheduleDrawTextCenter(lua_State* lua); // scheduleDrawTextCenter(text, duration)
int luaCreateEditText(lua_State* lua); // createEditText(x, y, maxLength [, allowed])
int luaRemoveEditTextAndGetText(lua_State* lua); // text = removeEditTextAndGetText()
int luaSetColor(lua_State* lua); // setColor(r, g, b, a)
int luaSetFogColor(lua_State* lua); // setFogColor(r, g, b)
int luaDrawSpriteFullscreen(lua_State* lua); // drawSpriteFullscreen(sprite)
int luaDrawSpriteFullscreenStretched(lua_State* lua); // drawSpriteFullscreenStretched(sprite)

// input, time and game control
int luaPrint(lua_State* lua); // print(value)
int luaAssert(lua_State* lua); // assert(value)
int luaIsEditorMode(lua_State* lua); // editing = isEditorMode()
int luaSetEditorMode(lua_State* lua); // setEditorMode(on)
int luaGetEditorCursorPosition(lua_State* lua); // x, y, z = getEditorCursorPosition()
int luaGetKey(lua_State* lua); // held = getKey(key)
int luaGetKeyNoRepeat(lua_State* lua); // pressed = getKeyNoRepeat(key)
int luaGetMouseInfos(lua_State* lua); // left, middle, right, wheelUp, wheelDown, x, y = getMouseInfos()
int luaGetPeriodDuration(lua_State* lua); // microseconds = getPeriodDuration()
int luaGetTime(lua_State* lua); // milliseconds = getTime()
int luaGetWindowSize(lua_State* lua); // width, height = getWindowSize()
int luaQuitGame(lua_State* lua); // quitGame()
int luaLoadGame(lua_State* lua); // loadGame([file])
int luaSaveGame(lua_State* lua); // saveGame([file])
int luaSaveWorld(lua_State* lua); // saveWorld([file])
int luaStartCubeCreation(lua_State* lua); // startCubeCreation(x, y, z)
int luaManageCubeCreation(lua_State* lua); // done, x1, y1, z1, x2, y2, z2 = manageCubeCreation()
int luaGetPageFromWebServer(lua_State* lua); // page = getPageFromWebServer(url, verbose)
int luaStartMainMenu(lua_State* lua); // startMainMenu()

// player and camera
int luaGetDistanceToPlayer(lua_State* lua); // distance = getDistanceToPlayer()
int luaSetPlayerPositionReal(lua_State* lua); // setPlayerPositionReal(x, y, z)
int luaGetPlayerPositionReal(lua_State* lua); // x, y, z = getPlayerPositionReal()
int luaSetPlayerSpeed(lua_State* lua); // setPlayerSpeed(forward, vertical, side)
int luaGetPlayerSpeed(lua_State* lua); // forward, vertical, side = getPlayerSpeed()
int luaSetCameraAngleAndDistance(lua_State* lua); // setCameraAngleAndDistance(pitch, yaw, distance)
int luaGetCameraAngleAndDistance(lua_State* lua); // pitch, yaw, distance = getCameraAngleAndDistance()
int luaGetCameraPositionReal(lua_State* lua); // x, y, z = getCameraPositionReal()
int luaSetPlayerMovementWalk(lua_State* lua); // setPlayerMovementWalk()
int luaSetPlayerMovementCar(lua_State* lua); // setPlayerMovementCar()
int luaSetPlayerMovementFly(lua_State* lua); // setPlayerMovementFly()
int luaSetPlayerMovementNone(lua_State* lua); // setPlayerMovementNone()
int luaGetPlayerMovementType(lua_State* lua); // type = getPlayerMovementType()
int luaCartesianCoordFromSphericalCoord(lua_State* lua); // x, y, z = cartesianCoordFromSphericalCoord(a, b, r)

// the world
int luaAddCubesParallelepiped(lua_State* lua); // addCubesParallelepiped(x1, y1, z1, x2, y2, z2, type)
int luaAddCubesSphere(lua_State* lua); // addCubesSphere(x, y, z, radius, type)
int luaCreateCube(lua_State* lua); // createCube(x, y, z, type)
int luaRemoveCube(lua_State* lua); // removeCube(x, y, z)
int luaGetCubeTypeAt(lua_State* lua); // type = getCubeTypeAt(x, y, z)
int luaGetCollidingCubeInfosPosReal(lua_State* lua); // type, cx, cy, cz, sx, sy, sz = getCollidingCubeInfosPosReal(x, y, z)
int luaGetObjectTypeAt(lua_State* lua); // name = getObjectTypeAt(x, y, z)
int luaCreateObject(lua_State* lua); // createObject(x, y, z, typeName, global [, init])
int luaRemoveObject(lua_State* lua); // removed = removeObject(x, y, z)

// the current object
int luaGetCurrentObjectPosition(lua_State* lua); // x, y, z = getCurrentObjectPosition()
int luaSetCurrentObjectPosition(lua_State* lua); // setCurrentObjectPosition(x, y, z)
int luaSetObjectLocalVariable(lua_State* lua); // setObjectLocalVariable(name, value)
int luaGetObjectLocalVariable(lua_State* lua); // value = getObjectLocalVariable(name)
int luaSetObjectLocalVariablePos(lua_State* lua); // setObjectLocalVariablePos(index, x, y, z)
int luaGetObjectLocalVariablePos(lua_State* lua); // x, y, z = getObjectLocalVariablePos(index)
int luaSetObjectLocalVariableString(lua_State* lua); // setObjectLocalVariableString(name, text)
int luaGetObjectLocalVariableString(lua_State* lua); // text = getObjectLocalVariableString(name)
int luaAutoDestroyCurrentObject(lua_State* lua); // autoDestroyCurrentObject()

// global variables
int luaSetGlobalVar(lua_State* lua); // setGlobalVar(name, value)
int luaGetGlobalVar(lua_State* lua); // value = getGlobalVar(name)
int luaAddToGlobalVar(lua_State* lua); // value = addToGlobalVar(name, delta)

// settings
int luaChangeConfigValueInt(lua_State* lua); // changeConfigValueInt(key, value)
int luaChangeConfigValueBool(lua_State* lua); // changeConfigValueBool(key, on)
int luaChangeConfigValueString(lua_State* lua); // changeConfigValueString(key, text)
int luaChangeConfigValueDouble(lua_State* lua); // changeConfigValueDouble(key, value)

// sounds
int luaLoadSound(lua_State* lua); // sound = loadSound(file)
int luaPlaySound(lua_State* lua); // playSound(sound)
int luaStopSound(lua_State* lua); // stopSound(sound)
int luaSetSoundVolume(lua_State* lua); // setSoundVolume(sound, volume)
int luaIsPlayingSound(lua_State* lua); // playing = isPlayingSound(sound)

// the positions graph
int luaClearGraph(lua_State* lua); // clearGraph()
int luaAddSegmentInGraph(lua_State* lua); // addSegmentInGraph(x1, y1, z1, x2, y2, z2)
int luaRemoveSegmentFromGraph(lua_State* lua); // removeSegmentFromGraph(x1, y1, z1, x2, y2, z2)
int luaFindPathInGraph(lua_State* lua); // count = findPathInGraph(x1, y1, z1, x2, y2, z2)

// Four bytes, in the order red, green, blue, alpha; setFogColor always stores an alpha of 255.
typedef BasicVector<4u, unsigned char> Color;

// What the script functions share with the host and the game object.
struct LuaFuncsPrivate {
    // Set by the constructor and replaced by inject; the world functions dereference it with no
    // check, so it must be set before the script calls them.
    World* world = NULL;
    // NULL until inject supplies an editor; cube creation and the cursor query then do nothing or
    // push defaults.
    Editor3D* editor = NULL;
    // Points at the game object's own flag once inject has run; before that, isEditorMode and
    // setEditorMode use editorModeRequested.
    bool* editorMode = NULL;
    const Font* font = NULL;
    SoundManager* soundManager = NULL;
    // Only quitGame sets it and nothing here clears it; the host polls it through isQuitGame.
    bool quitGame = false;
    // Pending requests; an empty name means no request. The getters swap the name out, so each
    // request is delivered once.
    std::string loadGameFile;
    std::string saveGameFile;
    // Opaque white until setFogColor; getBackgroundAndFogColor hands it to the host.
    Color backgroundAndFogColor = Color(255, 255, 255, 255);
    // Reset just before each draw2D call and set by the two fullscreen draws, so it tells whether
    // the current 2D pass drew one.
    bool isDrawnSpriteFullscreen = false;
    // Non-NULL only while callObjectHook runs a hook, so the current-object functions work only
    // from inside an object's init, manage, draw or uninit.
    CustomObject* currentObject = NULL;
    // The script's global integers by name; a name never set reads as 0 and is not created by
    // reading.
    std::map<std::string, int> variablesAndValues;
    // A type id is an index into this list. initActiveObjects only appends, so a second call adds
    // its names after the first call's.
    std::vector<std::string> activeObjectsNames;
    // Each sprite maps to the Utils::getTime value after which it is dropped; these sprites are
    // owned here and never handed to the script.
    std::map<Sprite*, long> scheduledSprites;
    // Keyed by heap pointer, so two equal texts are separate entries; each string is deleted here
    // when it expires or on release.
    std::map<std::string*, long> scheduledTexts;
    // At most one edit field at a time; removeEditTextAndGetText or releaseScriptObjects deletes
    // it.
    EditText* editText = NULL;
    // Read-and-clear through isStartMainMenuRequested, so one call of startMainMenu gives one
    // request.
    bool startMainMenuRequested = false;

    // The engine objects handed to the script and not yet released by it;
    // a handle found in none of them is refused.
    std::unordered_set<Animated3DModel*> models;
    std::unordered_set<Sprite*> sprites;
    std::unordered_set<Sound_Abstract*> sounds;

    // An editing mode asked for before the game object's first inject.
    bool editorModeRequested = false;

    // Static, and works on the file-level luaFuncsPrivate rather than on this.
    static void manageAndDrawScheduled();
    void releaseScriptObjects();
};

// The one shared record for every script function; the LuaFuncs constructor resets it to defaults
// before filling it.
LuaFuncsPrivate luaFuncsPrivate;
// Shared by the four graph functions for the whole program; nothing in the host code here clears
// it, only clearGraph does.
PositionsGraph positionsGraph;

// ---------------------------------------------------------------- helpers

// A text argument; a value without a text form (nil, a table...) reads as "".
std::string textArg(lua_State* lua, int index) {
    // lua_tolstring converts a number argument to a string in place on the stack; the length is
    // kept so embedded zero bytes survive.
    size_t length = 0;
    const char* const text = lua_tolstring(lua, index, &length);
    return text != NULL ? std::string(text, length) : std::string();
}

// Non-numbers read as 0; a double beyond float range becomes an infinity when narrowed.
float floatArg(lua_State* lua, int index) {
    return static_cast<float>(lua_tonumber(lua, index));
}

// Non-numbers read as 0.
int intArg(lua_State* lua, int index) {
    return static_cast<int>(lua_tointeger(lua, index));
}

// Three consecutive arguments: with first 4, arguments 4, 5 and 6 give x, y and z.
Float3 float3Arg(lua_State* lua, int first) {
    return Float3(floatArg(lua, first), floatArg(lua, first + 1), floatArg(lua, first + 2));
}

Int3 int3Arg(lua_State* lua, int first) {
    return Int3(intArg(lua, first), intArg(lua, first + 1), intArg(lua, first + 2));
}

void pushText(lua_State* lua, const std::string& text) {
    lua_pushlstring(lua, text.data(), text.size());
}

// Returns the count of pushed values, so a script function can return it directly as its number of
// results.
int pushFloat3(lua_State* lua, const Float3& value) {
    lua_pushnumber(lua, value.x());
    lua_pushnumber(lua, value.y());
    lua_pushnumber(lua, value.z());
    return 3;
}

// The handle is always argument 1. A non-userdata value gives NULL and ends the program; so does a
// pointer missing from the set, including one already unloaded, so freed memory is never touched.
Animated3DModel* modelArg(lua_State* lua) {
    void* const modelp = lua_touserdata(lua, 1);
    FATAL_CHECK(modelp != 0);
    Animated3DModel* const model = static_cast<Animated3DModel*>(modelp);
    FATAL_CHECK(luaFuncsPrivate.models.count(model) == 1,
                "Not a model of load3DModel: another kind of handle, or a model already unloaded.");
    return model;
}

// Same checks as modelArg, against the sprites set.
Sprite* spriteArg(lua_State* lua) {
    void* const spritep = lua_touserdata(lua, 1);
    FATAL_CHECK(spritep != 0);
    Sprite* const sprite = static_cast<Sprite*>(spritep);
    FATAL_CHECK(luaFuncsPrivate.sprites.count(sprite) == 1,
                "Not a sprite of load2DSprite: another kind of handle, or a sprite already unloaded.");
    return sprite;
}

// Nothing removes a sound from the set while the script runs, so this check only catches handles
// that never came from loadSound.
Sound_Abstract* soundArg(lua_State* lua) {
    void* const soundp = lua_touserdata(lua, 1);
    FATAL_CHECK(soundp != 0);
    Sound_Abstract* const sound = static_cast<Sound_Abstract*>(soundp);
    FATAL_CHECK(luaFuncsPrivate.sounds.count(sound) == 1, "Not a sound of loadSound: another kind of handle.");
    return sound;
}

// Outside an object hook the pointer is NULL and the program ends, so calling these functions from
// Game hooks is fatal.
CustomObject& currentObject() {
    FATAL_CHECK(luaFuncsPrivate.currentObject != NULL);
    return *luaFuncsPrivate.currentObject;
}

// Neither the world nor its player is checked here.
Player& player() {
    return *luaFuncsPrivate.world->getPlayer();
}

IndexedWorld& indexedWorld() {
    return luaFuncsPrivate.world->getIndexedWorld();
}

Scene3D& scene3D() {
    return *GLManager::getScene3D();
}

// The 2D layer's size; getWindowSize reports it to the script as the window size.
const Int2& screenSize() {
    return GLManager::getScene2D()->ortho2DSize;
}

// False before inject, because the pointer is still NULL.
bool isEditing() {
    return luaFuncsPrivate.editorMode != NULL && *luaFuncsPrivate.editorMode;
}

// Used by the key queries to hide keys while the editor's cube-type dialog takes the keyboard.
bool isCubeTypeDialogOpen() {
    return luaFuncsPrivate.editor != NULL && luaFuncsPrivate.editor->isCubeTypeDialogOpen();
}

// The top left corner that centres the sprite's first frame, as scaled, on
// the 2D layer.
Int2 centredPosition(const Sprite& sprite) {
    // Example: a 2D layer of 800 by 600 and a 200 by 100 first frame at scale 1 give the top left
    // corner (300, 250).
    const Image& image = *sprite.images[0];
    const int width = static_cast<int>(image.getWidth() * sprite.scale.x());
    const int height = static_cast<int>(image.getHeight() * sprite.scale.y());
    return Int2(static_cast<int>(screenSize().x() / 2.f - width / 2.f),
                static_cast<int>(screenSize().y() / 2.f - height / 2.f));
}

// boxNeedsUpdate is set after the position changes so the sprite recomputes its box before it
// draws.
void drawCentred(Sprite& sprite) {
    sprite.position = centredPosition(sprite);
    sprite.boxNeedsUpdate = true;
    sprite.draw();
}

// The code of a key name: "ASCII:" and a decimal number, or one character.
long keyCodeArg(lua_State* lua) {
    // "ASCII:65" gives 65 and "A" gives 65. strtol stops at the first non-digit, so "ASCII:" alone
    // gives 0. The size check keeps a single character out of the prefix test; any other text of
    // two or more characters ends the program.
    const std::string chars = textArg(lua, 1);
    if (chars.size() > 1 && chars.compare(0, 6, "ASCII:") == 0) {
        return std::strtol(chars.c_str() + 6, NULL, 10);
    }
    FATAL_CHECK(chars.size() == 1);
    // Read as unsigned so bytes from 128 up give 128 to 255, not negative codes.
    return static_cast<unsigned char>(chars[0]);
}

std::string defaultSaveGameName() {
    // The world file's basename, as FileManager gives it, with ".savegame" appended.
    return FileManager::getBasenameFromFilePath(luaFuncsPrivate.world->getWorldFile()) + ".savegame";
}

// The file name argument of loadGame and saveGame, else the default save name.
std::string saveGameFileArg(lua_State* lua, int argc) {
    // Callers have already limited argc to 0 or 1.
    return argc == 1 ? textArg(lua, 1) : defaultSaveGameName();
}

// ------------------------------------------------ bounded arguments
// A script function refuses, with an error line and without doing anything,
// numbers that are not finite or lie beyond the world's bounds.

void refuse(const char* function, const std::string& why) {
    // The line reads "function: why; nothing done", for example "createCube: the cube (...) lies
    // outside the world ...; nothing done".
    Errors::printError(std::string(function) + ": " + why + "; nothing done");
}

// Prints the raw Lua numbers, not the converted ones, so the refused value appears exactly as
// passed; a non-number shows as 0.
std::string numbersText(lua_State* lua, int first, int count) {
    std::ostringstream text;
    text << "(";
    for (int i = 0; i < count; i++) {
        text << (i > 0 ? ", " : "") << Utils::exactText(lua_tonumber(lua, first + i));
    }
    text << ")";
    return text.str();
}

// Finite once stored in single precision.
bool areFinite(lua_State* lua, int first, int count) {
    for (int i = 0; i < count; i++) {
        // Written as a negated comparison so NaN fails as well as infinities. A double such as
        // 1e39 is finite but above FLT_MAX, so it is refused because it would become infinite as a
        // float.
        if (!(std::fabs(lua_tonumber(lua, first + i)) <= FLT_MAX)) {
            return false;
        }
    }
    return true;
}

// Finite numbers, each refused with an error line otherwise.
bool finiteArgs(lua_State* lua, int first, int count, const char* function) {
    // Used where a whole group must be finite before any of it is applied, as with speeds and
    // camera values.
    if (areFinite(lua, first, count)) {
        return true;
    }
    refuse(function, "the values " + numbersText(lua, first, count) + " must be finite");
    return false;
}

// An integer argument (truncated toward zero, as lua_tointeger does) whose
// magnitude is at most limit.
bool boundedIntArg(lua_State* lua, int index, double limit, int& value) {
    // NaN and infinities fail the comparison. The cast happens only after the bound check, and it
    // truncates toward zero, so -2.7 gives -2. On failure value is left untouched.
    const double number = lua_tonumber(lua, index);
    if (!(std::fabs(number) <= limit)) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// A cube corner inside the world (one past the last cube included).
bool cubeArg(lua_State* lua, int first, const char* function, Int3& cube) {
    // Example: with an index limit of 1000, each coordinate may lie in [-1001, 1001], so 1001
    // passes and 1002 or 1001.5 are refused. The axes are tested in order and the test stops at
    // the first failure, but the error line shows all three values.
    const double limit = double(indexedWorld().getCubeIndexLimit()) + 1.0;
    if (boundedIntArg(lua, first, limit, cube.x()) && boundedIntArg(lua, first + 1, limit, cube.y()) &&
        boundedIntArg(lua, first + 2, limit, cube.z())) {
        return true;
    }
    std::ostringstream why;
    why << "the cube " << numbersText(lua, first, 3) << " lies outside the world (cube indices within "
        << indexedWorld().getCubeIndexLimit() << " of the origin)";
    refuse(function, why.str());
    return false;
}

// A cube-type id of an edit: -1 (empty) or an id, within int.
bool cubeTypeArg(lua_State* lua, int index, const char* function, int& type) {
    // Only the int range is checked here; whether the id names a cube type is left to the world
    // edit.
    if (boundedIntArg(lua, index, INT_MAX, type)) {
        return true;
    }
    refuse(function, "the cube type " + numbersText(lua, index, 1) + " is no cube type");
    return false;
}

// A world position inside the world.
bool positionArg(lua_State* lua, int first, const char* function, Float3& position) {
    // position is written even on refusal. The finiteness test on the raw doubles comes first, so
    // a value beyond float range is refused as not finite before the world looks at its float
    // form.
    position = float3Arg(lua, first);
    if (areFinite(lua, first, 3) && indexedWorld().isInsideWorld(position)) {
        return true;
    }
    refuse(function, "the position " + numbersText(lua, first, 3) + " lies outside the world: " +
                         indexedWorld().outsideWorldText());
    return false;
}

// A global variable's value: a number whose integer part fits in an int.
bool globalValue(double number, const char* function, int& value) {
    // The open interval accepts every number whose truncation fits an int: 2147483647.9 becomes
    // INT_MAX and -2147483648.5 becomes INT_MIN, while 2147483648 and NaN are refused.
    if (!(number > double(INT_MIN) - 1.0 && number < double(INT_MAX) + 1.0)) {
        refuse(function, "the value " + Utils::exactText(number) + " does not fit in a global variable (an int)");
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// The longest animation period in milliseconds, about twelve days: a model
// with it no longer steps, and the time of its next frame still fits an int.
const int LONGEST_PERIOD = INT_MAX / 2;

int periodFromSpeed(float speed) {
    // Speed is in hundred-thousandths of the period: speed 50 gives 2000 and speed 1 gives 100000.
    // Speed 0 gives +infinity and is clamped to LONGEST_PERIOD; -0 gives -infinity and is clamped
    // to -LONGEST_PERIOD.
    const float period = 100000.f / speed;
    // The clamps run before the cast so the float-to-int conversion always stays in range.
    if (period >= static_cast<float>(LONGEST_PERIOD)) {
        return LONGEST_PERIOD;
    }
    if (period <= -static_cast<float>(LONGEST_PERIOD)) {
        return -LONGEST_PERIOD;
    }
    // A NaN speed makes period compare unequal to itself and maps to the longest period.
    return period == period ? static_cast<int>(period) : LONGEST_PERIOD;
}

std::string errorText(lua_State* lua) {
    // lua_tostring also turns a number error value into text; a table or other non-string error
    // object gets the fallback text.
    const char* const text = lua_tostring(lua, -1);
    return text != NULL ? text : "(error object is not a string)";
}

[[noreturn]] void failLua(lua_State* lua, const std::string& what) {
    // The message wraps the context and Lua's own error text, for example "lua ('in file
    // world.lua'): world.lua:3: ..."; FATAL_ERROR does not return.
    const std::string message = "lua ('" + what + "'): " + errorText(lua);
    FATAL_ERROR(message.c_str());
}

// ---------------------------------------------------------- object types

int luaInitActiveObjects(lua_State* lua) {
    // Each argument's position in the growing list becomes its type id; duplicates are kept, and
    // createObject finds the first match.
    const int argc = lua_gettop(lua);
    for (int i = 1; i <= argc; i++) {
        luaFuncsPrivate.activeObjectsNames.push_back(textArg(lua, i));
    }
    return 0;
}

// ----------------------------------------------------- models, 3D places

int luaLoad3DModel(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // Recorded in the set so it can be checked on use and freed at release if the script never
    // unloads it. A light userdata handle is not collected by Lua, so the model lives until
    // unload3DModel or release.
    Animated3DModel* const model = new Animated3DModel(std::vector<std::string>(1, textArg(lua, 1)), 1.f);
    luaFuncsPrivate.models.insert(model);
    lua_pushlightuserdata(lua, model);
    return 1;
}

int luaLoad3DModelAnimated(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc >= 2);
    // The period is truncated toward zero to an int; each later argument is one frame file, so
    // load3DModelAnimated(100, "a", "b") gives a two-file model with period 100.
    const double period = lua_tonumber(lua, 1);
    std::vector<std::string> fileNames;
    for (int i = 2; i <= argc; i++) {
        fileNames.push_back(textArg(lua, i));
    }
    Animated3DModel* const model = new Animated3DModel(fileNames, 1.f);
    model->period = static_cast<int>(period);
    luaFuncsPrivate.models.insert(model);
    lua_pushlightuserdata(lua, model);
    return 1;
}

int luaDraw3DModel(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    modelArg(lua)->drawNoPos();
    return 0;
}

int luaUnload3DModel(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // The model leaves the set before it is deleted, so a later use of the same handle ends the
    // program instead of using freed memory.
    Animated3DModel* const model = modelArg(lua);
    luaFuncsPrivate.models.erase(model);
    delete model;
    return 0;
}

// A speed of 0 gives the longest period: the model no longer steps.
int luaSetModelAnimationSpeed(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    Animated3DModel* const model = modelArg(lua);
    // Example: a speed of 2 gives a period of 50000; a speed of 0 gives LONGEST_PERIOD.
    model->period = periodFromSpeed(floatArg(lua, 2));
    return 0;
}

int luaStopModelAnimation(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // Only clears the running flag; the period is kept, so startModelAnimation resumes at the same
    // speed.
    modelArg(lua)->running = false;
    return 0;
}

int luaStartModelAnimation(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    modelArg(lua)->running = true;
    return 0;
}

int luaSetCurrentPosition(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    // The cube index times the cube edge with no truncation, unlike getCubeCorner. With an edge of
    // 2.5, cube (3, 0, -1) is placed at (7.5, 0, -2.5).
    const Int3 cube = int3Arg(lua, 1);
    const float edge = indexedWorld().getSizeOneCube();
    scene3D().setPosition(Float3(cube.x() * edge, cube.y() * edge, cube.z() * edge));
    return 0;
}

int luaSetCurrentPositionReal(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    // Sets the scene's current 3D matrix position that later draw3DModel calls draw at.
    scene3D().setPosition(float3Arg(lua, 1));
    return 0;
}

int luaMove3DPosition(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    scene3D().movePosition(float3Arg(lua, 1));
    return 0;
}

int luaRotatePosition(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    scene3D().rotatePosition(floatArg(lua, 1), floatArg(lua, 2), floatArg(lua, 3));
    return 0;
}

int luaGet2DPosFrom3D(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 3);
    // Projects a world point to the 2D layer through Scene3D and pushes its two coordinates.
    const Int2 position = scene3D().get2DPosFrom3D(float3Arg(lua, 1));
    lua_pushnumber(lua, position.x());
    lua_pushnumber(lua, position.y());
    return 2;
}

// ------------------------------------------------------ sprites and texts

int luaLoad2DSprite(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // The sprite is created through SpriteManager and recorded, so it is removed at release if the
    // script never unloads it.
    Sprite* const sprite = SpriteManager::createSprite(textArg(lua, 1).c_str(), 1, false);
    luaFuncsPrivate.sprites.insert(sprite);
    lua_pushlightuserdata(lua, sprite);
    return 1;
}

int luaDraw2DSprite(lua_State* lua) {
    const int argc = lua_gettop(lua);
    // One argument centres the sprite, three place its top left corner, four add an angle, and six
    // add a hot spot.
    FATAL_CHECK(argc == 1 || argc == 3 || argc == 4 || argc == 6);
    Sprite* const sprite = spriteArg(lua);
    if (argc == 1) {
        sprite->position = centredPosition(*sprite);
    } else {
        sprite->position = Int2(static_cast<int>(lua_tonumber(lua, 2)), static_cast<int>(lua_tonumber(lua, 3)));
    }
    if (argc >= 4) {
        // The angle is truncated to an int. An angle of 0, or a hot spot of (0, 0), leaves the
        // sprite's previous value in place instead of resetting it.
        const int angle = static_cast<int>(lua_tonumber(lua, 4));
        if (angle != 0) {
            sprite->angle = static_cast<float>(angle);
        }
    }
    if (argc == 6) {
        const Int2 hotSpot(static_cast<int>(lua_tonumber(lua, 5)), static_cast<int>(lua_tonumber(lua, 6)));
        if (hotSpot.x() != 0 || hotSpot.y() != 0) {
            sprite->hotSpot = hotSpot;
        }
    }
    sprite->boxNeedsUpdate = true;
    sprite->draw();
    return 0;
}

int luaScheduleDraw2DSprite(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 4 || argc == 2);
    // A new sprite on every call. It goes only into the scheduled map, so the script gets no
    // handle and cannot remove it early.
    Sprite* const sprite = SpriteManager::createSprite(textArg(lua, 1).c_str(), 1, false);
    if (argc == 2) {
        sprite->position = centredPosition(*sprite);
    } else {
        sprite->position = Int2(static_cast<int>(lua_tonumber(lua, 2)), static_cast<int>(lua_tonumber(lua, 3)));
    }
    sprite->boxNeedsUpdate = true;
    // The duration is always the last argument, the second or the fourth. Example: a duration of
    // 3000 at time 10000 expires at 13000 and is drawn in each 2D pass up to and including the
    // first one after 13000.
    const long duration = static_cast<long>(lua_tonumber(lua, argc));
    luaFuncsPrivate.scheduledSprites[sprite] = Utils::getTime() + duration;
    return 0;
}

int luaUnload2DSprite(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // Leaves the set before SpriteManager removes it, so a later use of the handle is caught by
    // spriteArg.
    Sprite* const sprite = spriteArg(lua);
    luaFuncsPrivate.sprites.erase(sprite);
    SpriteManager::removeSprite(sprite);
    return 0;
}

int luaDrawText(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3 || argc == 1);
    // With one argument the text is centred: a width of 200 on an 800 wide layer gives x = 300.
    // The font image's full height is used as the text height.
    const std::string text = textArg(lua, 1);
    const Font& font = *luaFuncsPrivate.font;
    Int2 position;
    if (argc == 1) {
        const int width = font.getWidth(text.c_str(), -1, 1.f);
        const int height = font.getImage().getHeight();
        position = Int2(static_cast<int>((screenSize().x() - width) * 0.5f),
                        static_cast<int>((screenSize().y() - height) * 0.5f));
    } else {
        position = Int2(static_cast<int>(lua_tonumber(lua, 2)), static_cast<int>(lua_tonumber(lua, 3)));
    }
    font.drawText(position, text.c_str(), Float2(1.f, 1.f), -1, false);
    return 0;
}

int luaScheduleDrawTextCenter(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    const long duration = static_cast<long>(lua_tonumber(lua, 2));
    // The string is allocated here and owned by scheduledTexts until manageAndDrawScheduled or
    // releaseScriptObjects deletes it.
    luaFuncsPrivate.scheduledTexts[new std::string(textArg(lua, 1))] = Utils::getTime() + duration;
    return 0;
}

int luaCreateEditText(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3 || argc == 4);
    const Int2 position(intArg(lua, 1), intArg(lua, 2));
    const int maxLength = intArg(lua, 3);
    const std::string allowedCharacters = argc == 4 ? textArg(lua, 4) : std::string();
    // While an edit field exists, a new call is ignored, including its position, length and
    // allowed characters.
    if (luaFuncsPrivate.editText == NULL) {
        luaFuncsPrivate.editText = new EditText(maxLength, position, luaFuncsPrivate.font, allowedCharacters);
    }
    return 0;
}

int luaRemoveEditTextAndGetText(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    std::string text;
    // Without an edit field the result is "".
    if (luaFuncsPrivate.editText != NULL) {
        text = luaFuncsPrivate.editText->text;
        delete luaFuncsPrivate.editText;
        luaFuncsPrivate.editText = NULL;
    }
    pushText(lua, text);
    return 1;
}

int luaSetColor(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 4);
    const int r = intArg(lua, 1);
    const int g = intArg(lua, 2);
    const int b = intArg(lua, 3);
    const int a = intArg(lua, 4);
    // Arguments are truncated to ints first, so 255.9 passes as 255 and -0.5 passes as 0; anything
    // else outside 0 to 255 ends the program. GLManager::setColor takes alpha first.
    FATAL_CHECK(r < 256 && g < 256 && b < 256 && a < 256);
    FATAL_CHECK(r >= 0 && g >= 0 && b >= 0 && a >= 0);
    GLManager::setColor(static_cast<unsigned char>(a), static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                        static_cast<unsigned char>(b));
    return 0;
}

int luaSetFogColor(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    const int r = intArg(lua, 1);
    const int g = intArg(lua, 2);
    const int b = intArg(lua, 3);
    FATAL_CHECK(r < 256 && g < 256 && b < 256);
    FATAL_CHECK(r >= 0 && g >= 0 && b >= 0);
    // Stored only; the host fetches it through getBackgroundAndFogColor.
    luaFuncsPrivate.backgroundAndFogColor = Color(r, g, b, 255);
    return 0;
}

int luaDrawSpriteFullscreen(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    Sprite* const sprite = spriteArg(lua);
    // The whole background is cleared to black first, so whatever the centred sprite does not
    // cover stays black.
    GLManager::clearBackground(colorBlack);
    drawCentred(*sprite);
    luaFuncsPrivate.isDrawnSpriteFullscreen = true;
    return 0;
}

int luaDrawSpriteFullscreenStretched(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    Sprite* const sprite = spriteArg(lua);
    GLManager::clearBackground(colorBlack);
    // setSizeDelimiters fits the sprite to the layer's size before it is centred. The scale is put
    // back to 1 afterwards, so a later draw of the same handle is not stretched.
    sprite->setSizeDelimiters(screenSize());
    drawCentred(*sprite);
    luaFuncsPrivate.isDrawnSpriteFullscreen = true;
    sprite->scale = Float2(1.f, 1.f);
    sprite->boxNeedsUpdate = true;
    return 0;
}

// ------------------------------------------- input, time and game control

// Light user data as its address, numbers (numeric texts too) as doubles,
// booleans as 1 or 0, texts as they are, anything else by its type.
int luaPrint(lua_State* lua) {
    // The order of tests matters: light userdata is checked before numbers, and lua_isnumber also
    // accepts numeric strings, so "12" prints as 12 and never reaches the text case.
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    std::cout << "lua print: ";
    if (lua_islightuserdata(lua, 1)) {
        std::cout << lua_touserdata(lua, 1);
    } else if (lua_isnumber(lua, 1)) {
        std::cout << lua_tonumber(lua, 1);
    } else if (lua_isboolean(lua, 1)) {
        std::cout << (lua_toboolean(lua, 1) ? 1 : 0);
    } else if (lua_isstring(lua, 1)) {
        std::cout << lua_tostring(lua, 1);
    } else if (lua_isnil(lua, 1)) {
        std::cout << "nil";
    } else {
        std::cout << lua_typename(lua, lua_type(lua, 1)) << ": " << lua_topointer(lua, 1);
    }
    std::cout << std::endl;
    return 0;
}

// A boolean holds when true; any other value when it reads as a non-zero integer.
int luaAssert(lua_State* lua) {
    // A non-boolean passes only when lua_tointeger gives a non-zero value, so nil, 0 and
    // non-numeric text all fail and end the program.
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    if (lua_isboolean(lua, 1)) {
        FATAL_CHECK(lua_toboolean(lua, 1), "An assert condition into lua script was false.");
    } else {
        FATAL_CHECK(lua_tointeger(lua, 1), "An assert condition into lua script was false.");
    }
    return 0;
}

int luaIsEditorMode(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    // Before the first inject this reports the mode requested through setEditorMode.
    lua_pushboolean(lua, luaFuncsPrivate.editorMode != NULL ? *luaFuncsPrivate.editorMode
                                                            : luaFuncsPrivate.editorModeRequested);
    return 1;
}

// Before the game object's first inject the mode is kept and applied then.
int luaSetEditorMode(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 1);
    // Lua's truth rule applies: only nil and false are false, so setEditorMode(0) turns editing
    // on.
    const bool editing = lua_toboolean(lua, 1) != 0;
    if (luaFuncsPrivate.editorMode != NULL) {
        *luaFuncsPrivate.editorMode = editing;
    } else {
        luaFuncsPrivate.editorModeRequested = editing;
    }
    return 0;
}

int luaGetEditorCursorPosition(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    const Editor3D* const editor = luaFuncsPrivate.editor;
    // Without an editor the default Float3 is pushed. The cursor's cube-zone index is converted to
    // a world position by the editor.
    return pushFloat3(lua, editor != NULL ? editor->getRealFromCubeZoneIndex(editor->cursorIndex) : Float3());
}

// Codes beyond the key table are never held.
int luaGetKey(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // The code is bounds-checked before it indexes the key table, so "ASCII:-5" or "ASCII:9999"
    // reads as not held.
    const long code = keyCodeArg(lua);
    const bool held = code >= 0 && code < KeyboardManager::KEY_COUNT &&
                      GLManager::getKeyboardManager()->keyPressed[code];
    lua_pushboolean(lua, held && !isCubeTypeDialogOpen());
    return 1;
}

int luaGetKeyNoRepeat(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // Only the low 8 bits are kept, so "ASCII:321" reads key 65.
    const int code = static_cast<int>(keyCodeArg(lua) & 0xff);
    KeyboardManager& keys = *GLManager::getKeyboardManager();
    bool pressed = false;
    // The key is marked consumed on its first read, so later calls return false until the keyboard
    // manager clears the mark; a press seen while the cube-type dialog is open is consumed and
    // still reported as false.
    if (keys.keyPressed[code] && !keys.keyConsumed[code]) {
        keys.keyConsumed[code] = true;
        pressed = !isCubeTypeDialogOpen();
    }
    lua_pushboolean(lua, pressed);
    return 1;
}

int luaGetMouseInfos(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    // Five button slots in the order of the call form: left, middle, right, wheel up, wheel down.
    for (int slot = 0; slot < 5; slot++) {
        lua_pushboolean(lua, GLManager::getMouseButton(slot));
    }
    const Int2& position = GLManager::getMousePosition();
    lua_pushinteger(lua, position.x());
    lua_pushinteger(lua, position.y());
    return 7;
}

int luaGetPeriodDuration(lua_State* lua) {
    // The device manager's last frame period, pushed as an integer.
    lua_pushinteger(lua, static_cast<lua_Integer>(deviceManager->getLastFramePeriod()));
    return 1;
}

int luaGetTime(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    lua_pushinteger(lua, Utils::getTime());
    return 1;
}

int luaGetWindowSize(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    lua_pushinteger(lua, screenSize().x());
    lua_pushinteger(lua, screenSize().y());
    return 2;
}

int luaQuitGame(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    // Only a flag; the host reads it through isQuitGame.
    luaFuncsPrivate.quitGame = true;
    return 0;
}

int luaLoadGame(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0 || argc == 1);
    // Stored for the host, which takes it through getLoadGameFile; a second call before then
    // replaces the first name.
    luaFuncsPrivate.loadGameFile = saveGameFileArg(lua, argc);
    return 0;
}

int luaSaveGame(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0 || argc == 1);
    luaFuncsPrivate.saveGameFile = saveGameFileArg(lua, argc);
    return 0;
}

int luaSaveWorld(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0 || argc == 1);
    // An empty name is passed on when no file is given; World::saveWorld decides what that means.
    luaFuncsPrivate.world->saveWorld(argc == 1 ? textArg(lua, 1) : std::string());
    return 0;
}

int luaStartCubeCreation(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    Float3 position;
    // Works only outside editor mode and with an editor present. The position is checked last, so
    // its refusal line is printed only when the first two conditions hold.
    if (luaFuncsPrivate.editor != NULL && !isEditing() && positionArg(lua, 1, "startCubeCreation", position)) {
        luaFuncsPrivate.editor->startOnlyCubeCreation(position);
    }
    return 0;
}

int luaManageCubeCreation(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    Int3 corner1;
    Int3 corner2;
    bool done = false;
    if (luaFuncsPrivate.editor != NULL && !isEditing()) {
        // Without an editor or in editor mode, done stays false and the default corners are
        // pushed.
        done = luaFuncsPrivate.editor->manageOnlyCubeCreation(corner1, corner2);
    }
    // done is pushed as the number 1 or 0, not a boolean, so the script must compare it with 1,
    // since 0 is true in Lua.
    lua_pushnumber(lua, done ? 1 : 0);
    for (const Int3* corner : {&corner1, &corner2}) {
        lua_pushnumber(lua, corner->x());
        lua_pushnumber(lua, corner->y());
        lua_pushnumber(lua, corner->z());
    }
    return 7;
}

// The page reaches the script with its exact length, zero bytes included; a
// page that cannot be fetched reads as "", after an error line.
int luaGetPageFromWebServer(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    const std::string url = textArg(lua, 1);
    // The string returned by Network is owned here and deleted once its bytes are on the Lua
    // stack.
    std::string* const page = Network::getPageFromWebServer(url.c_str(), lua_toboolean(lua, 2) != 0);
    if (page == NULL) {
        Errors::printError("getPageFromWebServer: no page from " + url);
        lua_pushliteral(lua, "");
        return 1;
    }
    pushText(lua, *page);
    delete page;
    return 1;
}

int luaStartMainMenu(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    luaFuncsPrivate.startMainMenuRequested = true;
    return 0;
}

// ----------------------------------------------------- player and camera

int luaGetDistanceToPlayer(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    // Needs a current object; from a Game hook the program ends. Example: an offset of (3, 4, 0)
    // gives a squared distance of 25 and a distance of 5.
    const Float3 objectPosition = currentObject().getPosition();
    const Float3 offset = objectPosition - player().getPosition();
    const float squared = ((offset.x() * offset.x() + 0.f) + offset.y() * offset.y()) + offset.z() * offset.z();
    lua_pushnumber(lua, MathManager::accurateSqrt(squared));
    return 1;
}

int luaSetPlayerPositionReal(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    Float3 position;
    // Out-of-world or non-finite positions are refused with an error line and the player stays
    // put.
    if (positionArg(lua, 1, "setPlayerPositionReal", position)) {
        player().setPosition(position);
    }
    return 0;
}

int luaGetPlayerPositionReal(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    return pushFloat3(lua, player().getPosition());
}

int luaSetPlayerSpeed(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    // All three speeds are checked before any is set, so a refused call changes nothing.
    if (!finiteArgs(lua, 1, 3, "setPlayerSpeed")) {
        return 0;
    }
    Player& moved = player();
    // Script speeds are 100 times the player's fields: 250 is stored as 2.5, and getPlayerSpeed
    // multiplies by 100 again.
    moved.speedForward = floatArg(lua, 1) * 0.01f;
    moved.speedVertical = floatArg(lua, 2) * 0.01f;
    moved.speedSide = floatArg(lua, 3) * 0.01f;
    return 0;
}

int luaGetPlayerSpeed(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    const Player& moving = player();
    return pushFloat3(lua, Float3(moving.speedForward * 100.f, moving.speedVertical * 100.f, moving.speedSide * 100.f));
}

int luaSetCameraAngleAndDistance(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    if (!finiteArgs(lua, 1, 3, "setCameraAngleAndDistance")) {
        return 0;
    }
    // All three values are checked before any change. The angles go to the scene camera, and the
    // distance goes to the player.
    Camera& camera = scene3D().camera;
    camera.setAngleX(floatArg(lua, 1));
    camera.setAngleY(floatArg(lua, 2));
    player().cameraDistance = floatArg(lua, 3);
    return 0;
}

int luaGetCameraAngleAndDistance(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    const Camera& camera = scene3D().camera;
    // Angles come back through getAngleIn180Range, so they need not read back exactly as they were
    // set.
    return pushFloat3(lua, Float3(MathManager::getAngleIn180Range(camera.getAngleX()),
                                  MathManager::getAngleIn180Range(camera.getAngleY()), player().cameraDistance));
}

int luaGetCameraPositionReal(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    return pushFloat3(lua, scene3D().camera.getPosition());
}

int luaSetPlayerMovementWalk(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 0);
    player().setMovementType(Player::MVT_TYPE_WALK);
    return 0;
}

int luaSetPlayerMovementCar(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    player().setMovementType(Player::MVT_TYPE_CAR);
    return 0;
}

int luaSetPlayerMovementFly(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    player().setMovementType(Player::MVT_TYPE_FLY);
    return 0;
}

int luaSetPlayerMovementNone(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    player().setMovementType(Player::MVT_TYPE_NONE);
    return 0;
}

int luaGetPlayerMovementType(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    // The movement type is pushed as the integer value of the player's constant.
    lua_pushinteger(lua, player().getMovementType());
    return 1;
}

int luaCartesianCoordFromSphericalCoord(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 3);
    // Both angles are in degrees and converted to radians; angle B is negated and shifted by
    // -pi/2, so b = 90 gives -pi and b = 0 gives -pi/2.
    const double pi = 3.141592653589793;
    const double angleA = lua_tonumber(lua, 1);
    const double angleB = lua_tonumber(lua, 2);
    const double radius = lua_tonumber(lua, 3);
    return pushFloat3(lua, Core::get3DCoordinatesFromSphericalCoordinates(
                               static_cast<float>(radius), static_cast<float>(angleA * pi / 180),
                               static_cast<float>(-angleB * pi / 180 - pi / 2)));
}

// ------------------------------------------------------------- the world

int luaAddCubesParallelepiped(lua_State* lua) {
    const int argc = lua_gettop(lua);
    // Both corners are checked before the type, and the first refusal stops the call with one
    // error line.
    FATAL_CHECK(argc == 7);
    Int3 corner1;
    Int3 corner2;
    int type = 0;
    if (!cubeArg(lua, 1, "addCubesParallelepiped", corner1) || !cubeArg(lua, 4, "addCubesParallelepiped", corner2) ||
        !cubeTypeArg(lua, 7, "addCubesParallelepiped", type)) {
        return 0;
    }
    // A box with equal coordinates on any axis holds no cube, so it is dropped silently, before
    // any world edit.
    if (corner1.x() == corner2.x() || corner1.y() == corner2.y() || corner1.z() == corner2.z()) {
        return 0;
    }
    indexedWorld().editCubesBox(corner1, corner2, type);
    return 0;
}

int luaAddCubesSphere(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 5);
    Int3 cube;
    // The radius is truncated to an int before it becomes a float, so 2.7 edits as 2; only
    // magnitudes beyond INT_MAX are refused.
    int radius = 0;
    int type = 0;
    if (!cubeArg(lua, 1, "addCubesSphere", cube) || !cubeTypeArg(lua, 5, "addCubesSphere", type)) {
        return 0;
    }
    if (!boundedIntArg(lua, 4, INT_MAX, radius)) {
        refuse("addCubesSphere", "the radius " + numbersText(lua, 4, 1) + " is beyond any edit");
        return 0;
    }
    indexedWorld().editCubesBall(cube, static_cast<float>(radius), type);
    return 0;
}

int luaCreateCube(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 4);
    Int3 cube;
    int type = 0;
    if (cubeArg(lua, 1, "createCube", cube) && cubeTypeArg(lua, 4, "createCube", type)) {
        // The box from the cube to the cube plus one on each axis is exactly that cube: (4, 0, 7)
        // edits the box (4, 0, 7) to (5, 1, 8).
        indexedWorld().editCubesBox(cube, cube + Int3(1, 1, 1), type);
    }
    return 0;
}

int luaRemoveCube(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    Int3 cube;
    if (cubeArg(lua, 1, "removeCube", cube)) {
        // Cube type -1 empties the one-cube box.
        indexedWorld().editCubesBox(cube, cube + Int3(1, 1, 1), -1);
    }
    return 0;
}

int luaGetCubeTypeAt(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    // Beyond the world there are no cubes.
    const double limit = double(indexedWorld().getCubeIndexLimit()) + 1.0;
    Int3 cube;
    const bool inside = boundedIntArg(lua, 1, limit, cube.x()) && boundedIntArg(lua, 2, limit, cube.y()) &&
                        boundedIntArg(lua, 3, limit, cube.z());
    lua_pushinteger(lua, inside ? luaFuncsPrivate.world->getCubeTypeAt(cube) : -1);
    return 1;
}

int luaGetCollidingCubeInfosPosReal(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    Float3 center;
    Float3 size;
    // When nothing collides (-1), centre and size are replaced with default values so the script
    // never sees what the query left in them.
    const int type = luaFuncsPrivate.world->getCollidingCubeInfos(float3Arg(lua, 1), center, size);
    if (type == -1) {
        center = Float3();
        size = Float3();
    }
    lua_pushinteger(lua, type);
    pushFloat3(lua, center);
    pushFloat3(lua, size);
    return 7;
}

int luaGetObjectTypeAt(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 3);
    // -1 becomes ""; any other id must index activeObjectsNames, or the program ends.
    const int id = indexedWorld().getObjectTypeAt(float3Arg(lua, 1));
    const std::vector<std::string>& names = luaFuncsPrivate.activeObjectsNames;
    if (!(id == -1 || (id >= 0 && static_cast<size_t>(id) < names.size()))) {
        VELLUX_FATAL("id == -1 || id < luaFuncsPrivate.activeObjectsNames.size()", nullptr);
    }
    pushText(lua, id == -1 ? std::string() : names[id]);
    return 1;
}

int luaCreateObject(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 5 || argc == 6);
    Float3 position;
    if (!positionArg(lua, 1, "createObject", position)) {
        return 0;
    }
    const std::string typeName = textArg(lua, 4);
    const bool global = lua_toboolean(lua, 5) != 0;
    const std::string init = argc == 6 ? textArg(lua, 6) : std::string();
    const std::vector<std::string>& names = luaFuncsPrivate.activeObjectsNames;
    // The type id is the index of the first matching name; an unknown name is ignored silently,
    // after the position has already been checked.
    const std::vector<std::string>::const_iterator type = std::find(names.begin(), names.end(), typeName);
    if (type != names.end()) {
        indexedWorld().addCustomObject(position, static_cast<int>(type - names.begin()), global, init);
    }
    return 0;
}

int luaRemoveObject(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    // Passes false for nearest and pushes whether the world reports that it removed an object.
    lua_pushboolean(lua, indexedWorld().removeCustomObject(float3Arg(lua, 1), false));
    return 1;
}

// ---------------------------------------------------- the current object

int luaGetCurrentObjectPosition(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    // Needs a current object, like every getter in this group.
    return pushFloat3(lua, currentObject().getPosition());
}

// Without a current object only the 3D matrix is placed.
int luaSetCurrentObjectPosition(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 3);
    Float3 position;
    // The 3D matrix is always moved as well, so draws that follow in the same hook happen at the
    // new position.
    if (!positionArg(lua, 1, "setCurrentObjectPosition", position)) {
        return 0;
    }
    if (luaFuncsPrivate.currentObject != NULL) {
        luaFuncsPrivate.currentObject->setPosition(position);
    }
    scene3D().setPosition(position);
    return 0;
}

int luaSetObjectLocalVariable(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    // The value is stored as a double, so fractions are kept, unlike global variables.
    currentObject().setLocalVariable(textArg(lua, 1), lua_tonumber(lua, 2));
    return 0;
}

int luaGetObjectLocalVariable(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    lua_pushnumber(lua, currentObject().getLocalVariable(textArg(lua, 1)));
    return 1;
}

int luaSetObjectLocalVariablePos(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 4);
    // The slot index is truncated to an int.
    currentObject().setLocalVariablePos(static_cast<int>(lua_tonumber(lua, 1)), float3Arg(lua, 2));
    return 0;
}

int luaGetObjectLocalVariablePos(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    return pushFloat3(lua, currentObject().getLocalVariablePos(static_cast<int>(lua_tonumber(lua, 1))));
}

int luaSetObjectLocalVariableString(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    currentObject().setLocalVariableString(textArg(lua, 1), textArg(lua, 2));
    return 0;
}

int luaGetObjectLocalVariableString(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    pushText(lua, currentObject().getLocalVariableString(textArg(lua, 1)));
    return 1;
}

int luaAutoDestroyCurrentObject(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    // Only marks the object as destroyed; nothing here removes it.
    currentObject().setDestroyed(true);
    return 0;
}

// ------------------------------------------------------ global variables

int luaSetGlobalVar(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    // lua_isstring also accepts numbers, so a numeric name passes; a value that is not a number or
    // numeric text ends the program, and one out of int range is refused with an error line.
    FATAL_CHECK(lua_isstring(lua, 1));
    FATAL_CHECK(lua_isnumber(lua, 2));
    int value = 0;
    if (globalValue(lua_tonumber(lua, 2), "setGlobalVar", value)) {
        luaFuncsPrivate.variablesAndValues[textArg(lua, 1)] = value;
    }
    return 0;
}

int luaGetGlobalVar(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    FATAL_CHECK(lua_isstring(lua, 1));
    const std::map<std::string, int>& variables = luaFuncsPrivate.variablesAndValues;
    const std::map<std::string, int>::const_iterator it = variables.find(textArg(lua, 1));
    // A missing name reads as 0 without creating an entry.
    lua_pushinteger(lua, it != variables.end() ? it->second : 0);
    return 1;
}

int luaAddToGlobalVar(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    FATAL_CHECK(lua_isstring(lua, 1));
    FATAL_CHECK(lua_isnumber(lua, 2));
    std::map<std::string, int>& variables = luaFuncsPrivate.variablesAndValues;
    const std::string name = textArg(lua, 1);
    const std::map<std::string, int>::const_iterator it = variables.find(name);
    // The sum is formed in double precision so overflow is caught: with the old value INT_MAX and
    // a delta of 1 the sum is refused and INT_MAX is returned unchanged. A delta of 2.9 is
    // truncated to 2 before it is added.
    const int old = it != variables.end() ? it->second : 0;
    int delta = 0;
    int sum = 0;
    if (globalValue(lua_tonumber(lua, 2), "addToGlobalVar", delta) &&
        globalValue(double(old) + double(delta), "addToGlobalVar", sum)) {
        variables[name] = sum;
        lua_pushinteger(lua, sum);
    } else {
        lua_pushinteger(lua, old);
    }
    return 1;
}

// --------------------------------------------------------------- settings

int luaChangeConfigValueInt(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    // Writes into the device manager's config maps, creating the key if absent; the value is
    // truncated to an int.
    deviceManager->getConfig().ints[textArg(lua, 1)] = intArg(lua, 2);
    return 0;
}

int luaChangeConfigValueBool(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 2);
    deviceManager->getConfig().bools[textArg(lua, 1)] = lua_toboolean(lua, 2) != 0;
    return 0;
}

int luaChangeConfigValueString(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 2);
    deviceManager->getConfig().strings[textArg(lua, 1)] = textArg(lua, 2);
    return 0;
}

int luaChangeConfigValueDouble(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 2);
    deviceManager->getConfig().doubles[textArg(lua, 1)] = lua_tonumber(lua, 2);
    return 0;
}

// ----------------------------------------------------------------- sounds

int luaLoadSound(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // The sound comes from the sound manager, so loading the same file twice may give the same
    // pointer; inserting it again into the set changes nothing. Sounds are never freed here.
    Sound_Abstract* const sound = luaFuncsPrivate.soundManager->getSound(textArg(lua, 1).c_str());
    luaFuncsPrivate.sounds.insert(sound);
    lua_pushlightuserdata(lua, sound);
    return 1;
}

int luaPlaySound(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    soundArg(lua)->play(false);
    return 0;
}

int luaStopSound(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    soundArg(lua)->stop();
    return 0;
}

int luaSetSoundVolume(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 2);
    Sound_Abstract* const sound = soundArg(lua);
    // Volume 0 to 1 maps to 0 to 255: 0.5 gives 128, 0.999 gives 255, 1.0 and above are clamped to
    // 255, and negatives or NaN give 0, since NaN fails both tests.
    const float scaled = floatArg(lua, 2) * 256.f;
    int volume = 0;
    if (scaled >= 256.f) {
        volume = 255;
    } else if (scaled >= 0.f) {
        volume = static_cast<int>(scaled);
    }
    sound->setVolume(static_cast<unsigned char>(volume));
    return 0;
}

int luaIsPlayingSound(lua_State* lua) {
    const int argc = lua_gettop(lua);
    FATAL_CHECK(argc == 1);
    // Pushed as the integer 1 or 0, not a boolean; in Lua both are true, so the script must
    // compare with 1.
    lua_pushinteger(lua, soundArg(lua)->isPlaying() ? 1 : 0);
    return 1;
}

// ----------------------------------------------------- the positions graph

int luaClearGraph(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 0);
    // Empties the graph that the path and segment functions share.
    positionsGraph.clear();
    return 0;
}

int luaAddSegmentInGraph(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 6);
    // Arguments 1 to 3 are one end and 4 to 6 the other.
    positionsGraph.addSegment(float3Arg(lua, 1), float3Arg(lua, 4));
    return 0;
}

int luaRemoveSegmentFromGraph(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 6);
    positionsGraph.removeSegment(float3Arg(lua, 1), float3Arg(lua, 4));
    return 0;
}

int luaFindPathInGraph(lua_State* lua) {
    FATAL_CHECK(lua_gettop(lua) == 6);
    // Pushes the count that the graph's findPath returns.
    lua_pushinteger(lua, positionsGraph.findPath(float3Arg(lua, 1), float3Arg(lua, 4)));
    return 1;
}

// ------------------------------------------------------------ registration

const LuaFuncs::ScriptFunction scriptFunctions[] = {
    {"initActiveObjects", luaInitActiveObjects},
    {"load3DModel", luaLoad3DModel},
    {"load3DModelAnimated", luaLoad3DModelAnimated},
    {"draw3DModel", luaDraw3DModel},
    {"unload3DModel", luaUnload3DModel},
    {"load2DSprite", luaLoad2DSprite},
    {"draw2DSprite", luaDraw2DSprite},
    {"scheduleDraw2DSprite", luaScheduleDraw2DSprite},
    {"unload2DSprite", luaUnload2DSprite},
    {"drawText", luaDrawText},
    {"scheduleDrawTextCenter", luaScheduleDrawTextCenter},
    {"createEditText", luaCreateEditText},
    {"removeEditTextAndGetText", luaRemoveEditTextAndGetText},
    {"print", luaPrint},
    {"assert", luaAssert},
    {"isEditorMode", luaIsEditorMode},
    {"setEditorMode", luaSetEditorMode},
    {"getEditorCursorPosition", luaGetEditorCursorPosition},
    {"getKey", luaGetKey},
    {"getKeyNoRepeat", luaGetKeyNoRepeat},
    {"getMouseInfos", luaGetMouseInfos},
    {"getDistanceToPlayer", luaGetDistanceToPlayer},
    {"move3DPosition", luaMove3DPosition},
    {"getPeriodDuration", luaGetPeriodDuration},
    {"setGlobalVar", luaSetGlobalVar},
    {"getGlobalVar", luaGetGlobalVar},
    {"addToGlobalVar", luaAddToGlobalVar},
    {"getTime", luaGetTime},
    {"getWindowSize", luaGetWindowSize},
    {"quitGame", luaQuitGame},
    {"loadGame", luaLoadGame},
    {"saveGame", luaSaveGame},
    {"saveWorld", luaSaveWorld},
    {"setPlayerPositionReal", luaSetPlayerPositionReal},
    {"getPlayerPositionReal", luaGetPlayerPositionReal},
    {"setPlayerSpeed", luaSetPlayerSpeed},
    {"getPlayerSpeed", luaGetPlayerSpeed},
    {"setCameraAngleAndDistance", luaSetCameraAngleAndDistance},
    {"getCameraAngleAndDistance", luaGetCameraAngleAndDistance},
    {"getCameraPositionReal", luaGetCameraPositionReal},
    {"setCurrentPosition", luaSetCurrentPosition},
    {"setCurrentPositionReal", luaSetCurrentPositionReal},
    {"rotatePosition", luaRotatePosition},
    {"getCurrentObjectPosition", luaGetCurrentObjectPosition},
    {"setCurrentObjectPosition", luaSetCurrentObjectPosition},
    {"setModelAnimationSpeed", luaSetModelAnimationSpeed},
    {"stopModelAnimation", luaStopModelAnimation},
    {"startModelAnimation", luaStartModelAnimation},
    {"setPlayerMovementWalk", luaSetPlayerMovementWalk},
    {"setPlayerMovementCar", luaSetPlayerMovementCar},
    {"setPlayerMovementFly", luaSetPlayerMovementFly},
    {"setPlayerMovementNone", luaSetPlayerMovementNone},
    {"getPlayerMovementType", luaGetPlayerMovementType},
    {"setObjectLocalVariable", luaSetObjectLocalVariable},
    {"getObjectLocalVariable", luaGetObjectLocalVariable},
    {"setObjectLocalVariablePos", luaSetObjectLocalVariablePos},
    {"getObjectLocalVariablePos", luaGetObjectLocalVariablePos},
    {"setObjectLocalVariableString", luaSetObjectLocalVariableString},
    {"getObjectLocalVariableString", luaGetObjectLocalVariableString},
    {"autoDestroyCurrentObject", luaAutoDestroyCurrentObject},
    {"loadSound", luaLoadSound},
    {"playSound", luaPlaySound},
    {"stopSound", luaStopSound},
    {"setSoundVolume", luaSetSoundVolume},
    {"isPlayingSound", luaIsPlayingSound},
    {"setColor", luaSetColor},
    {"setFogColor", luaSetFogColor},
    {"drawSpriteFullscreen", luaDrawSpriteFullscreen},
    {"drawSpriteFullscreenStretched", luaDrawSpriteFullscreenStretched},
    {"startCubeCreation", luaStartCubeCreation},
    {"manageCubeCreation", luaManageCubeCreation},
    {"addCubesParallelepiped", luaAddCubesParallelepiped},
    {"getCubeTypeAt", luaGetCubeTypeAt},
    {"getCollidingCubeInfosPosReal", luaGetCollidingCubeInfosPosReal},
    {"getObjectTypeAt", luaGetObjectTypeAt},
    {"createObject", luaCreateObject},
    {"removeObject", luaRemoveObject},
    {"addCubesSphere", luaAddCubesSphere},
    {"createCube", luaCreateCube},
    {"removeCube", luaRemoveCube},
    {"changeConfigValueInt", luaChangeConfigValueInt},
    {"changeConfigValueBool", luaChangeConfigValueBool},
    {"changeConfigValueString", luaChangeConfigValueString},
    {"changeConfigValueDouble", luaChangeConfigValueDouble},
    {"cartesianCoordFromSphericalCoord", luaCartesianCoordFromSphericalCoord},
    {"get2DPosFrom3D", luaGet2DPosFrom3D},
    {"clearGraph", luaClearGraph},
    {"addSegmentInGraph", luaAddSegmentInGraph},
    {"removeSegmentFromGraph", luaRemoveSegmentFromGraph},
    {"findPathInGraph", luaFindPathInGraph},
    {"getPageFromWebServer", luaGetPageFromWebServer},
    {"startMainMenu", luaStartMainMenu},
};

// The static_assert must be updated together with the table, so a function added or dropped by
// mistake fails to compile.
const size_t SCRIPT_FUNCTION_COUNT = sizeof(scriptFunctions) / sizeof(scriptFunctions[0]);
static_assert(SCRIPT_FUNCTION_COUNT == 92, "every script function is registered");

// The stack is left balanced: the global table is pushed, its field is set to nil, and the table
// is popped.
void removeField(lua_State* lua, const char* table, const char* field) {
    lua_getglobal(lua, table);
    lua_pushnil(lua);
    lua_setfield(lua, -2, field);
    lua_pop(lua, 1);
}

// A world script may read and write files, but neither start programs nor
// load native libraries: os.execute, io.popen, package.loadlib and the two
// searchers of require that load C modules go; the Lua-file searcher stays.
void removeProgramAndLibraryLaunchers(lua_State* lua) {
    removeField(lua, "os", "execute");
    removeField(lua, "io", "popen");
    removeField(lua, "package", "loadlib");
    lua_getglobal(lua, "package");
    lua_getfield(lua, -1, "loaders");
    // package.loaders is cleared from index 4 down to 3, so entries 1 and 2 remain as the start of
    // the array and require keeps its Lua-file searcher.
    for (int searcher = 4; searcher >= 3; searcher--) {
        lua_pushnil(lua);
        lua_rawseti(lua, -2, searcher);
    }
    // Pops the loaders table and the package table.
    lua_pop(lua, 2);
}

void registerScriptFunctions(lua_State* lua) {
    for (const LuaFuncs::ScriptFunction& entry : scriptFunctions) {
        // Each function is a C closure without upvalues stored under its table name as a global.
        // Registration happens before the script loads, so its top-level code can already call
        // them.
        lua_pushcclosure(lua, entry.function, 0);
        lua_setfield(lua, LUA_GLOBALSINDEX, entry.name);
    }
}

} // namespace

// --------------------------------------------------- scheduled drawing

void LuaFuncsPrivate::manageAndDrawScheduled() {
    // Everything is drawn before expired entries are removed, so an entry is still drawn in the
    // pass in which it expires. Several texts are drawn at the same centred place and overlap.
    for (const std::pair<Sprite* const, long>& entry : luaFuncsPrivate.scheduledSprites) {
        entry.first->draw();
    }
    const Font& font = *luaFuncsPrivate.font;
    const int glyphHeight = font.getImage().getHeight();
    for (const std::pair<std::string* const, long>& entry : luaFuncsPrivate.scheduledTexts) {
        const char* const text = entry.first->c_str();
        // Integer centring: a 201 wide text on an 800 wide layer starts at x = 299.
        const Int2 position((screenSize().x() - font.getWidth(text, -1, 1.f)) / 2,
                            (screenSize().y() - glyphHeight) / 2);
        font.drawText(position, text, Float2(1.f, 1.f), -1, false);
    }
    const long now = Utils::getTime();
    std::map<Sprite*, long>& sprites = luaFuncsPrivate.scheduledSprites;
    // erase returns the next iterator, so removal during the walk skips nothing.
    for (std::map<Sprite*, long>::iterator it = sprites.begin(); it != sprites.end();) {
        if (it->second < now) {
            SpriteManager::removeSprite(it->first);
            it = sprites.erase(it);
        } else {
            ++it;
        }
    }
    std::map<std::string*, long>& texts = luaFuncsPrivate.scheduledTexts;
    for (std::map<std::string*, long>::iterator it = texts.begin(); it != texts.end();) {
        if (it->second < now) {
            delete it->first;
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
}

// What the host owns or the script still holds, released before the device
// manager goes; sounds belong to the sound cache.
void LuaFuncsPrivate::releaseScriptObjects() {
    // Scheduled sprites and script sprites go back to SpriteManager, models are deleted, the sound
    // pointers are only forgotten, and the edit field is deleted.
    for (const std::pair<Sprite* const, long>& entry : scheduledSprites) {
        SpriteManager::removeSprite(entry.first);
    }
    scheduledSprites.clear();
    for (const std::pair<std::string* const, long>& entry : scheduledTexts) {
        delete entry.first;
    }
    scheduledTexts.clear();
    for (Sprite* sprite : sprites) {
        SpriteManager::removeSprite(sprite);
    }
    sprites.clear();
    for (Animated3DModel* model : models) {
        delete model;
    }
    models.clear();
    sounds.clear();
    delete editText;
    editText = NULL;
}

// ------------------------------------------------------------------ host

LuaFuncs::LuaFuncs(const std::string& scriptPath, const Font* font, SoundManager* soundManager, World* world)
    : luaState(NULL) {
    // The whole record is reset, then font, sound manager and world are set; loading the script
    // runs its top-level code, and a load or run error ends the program.
    luaFuncsPrivate = LuaFuncsPrivate();
    luaFuncsPrivate.font = font;
    luaFuncsPrivate.soundManager = soundManager;
    luaFuncsPrivate.world = world;
    luaFuncsPrivate.variablesAndValues.clear();
    luaFuncsPrivate.quitGame = false;
    loadFile(scriptPath);
}

LuaFuncs::~LuaFuncs() {
    // Releases the script's objects before the Lua state closes.
    luaFuncsPrivate.releaseScriptObjects();
    if (luaState != NULL) {
        lua_close(luaState);
        luaState = NULL;
    }
}

void LuaFuncs::loadFile(const std::string& path) {
    std::cout << "Loading script '" << path << "' ... " << std::flush;
    // The order matters: the standard libraries are opened, the launchers removed, and the engine
    // functions registered before the script's top-level code runs.
    luaState = luaL_newstate();
    luaL_openlibs(luaState);
    removeProgramAndLibraryLaunchers(luaState);
    registerScriptFunctions(luaState);
    int status = luaL_loadfile(luaState, path.c_str());
    if (status == 0) {
        status = lua_pcall(luaState, 0, LUA_MULTRET, 0);
    }
    if (status != 0) {
        // A syntax error from luaL_loadfile or a runtime error from the top-level run both end the
        // program with Lua's message.
        failLua(luaState, "in file " + path);
    }
    // Drops whatever values the top-level chunk returned with LUA_MULTRET.
    lua_settop(luaState, 0);
    std::cout << "done." << std::endl;
}

void LuaFuncs::unloadFile() {
    // luaState is set to NULL afterwards, so the destructor does not close the state again.
    lua_close(luaState);
    luaState = NULL;
    std::cout << "Closing script." << std::endl;
}

void LuaFuncs::callGameInit() {
    callLuaMethodNoArg("Game", "init");
}

void LuaFuncs::callGameManage() {
    callLuaMethodNoArg("Game", "manage");
}

void LuaFuncs::callGameDraw3D() {
    callLuaMethodNoArg("Game", "draw3D");
}

void LuaFuncs::callGameDraw2D() {
    // Reset before the script's draw2D, so the flag reflects only this pass; scheduled sprites and
    // texts are drawn after the script's own 2D drawing.
    luaFuncsPrivate.isDrawnSpriteFullscreen = false;
    callLuaMethodNoArg("Game", "draw2D");
    LuaFuncsPrivate::manageAndDrawScheduled();
}

void LuaFuncs::callGameUninit() {
    callLuaMethodNoArg("Game", "uninit");
}

// A missing global table ends the program through Lua's panic handler.
void LuaFuncs::callLuaMethodNoArg(std::string table, std::string method) {
    lua_State* const lua = luaState;
    // The method is called with no arguments, so a method defined with a colon receives nil as
    // self. The table stays on the stack under the function; lua_pcall removes the function, and
    // the final pop removes the table.
    lua_getfield(lua, LUA_GLOBALSINDEX, table.c_str());
    lua_getfield(lua, -1, method.c_str());
    const int status = lua_pcall(lua, 0, 0, 0);
    if (status != 0) {
        // Any error raised inside the hook, including one from a script function, ends the program
        // with the table and method named.
        failLua(lua, "calling function " + table + ":" + method);
    }
    lua_pop(lua, 1);
}

// The object is current while its hook runs; a hook run from inside another
// one gives the outer object back when it returns.
void LuaFuncs::callObjectHook(int typeId, CustomObject* object, const char* method) {
    // The outer object is restored after the call. If A's manage leads to B's init, B is current
    // during init and A again once init returns.
    const std::string table = getNameObject(typeId);
    CustomObject* const outerObject = luaFuncsPrivate.currentObject;
    luaFuncsPrivate.currentObject = object;
    callLuaMethodNoArg(table, method);
    luaFuncsPrivate.currentObject = outerObject;
}

void LuaFuncs::onLoadCustomObject(int typeId) {
    // Runs with whatever object is current; from outside a hook that is none.
    callLuaMethodNoArg(getNameObject(typeId), "load");
}

void LuaFuncs::onInitCustomObject(int typeId, CustomObject* object) {
    callObjectHook(typeId, object, "init");
    // Prints the type name and " init" after the hook returns.
    std::cout << getNameObject(typeId) << " init" << std::endl;
}

void LuaFuncs::onManageCustomObject(int typeId, CustomObject* object) {
    callObjectHook(typeId, object, "manage");
}

void LuaFuncs::onDrawCustomObject(int typeId, CustomObject* object) {
    callObjectHook(typeId, object, "draw");
}

void LuaFuncs::onUninitCustomObject(int typeId, CustomObject* object) {
    callObjectHook(typeId, object, "uninit");
}

void LuaFuncs::onUnloadCustomObject(int typeId) {
    callLuaMethodNoArg(getNameObject(typeId), "unload");
}

// ------------------------------------------------ state for the game object

void LuaFuncs::inject(World* world, Editor3D* editor, bool* editorMode) {
    // A requested editing mode is applied only the first time a flag pointer arrives; from then on
    // setEditorMode writes through the pointer.
    if (luaFuncsPrivate.editorMode == NULL && editorMode != NULL && luaFuncsPrivate.editorModeRequested) {
        *editorMode = true;
    }
    luaFuncsPrivate.world = world;
    luaFuncsPrivate.editor = editor;
    luaFuncsPrivate.editorMode = editorMode;
}

bool LuaFuncs::isQuitGame() const {
    return luaFuncsPrivate.quitGame;
}

std::string LuaFuncs::getLoadGameFile() {
    std::string name;
    // Swapping leaves the stored name empty, so each request is returned once and later calls give
    // "" until the script asks again.
    name.swap(luaFuncsPrivate.loadGameFile);
    return name;
}

std::string LuaFuncs::getSaveGameFile() {
    std::string name;
    name.swap(luaFuncsPrivate.saveGameFile);
    return name;
}

BasicVector<4u, unsigned char> LuaFuncs::getBackgroundAndFogColor() const {
    return luaFuncsPrivate.backgroundAndFogColor;
}

bool LuaFuncs::getIsDrawnSpriteFullscreen() {
    return luaFuncsPrivate.isDrawnSpriteFullscreen;
}

const std::vector<std::string>& LuaFuncs::getActiveObjectsNamesTable() const {
    return luaFuncsPrivate.activeObjectsNames;
}

int LuaFuncs::getNbObjects() const {
    return static_cast<int>(luaFuncsPrivate.activeObjectsNames.size());
}

std::string LuaFuncs::getNameObject(int id) const {
    // Only the upper bound is checked: an id at or past the count ends the program.
    FATAL_CHECK(id < this->getNbObjects());
    return luaFuncsPrivate.activeObjectsNames[id];
}

std::map<std::string, int>& LuaFuncs::getVariablesAndValues() {
    return luaFuncsPrivate.variablesAndValues;
}

void LuaFuncs::setVariableAndValue(const std::string& name, int value) {
    // Sets or creates a global variable from the host side, without the range check that
    // setGlobalVar applies.
    luaFuncsPrivate.variablesAndValues[name] = value;
}

void LuaFuncs::clearVariablesAndValues() {
    luaFuncsPrivate.variablesAndValues.clear();
}

EditText* LuaFuncs::getEditText() {
    return luaFuncsPrivate.editText;
}

bool LuaFuncs::isStartMainMenuRequested() {
    // Returns the request and clears it, so it is seen once.
    const bool requested = luaFuncsPrivate.startMainMenuRequested;
    luaFuncsPrivate.startMainMenuRequested = false;
    return requested;
}

const LuaFuncs::ScriptFunction* LuaFuncs::getScriptFunctions(size_t& count) {
    // The count is the static_assert-checked size of the table.
    count = SCRIPT_FUNCTION_COUNT;
    return scriptFunctions;
}
