#include "lua/bsandbox_collector.h"

#include <cstring>
#include <limits>

#include "lua/blua_guard.h"
#include "lua/bsandbox_long_natives.h"

namespace VadiZov {

namespace {

// Holds argument 2 within least..most; a missing one counts as 0, as the runtime reads it. An
// argument that is no number is left for the runtime to refuse.
void holdArgument(lua_State* L, double least, double most)
{
    if (!lua_isnoneornil(L, 2) && !lua_isnumber(L, 2))
        return;
    const lua_Number value = lua_isnoneornil(L, 2) ? 0.0 : lua_tonumber(L, 2);
    if (value >= least && value <= most)
        return;
    lua_settop(L, 2);
    lua_pushnumber(L, value > most ? most : least);  // below, or not a number at all: the least
    lua_replace(L, 2);
}

bool isOption(lua_State* L, const char* name)
{
    return lua_type(L, 1) == LUA_TSTRING && std::strcmp(lua_tostring(L, 1), name) == 0;
}

// Wraps the runtime's collectgarbage.
int collectGarbage(lua_State* L)
{
    if (LuaStateGuard* guard = LuaStateGuard::of(L))
        guard->checkTime(L);
    if (isOption(L, "setpause"))
        holdArgument(L, kLeastCollectorPause, std::numeric_limits<double>::infinity());
    else if (isOption(L, "setstepmul"))
        holdArgument(L, kLeastCollectorStepMultiplier, kMostCollectorStepMultiplier);
    return wrappedRuntimeFunction(L)(L);
}

} // namespace

void openSandboxCollector(lua_State* L)
{
    wrapRuntimeFunction(L, LUA_GLOBALSINDEX, "collectgarbage", collectGarbage);
}

} // namespace VadiZov
