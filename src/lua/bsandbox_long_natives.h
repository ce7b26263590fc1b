// The runtime's library functions that may run long in native code in one call (joining,
// repeating, formatting, unpacking), where the time budget's hook does not fire: each looks at
// the stop flag as it is entered, so a loop of them ends within one call of its time. Their work
// grows with the memory they read or make, which the state's cap bounds; sorting and inserting,
// whose loops do not, look at the flag inside them (lua/bsandbox_table.h).
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

void checkLongNativesAtEntry(lua_State* L);

} // namespace VadiZov
