// socket.select takes any value with a getfd method and puts the number it gives into an fd_set:
// a number past the set's size ended the process, and 0, 1, 2 or the host's own descriptors
// would be waited on. The guarded select asks each value for its descriptor once, before the
// library runs; every descriptor must be one of the state's own open sockets, else the call gives
// two empty tables and "select restricted" and nothing is waited on. The library then sees plain
// stand-ins that give exactly the descriptors checked, and its answer names the values given.
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

// Replaces the select of the module at the index.
void guardSelect(lua_State* L, int module);

} // namespace VadiZov
