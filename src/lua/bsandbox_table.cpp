#include "lua/bsandbox_table.h"

#include <cstdint>

#include "lua/blua_guard.h"

namespace VadiZov {

namespace {

// An integer argument as the runtime reads it: truncated toward zero, and a number outside the
// 32-bit range, or not a number, as the lowest integer, which is what the processor's conversion
// gives the runtime.
int32_t runtimeInteger(lua_Number n)
{
    if (n >= -2147483648.0 && n < 2147483648.0)
        return int32_t(n);
    return INT32_MIN;
}

int tableInsert(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int32_t at = int32_t(lua_objlen(L, 1)) + 1;
    const int arguments = lua_gettop(L);
    if (arguments != 2) {
        if (arguments != 3)
            return luaL_error(L, "wrong number of arguments to 'insert'");
        const int32_t position = runtimeInteger(luaL_checknumber(L, 2));
        LuaTimeCheck check(L);
        // Every slot from the end down to the position moves up by one (nothing stops above it).
        for (int32_t i = at; i > position; --i) {
            lua_rawgeti(L, 1, i - 1);
            lua_rawseti(L, 1, i);
            check.step();
        }
        at = position;
    }
    lua_pushvalue(L, arguments);
    lua_rawseti(L, 1, at);
    return 0;
}

// The runtime's quicksort, comparison for comparison (what a comparator sees and the order of
// equal elements stay as they were): the first, middle and last elements are ordered, the middle
// one becomes the pivot, the range is split around it, the smaller part sorted by recursion and
// the larger by the loop.
class Sorter {
public:
    explicit Sorter(lua_State* L) : L_(L), check_(L), byFunction_(!lua_isnil(L, 2)) {}

    void sort(int low, int high)
    {
        while (low < high) {
            lua_rawgeti(L_, 1, low);
            lua_rawgeti(L_, 1, high);
            orderPair(low, high);
            if (high - low == 1)
                return;
            const int middle = low + (high - low) / 2;
            lua_rawgeti(L_, 1, middle);
            lua_rawgeti(L_, 1, low);
            if (before(-2, -1)) {
                store(middle, low);
            } else {
                lua_pop(L_, 1);
                lua_rawgeti(L_, 1, high);
                orderPair(middle, high);
            }
            if (high - low == 2)
                return;
            const int split = partition(low, high, middle);
            if (split - low < high - split) {
                sort(low, split - 1);
                low = split + 1;
            } else {
                sort(split + 1, high);
                high = split - 1;
            }
        }
    }

private:
    // With a[first] and a[second] pushed in that order: swaps them when the second sorts before
    // the first.
    void orderPair(int first, int second)
    {
        if (before(-1, -2))
            store(first, second);
        else
            lua_pop(L_, 2);
    }

    // Moves the pivot next to the end and splits low+1..high-2 around it; the pivot's place.
    int partition(int low, int high, int middle)
    {
        lua_rawgeti(L_, 1, middle);
        lua_pushvalue(L_, -1);
        lua_rawgeti(L_, 1, high - 1);
        store(middle, high - 1);
        int i = low;
        int j = high - 1;
        for (;;) {
            // With the pivot on the stack: up from the left to an element not below it...
            while (lua_rawgeti(L_, 1, ++i), before(-1, -2)) {
                if (i >= high)
                    luaL_error(L_, "invalid order function for sorting");
                lua_pop(L_, 1);
            }
            // ...and down from the right to one not above it.
            while (lua_rawgeti(L_, 1, --j), before(-3, -1)) {
                if (j <= low)
                    luaL_error(L_, "invalid order function for sorting");
                lua_pop(L_, 1);
            }
            if (j < i) {
                lua_pop(L_, 3);
                break;
            }
            store(i, j);
        }
        lua_rawgeti(L_, 1, high - 1);
        lua_rawgeti(L_, 1, i);
        store(high - 1, i);
        return i;
    }

    // Whether the value at stack index a sorts before the one at b (both negative).
    bool before(int a, int b)
    {
        check_.step();
        if (!byFunction_)
            return lua_lessthan(L_, a, b) != 0;
        lua_pushvalue(L_, 2);
        lua_pushvalue(L_, a - 1);
        lua_pushvalue(L_, b - 2);
        lua_call(L_, 2, 1);
        const bool result = lua_toboolean(L_, -1) != 0;
        lua_pop(L_, 1);
        return result;
    }

    // The top value goes to a[i], the one below it to a[j].
    void store(int i, int j)
    {
        lua_rawseti(L_, 1, i);
        lua_rawseti(L_, 1, j);
    }

    lua_State* L_;
    LuaTimeCheck check_;
    bool byFunction_;
};

int tableSort(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const int count = int(int32_t(lua_objlen(L, 1)));
    lua_settop(L, 2);
    if (!lua_isnil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    // A comparator may sort again: each level holds native frames.
    const LuaNativeLevel level(L);
    Sorter(L).sort(1, count);
    return 0;
}

} // namespace

void openSandboxTable(lua_State* L)
{
    const luaL_Reg functions[] = {{"insert", tableInsert}, {"sort", tableSort}, {nullptr, nullptr}};
    lua_getglobal(L, "table");
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
}

} // namespace VadiZov
