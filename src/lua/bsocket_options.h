// The socket options a script may set: only those that cannot take a socket past the addresses
// the guard allows. Every option the socket library's setoption knows is in the table of
// bsocket_options.cpp with its reason; a name not in it, or a value its rule does not pass, gives
// nil and "<option> restricted" before any system call.
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

enum class SocketKind { Tcp, Udp };

// Puts the option rules of the kind in front of the setoption of the methods table at the index.
void guardSocketOptions(lua_State* L, int methods, SocketKind kind);

} // namespace VadiZov
