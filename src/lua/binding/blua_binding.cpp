/*
 * Runs hand-written functions inside a script-call scope, opens the global table as a one-slot
 * scope, and pops scope slots after checking the stack height.
 */
#include "lua/binding/blua_binding.h"

namespace VadiZov::LuaBinding {

int handWrittenGlue(lua_State* L)
{
    const NativeCallScope scriptCall(L);
    return upvalue<lua_CFunction>(L)(L);
}

Namespace getGlobalNamespace(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // The absolute index stays valid as later pushes grow the stack; the one slot is what pop
    // removes.
    return Namespace(L, lua_gettop(L), 1);
}

void popScope(lua_State* L, int slots)
{
    if (slots < 0 || slots > lua_gettop(L))
        luaL_error(L, "invalid stack");
    lua_pop(L, slots);
}

void Namespace::pop()
{
    popScope(L_, slots_);
    slots_ = 0;
}

} // namespace VadiZov::LuaBinding
