#ifndef KORVEL_TESTS_SCRIPTTEST_H
#define KORVEL_TESTS_SCRIPTTEST_H

#include <lua.hpp>

#include <string>
#include <vector>

#include "LuaFuncs.h"

// Drives the script host from tests: runs Lua code in its state and reads
// values back as Lua's tostring writes them.
namespace scripttest {

// Runs a chunk; "" when it ran, else Lua's error text.
inline std::string run(LuaFuncs& host, const std::string& code) {
    lua_State* const lua = host.getLuaState();
    const int top = lua_gettop(lua);
    if (luaL_loadstring(lua, code.c_str()) != 0 || lua_pcall(lua, 0, 0, 0) != 0) {
        const std::string error = lua_tostring(lua, -1);
        lua_settop(lua, top);
        return error;
    }
    lua_settop(lua, top);
    return "";
}

// The values of a list of expressions, joined by ", ".
inline std::string eval(LuaFuncs& host, const std::string& expressions) {
    lua_State* const lua = host.getLuaState();
    const int top = lua_gettop(lua);
    if (luaL_loadstring(lua, ("return " + expressions).c_str()) != 0 || lua_pcall(lua, 0, LUA_MULTRET, 0) != 0) {
        const std::string error = "error: " + std::string(lua_tostring(lua, -1));
        lua_settop(lua, top);
        return error;
    }
    std::string values;
    for (int i = top + 1; i <= lua_gettop(lua); i++) {
        lua_getglobal(lua, "tostring");
        lua_pushvalue(lua, i);
        lua_call(lua, 1, 1);
        values += (i > top + 1 ? ", " : "") + std::string(lua_tostring(lua, -1));
        lua_pop(lua, 1);
    }
    lua_settop(lua, top);
    return values;
}

// The light user data held by a global of the script.
template <typename T>
T* handle(LuaFuncs& host, const char* global) {
    lua_State* const lua = host.getLuaState();
    lua_getglobal(lua, global);
    T* const pointer = static_cast<T*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return pointer;
}

// The start of every test script: a Game table whose functions do nothing.
inline const char* emptyGame() {
    return "Game = { init = function() end, manage = function() end, draw3D = function() end,\n"
           "         draw2D = function() end, uninit = function() end }\n";
}

} // namespace scripttest

#endif
