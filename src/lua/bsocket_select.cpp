#include "lua/bsocket_select.h"

#include <sys/select.h>

#include <cmath>
#include <initializer_list>

#include "lua/blua_guard.h"
#include "lua/bsocket_limit.h"

namespace VadiZov {

namespace {

constexpr const char* kRefused = "select restricted";

// A stand-in is a plain table: its descriptor, the value it stands for, whether that value's
// buffer already held data (its dirty method, asked once too), and the socket the descriptor is.
constexpr int kDescriptor = 1;
constexpr int kValue = 2;
constexpr int kDirty = 3;
constexpr int kOwner = 4;

int standInDescriptor(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_rawgeti(L, 1, kDescriptor);
    return 1;
}

int standInDirty(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_rawgeti(L, 1, kDirty);
    return 1;
}

// The metatable every stand-in of one call shares.
void pushStandInClass(lua_State* L)
{
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, standInDescriptor);
    lua_setfield(L, -2, "getfd");
    lua_pushcfunction(L, standInDirty);
    lua_setfield(L, -2, "dirty");
    lua_setfield(L, -2, "__index");
}

// Calls the value's method as the library would (value on top; a missing method gives nil) and
// leaves its one result on top.
void askValue(lua_State* L, const char* method)
{
    lua_getfield(L, -1, method);
    if (lua_isnil(L, -1))
        return;
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
}

// Pushes a table from the descriptor of each of the state's open sockets to the socket, as the
// library's own getfd gives it (scripts reach neither a socket's class nor its methods table).
void pushOwners(lua_State* L)
{
    lua_newtable(L);
    const int owners = lua_gettop(L);
    pushOpenSockets(L);
    const int sockets = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, sockets)) {
        lua_pop(L, 1);
        const int socket = lua_gettop(L);
        if (lua_type(L, socket) == LUA_TUSERDATA && lua_getmetatable(L, socket)) {
            lua_pushliteral(L, "__index");
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushliteral(L, "getfd");
                lua_rawget(L, -2);
                if (lua_iscfunction(L, -1)) {
                    lua_pushvalue(L, socket);
                    lua_call(L, 1, 1);
                    const lua_Number descriptor = lua_tonumber(L, -1);
                    if (descriptor >= 0 && descriptor < FD_SETSIZE) {
                        lua_pushvalue(L, socket);
                        lua_rawseti(L, owners, int(descriptor));
                    }
                }
            }
        }
        lua_settop(L, socket);
    }
    lua_pop(L, 1);
}

// Appends to the table at standIns a stand-in for each value of the set at index `set` that has
// a descriptor (the library skips a value whose getfd gives no number, a negative one or NaN).
// The values' getfd, and dirty for the read set, run here, once each.
void collectStandIns(lua_State* L, int set, int standIns, int standInClass, bool askDirty)
{
    if (lua_isnil(L, set))
        return;
    LuaStateGuard* guard = LuaStateGuard::of(L);
    int count = 0;
    for (int i = 1;; ++i) {
        // A table whose __index is a native function can go on for ever without an instruction.
        if (guard)
            guard->checkTime(L);
        lua_pushinteger(L, i);
        lua_gettable(L, set);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        const int value = lua_gettop(L);
        askValue(L, "getfd");
        const bool hasDescriptor = lua_isnumber(L, -1) && lua_tonumber(L, -1) >= 0;
        const lua_Number descriptor = hasDescriptor ? lua_tonumber(L, -1) : -1;
        lua_settop(L, value);
        if (hasDescriptor) {
            bool dirty = false;
            if (askDirty) {
                askValue(L, "dirty");
                dirty = lua_toboolean(L, -1);
                lua_settop(L, value);
            }
            lua_createtable(L, 4, 0);
            lua_pushnumber(L, descriptor);
            lua_rawseti(L, -2, kDescriptor);
            lua_pushvalue(L, value);
            lua_rawseti(L, -2, kValue);
            lua_pushboolean(L, dirty);
            lua_rawseti(L, -2, kDirty);
            lua_pushvalue(L, standInClass);
            lua_setmetatable(L, -2);
            lua_rawseti(L, standIns, ++count);
        }
        lua_settop(L, value - 1);
    }
}

// Every stand-in's descriptor is a whole number below the set's size that names one of the
// state's open sockets, which the stand-in then holds: a socket that only a number named stays
// uncollected, and so open, until the library has waited on it.
bool ownsEvery(lua_State* L, int standIns, int owners)
{
    for (int i = 1;; ++i) {
        lua_rawgeti(L, standIns, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        lua_rawgeti(L, -1, kDescriptor);
        const lua_Number descriptor = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (descriptor != std::floor(descriptor) || descriptor >= FD_SETSIZE) {
            lua_pop(L, 1);
            return false;
        }
        lua_rawgeti(L, owners, int(descriptor));
        if (lua_isnil(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_rawseti(L, -2, kOwner);
        lua_pop(L, 1);
    }
}

// The library's answer names stand-ins (as values and as keys): the same table with the values
// they stand for.
void replaceStandIns(lua_State* L, int answer)
{
    if (!lua_istable(L, answer))
        return;
    lua_newtable(L);
    const int named = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, answer)) {
        const int value = lua_gettop(L);
        for (int item : {value - 1, value}) {
            if (lua_istable(L, item))
                lua_rawgeti(L, item, kValue);
            else
                lua_pushvalue(L, item);
        }
        lua_rawset(L, named);
        lua_pop(L, 1);
    }
    lua_replace(L, answer);
}

// Holds the collector for a scope; it runs again as the script had it.
class CollectorPause {
public:
    explicit CollectorPause(lua_State* L) : L_(L), wasRunning_(lua_gc(L, LUA_GCISRUNNING, 0) != 0)
    {
        lua_gc(L_, LUA_GCSTOP, 0);
    }
    // Errors unwind through here as C++ exceptions do, so this runs on every way out.
    ~CollectorPause()
    {
        if (wasRunning_)
            lua_gc(L_, LUA_GCRESTART, 0);
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    lua_State* L_;
    bool wasRunning_;
};

// Upvalue 1: the library's select.
int guardedSelect(lua_State* L)
{
    lua_settop(L, 3);
    for (int set = 1; set <= 2; ++set)
        if (!lua_isnil(L, set))
            luaL_checktype(L, set, LUA_TTABLE);
    pushStandInClass(L);
    const int standInClass = lua_gettop(L);
    lua_newtable(L);
    const int readIns = lua_gettop(L);
    lua_newtable(L);
    const int writeIns = lua_gettop(L);
    collectStandIns(L, 1, readIns, standInClass, true);
    collectStandIns(L, 2, writeIns, standInClass, false);
    // From here to the library's wait no script function runs: only what was checked is waited on.
    // Nor does the collector: a dropped socket's finalizer would close a number that was checked,
    // and a file the host opens next could take it.
    const CollectorPause collectorPaused(L);
    pushOwners(L);
    const int owners = lua_gettop(L);
    if (!ownsEvery(L, readIns, owners) || !ownsEvery(L, writeIns, owners)) {
        lua_newtable(L);
        lua_newtable(L);
        lua_pushstring(L, kRefused);
        return 3;
    }
    const int base = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, readIns);
    lua_pushvalue(L, writeIns);
    lua_pushvalue(L, 3);
    lua_call(L, 3, LUA_MULTRET);
    const int results = lua_gettop(L) - base;
    for (int i = 1; i <= 2 && i <= results; ++i)
        replaceStandIns(L, base + i);
    return results;
}

} // namespace

void guardSelect(lua_State* L, int module)
{
    lua_getfield(L, module, "select");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, guardedSelect, 1);
    lua_setfield(L, module, "select");
}

} // namespace VadiZov
