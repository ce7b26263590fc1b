#include "lua/bsandbox_long_natives.h"

#include "lua/blua_guard.h"

namespace VadiZov {

namespace {

struct LongNative {
    const char* library;  // null: a global
    const char* name;
};

// All of them plain C functions of the runtime (no upvalues, no environment of their own), so
// the check calls them directly on its own frame, with the same arguments.
constexpr LongNative kLongNatives[] = {
    {"table", "concat"}, {"table", "maxn"}, {"string", "rep"}, {"string", "format"}, {nullptr, "unpack"},
};

int checkedAtEntry(lua_State* L)
{
    if (LuaStateGuard* guard = LuaStateGuard::of(L))
        guard->checkTime(L);
    return wrappedRuntimeFunction(L)(L);
}

} // namespace

void wrapRuntimeFunction(lua_State* L, int table, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, table, name);
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!function)
        return;
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, table, name);
}

lua_CFunction wrappedRuntimeFunction(lua_State* L)
{
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
}

void checkLongNativesAtEntry(lua_State* L)
{
    for (const LongNative& native : kLongNatives) {
        if (native.library)
            lua_getglobal(L, native.library);
        else
            lua_pushvalue(L, LUA_GLOBALSINDEX);
        if (lua_istable(L, -1))
            wrapRuntimeFunction(L, lua_gettop(L), native.name, checkedAtEntry);
        lua_pop(L, 1);
    }
}

} // namespace VadiZov
