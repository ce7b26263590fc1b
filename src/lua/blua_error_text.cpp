#include "lua/blua_error_text.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace VadiZov {

namespace {

// The registry key of the describer: a light userdata the state has seen since its setup, so
// pushing it needs no memory.
const char s_describerKey = 0;

struct Description {
    std::string text;
    bool found = false;
};

// What the running describer fills; set just before the call, on the calling thread.
thread_local Description* t_description = nullptr;

// Runs the value's __tostring: argument 1 is the value. Leaves the text, or nothing when the
// metamethod is missing or gives no string.
int callToString(lua_State* L)
{
    if (!luaL_callmeta(L, 1, "__tostring") || lua_type(L, -1) != LUA_TSTRING)
        return 0;
    return 1;
}

// Argument 1 is the value: its __tostring's text into t_description. A failing __tostring
// leaves it not found.
int describe(lua_State* L)
{
    Description* out = t_description;
    t_description = nullptr;
    lua_settop(L, 1);
    lua_pushcfunction(L, callToString);
    lua_pushvalue(L, 1);
    if (out && lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        try {
            out->text.assign(text, length);
            out->found = true;
        } catch (const std::bad_alloc&) {
            out->found = false;
        }
    }
    return 0;
}

// What tostring writes for a value without __tostring, made without the state's memory.
std::string plainText(lua_State* L, int index)
{
    char text[64];
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
        if (std::isnan(lua_tonumber(L, index)))
            return "nan";  // the C library may write "-nan"; tostring never does
        std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
        return text;
    default:
        // The address is what tostring shows too; it tells two tables apart in a log.
        std::snprintf(text, sizeof text, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
        return text;
    }
}

int registerDescriber(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_describerKey));
    lua_pushcfunction(L, describe);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// The value's __tostring text; not found when there is none, it fails, or no memory is left.
Description toStringText(lua_State* L, int index)
{
    Description out;
    lua_pushlightuserdata(L, const_cast<char*>(&s_describerKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        return out;
    }
    lua_pushvalue(L, index);
    t_description = &out;
    if (lua_pcall(L, 1, 0, 0) != 0)
        lua_pop(L, 1);
    t_description = nullptr;
    return out;
}

} // namespace

void installLuaErrorText(lua_State* L) { lua_cpcall(L, registerDescriber, nullptr); }

std::string luaErrorText(lua_State* L, int index)
{
    if (!L)
        return "(no Lua state)";
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        Description described = toStringText(L, index);
        if (described.found)
            return std::move(described.text);
    }
    return plainText(L, index);
}

} // namespace VadiZov
