// The runtime's library functions that may run long in native code in one call (joining,
// repeating, formatting, unpacking), where the time budget's hook does not fire: each looks at
// the stop flag as it is entered, so a loop of them ends within one call of its time. Their work
// grows with the memory they read or make, which the state's cap bounds; sorting and inserting,
// whose loops do not, look at the flag inside them (lua/bsandbox_table.h).
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

void checkLongNativesAtEntry(lua_State* L);

// Replaces table[name], a plain C function of the runtime (no upvalues, no environment of its
// own), with a closure of `wrapper` that holds it; the wrapper calls it on its own frame, with
// the same arguments, through wrappedRuntimeFunction.
void wrapRuntimeFunction(lua_State* L, int table, const char* name, lua_CFunction wrapper);
lua_CFunction wrappedRuntimeFunction(lua_State* L);

} // namespace VadiZov
