#include "lua/bsocket_options.h"

#include <cstring>
#include <initializer_list>

#include "lua/bsocket_guard.h"

namespace VadiZov {

namespace {

constexpr int kValue = 3;  // setoption(socket, name, value)

// Whether the value (argument 3) may be handed to the library. A rule that reads a table's fields
// replaces the value with a plain copy of what it read: a script's __index could answer the
// library's second read otherwise than the rule's first.
using ValueRule = bool (*)(lua_State* L);

bool anyValue(lua_State*) { return true; }

// A switch that would widen what the socket reaches: only turning it off passes.
bool switchedOff(lua_State* L) { return !lua_toboolean(L, kValue); }

// Multicast time to live or hops: 0 (this host) or 1 (the local link).
bool onTheLink(lua_State* L)
{
    if (!lua_isnumber(L, kValue))
        return false;
    const lua_Number hops = lua_tonumber(L, kValue);
    if (hops != 0 && hops != 1)
        return false;
    lua_pushnumber(L, hops);
    lua_replace(L, kValue);
    return true;
}

// Replaces a table value with a plain table of the two fields the library reads, each read once
// in the library's order; false for any other value.
bool takePlainCopy(lua_State* L, const char* first, const char* second)
{
    if (!lua_istable(L, kValue))
        return false;
    lua_createtable(L, 0, 2);
    for (const char* field : {first, second}) {
        lua_getfield(L, kValue, field);
        lua_setfield(L, -2, field);
    }
    lua_replace(L, kValue);
    return true;
}

// A lingering close blocks in the kernel until the peer takes the data or the linger time ends,
// and a dropped socket is closed by its finalizer, where no time budget runs: a socket may linger
// only with a time of 0 (the close then resets the connection at once).
bool closesAtOnce(lua_State* L)
{
    if (!takePlainCopy(L, "on", "timeout"))
        return false;
    lua_getfield(L, kValue, "on");
    lua_getfield(L, kValue, "timeout");
    const bool lingers = lua_toboolean(L, -2) && lua_tonumber(L, -1) != 0;
    lua_pop(L, 2);
    return !lingers;
}

// Replaces the address text in field (or the value itself, with a null field) with the dotted
// address the guard read; false when the guard refuses it. "*" (any interface) passes as it is
// where starPasses.
bool admitAddress(lua_State* L, const char* field, bool starPasses)
{
    if (field)
        lua_getfield(L, kValue, field);
    else
        lua_pushvalue(L, kValue);
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    const bool star = starPasses && text && std::strcmp(text, "*") == 0;
    const GuardedHost guarded = guardHost(text);
    lua_pop(L, 1);
    if (star)
        return true;
    if (guarded.verdict != 0)
        return false;
    lua_pushstring(L, guarded.address);
    if (field)
        lua_setfield(L, kValue, field);
    else
        lua_replace(L, kValue);
    return true;
}

// A multicast membership: its group is held to the guard's ranges like a send's address. No
// multicast group lies in them (and no IPv6 text passes), so every membership is refused.
bool groupAllowed(lua_State* L)
{
    return takePlainCopy(L, "multiaddr", "interface") && admitAddress(L, "multiaddr", false);
}

// The interface of the socket's multicast sends, named by its address.
bool interfaceAllowed(lua_State* L) { return admitAddress(L, nullptr, true); }

struct OptionRule {
    const char* name;
    ValueRule tcp;  // null: refused on TCP sockets (the library has no such TCP option)
    ValueRule udp;  // null: refused on UDP sockets
};

// Every option of the library's setoption. Why each passes or is held:
constexpr OptionRule kOptionRules[] = {
    // TCP: rebinding a port still in TIME_WAIT; the kernel never lets two listeners share one.
    // UDP: two sockets that both set it share a port, and the more specific bind takes the
    // datagrams another program's socket was bound for.
    {"reuseaddr", anyValue, switchedOff},
    // Shares a port with another socket of the same user (the host's own among them).
    {"reuseport", switchedOff, switchedOff},
    // Only narrows what an IPv6 socket takes; the guard admits no IPv6 address anyway.
    {"ipv6-v6only", anyValue, anyValue},
    // Kernel buffers of this socket; the kernel caps them.
    {"recv-buffer-size", anyValue, anyValue},
    {"send-buffer-size", anyValue, anyValue},
    // Probes, timing and queues of a connection whose peer the guard admitted.
    {"keepalive", anyValue, nullptr},
    {"tcp-nodelay", anyValue, nullptr},
    {"tcp-keepidle", anyValue, nullptr},
    {"tcp-keepcnt", anyValue, nullptr},
    {"tcp-keepintvl", anyValue, nullptr},
    {"tcp-defer-accept", anyValue, nullptr},
    {"tcp-fastopen", anyValue, nullptr},
    {"tcp-fastopen-connect", anyValue, nullptr},
    {"linger", closesAtOnce, nullptr},
    // Sends only to hosts on a directly attached network: narrows, the address is still guarded.
    {"dontroute", nullptr, anyValue},
    // Lets a send reach every host of a network through its broadcast address, which can lie
    // inside the allowed ranges (192.168.1.255).
    {"broadcast", nullptr, switchedOff},
    // Multicast: sends to a group are refused by the address guard; these keep what is left on
    // this host or link, and a membership (which makes the kernel announce the group on the
    // network) needs a group in the allowed ranges.
    {"ip-multicast-if", nullptr, interfaceAllowed},
    {"ip-multicast-ttl", nullptr, onTheLink},
    {"ip-multicast-loop", nullptr, anyValue},
    {"ip-add-membership", nullptr, groupAllowed},
    {"ip-drop-membership", nullptr, groupAllowed},
    {"ipv6-multicast-hops", nullptr, onTheLink},
    {"ipv6-multicast-loop", nullptr, anyValue},
    {"ipv6-add-membership", nullptr, groupAllowed},
    {"ipv6-drop-membership", nullptr, groupAllowed},
    // Hops of sends to a unicast address, which the guard admitted.
    {"ipv6-unicast-hops", nullptr, anyValue},
};

ValueRule ruleFor(const char* name, SocketKind kind)
{
    for (const OptionRule& rule : kOptionRules)
        if (std::strcmp(rule.name, name) == 0)
            return kind == SocketKind::Tcp ? rule.tcp : rule.udp;
    return nullptr;
}

// Upvalues: the library's setoption and the kind. The library reads the name as a C string, so
// the rule is looked up by the same text.
int guardedSetoption(lua_State* L)
{
    const char* option = luaL_checkstring(L, 2);
    const auto kind = SocketKind(lua_tointeger(L, lua_upvalueindex(2)));
    lua_settop(L, kValue);
    const ValueRule rule = ruleFor(option, kind);
    if (!rule || !rule(L)) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s restricted", option);
        return 2;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, kValue, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

void guardSocketOptions(lua_State* L, int methods, SocketKind kind)
{
    lua_getfield(L, methods, "setoption");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushinteger(L, lua_Integer(kind));
    lua_pushcclosure(L, guardedSetoption, 2);
    lua_setfield(L, methods, "setoption");
}

} // namespace VadiZov
