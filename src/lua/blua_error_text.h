// The text of a Lua error value for the log. Scripts may raise any value (error({}), error(nil),
// error(setmetatable({}, {__tostring = ...}))): the log gets what tostring makes of it, never a
// null text. The text is made after the protected call failed, where an allocation that fails
// would end the process: only the value's __tostring needs the state's memory, and it runs in a
// protected call of its own; everything else is written natively.
#pragma once

#include <string>

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

// Makes, in a protected call, the native function luaErrorText calls a __tostring through.
// Without it a __tostring is not called.
void installLuaErrorText(lua_State* L);

// Strings as they are, numbers as tostring writes them; tables and userdata through their
// __tostring (run protected, so a failing one cannot raise a second error and a full state fails
// only that call) or, without a usable one, as tostring writes them ("table: 0x..."); "nil",
// "true", "thread: 0x..." and the rest likewise. Needs three free stack slots, which every
// caller of the API has; the stack is left as it was.
std::string luaErrorText(lua_State* L, int index);

} // namespace VadiZov
