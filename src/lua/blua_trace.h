// The call/line trace of Lua states into one file shared by all states, opened by one of them.
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

// Replaces the trace file with a new one at path (through the host's file system, as scripts
// write every file) and hooks the state: every call, return and line when full, calls only
// otherwise. `owner` is what opened it: the file is closed when its owner stops it. False when
// the file could not be opened (the old one is closed all the same).
bool startLuaStackTrace(lua_State* L, const void* owner, const char* path, bool full);

// Hands over what the trace file holds and closes it, when `owner` opened it (a state closing).
void stopLuaStackTraceOf(const void* owner);
// Closes the trace file whoever opened it (the engine going).
void stopLuaStackTrace();

// The hook: one line per event into the trace file, if one is open.
void luaStackTraceHook(lua_State* L, lua_Debug* event);

} // namespace VadiZov
