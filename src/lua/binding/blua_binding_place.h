// The place in a script from which it called into the library, for the log's refusals
// (base/bscript_call.h): every member the binding registers runs inside a NativeCallScope.
#pragma once

#include <cstddef>

#include <luajit-2.1/lua.hpp>

#include "base/bscript_call.h"

namespace VadiZov::LuaBinding {

// "<chunk>:<line>" of the innermost Lua function calling the running native of `state` (a
// lua_State): the chunk's name without its "@" or "=" mark. 0 when no Lua function is on the
// stack or its chunk has no name to show: one loaded from a string is named by its code, and a
// name with control characters or of more than 160 characters is not shown.
size_t writeScriptPlace(void* state, char* out, size_t size);

class NativeCallScope : public ScriptCallScope {
public:
    explicit NativeCallScope(lua_State* L) noexcept : ScriptCallScope(L, &writeScriptPlace) {}
};

} // namespace VadiZov::LuaBinding
