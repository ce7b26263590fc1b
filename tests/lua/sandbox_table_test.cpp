// table.insert and table.sort of the sandbox against the runtime's own: the same results for the
// same calls, errors and comparators included, and a sort too long for its call stopped inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "base/bsettings.h"
#include "lua/blua.h"
#include "tests/support/lua_test_support.h"
#include "tests/support/scoped_lua_limits.h"
#include "tests/support/scoped_settings.h"

namespace VadiZov::testing {
namespace {

using SandboxTable = LuaTest;

// Sorts of records with few distinct keys (where the order of equal ones shows the algorithm),
// with comparators that are consistent, inconsistent (random, or <=) and absent, then inserts at
// every kind of position and every refused call. Each line: the outcome, the comparator's calls
// and the elements in order.
constexpr const char* kCalls = R"(
local out = {}
local seed = 12345
local function random(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n end
for round = 1, 300 do
  local n, t, calls = random(60), {}, 0
  for i = 1, n do t[i] = {k = random(7), id = i} end
  local mode, ok, err = round % 4
  if mode == 0 then
    ok, err = pcall(table.sort, t, function(a, b) calls = calls + 1 return a.k < b.k end)
  elseif mode == 1 then
    ok, err = pcall(table.sort, t, function(a, b) calls = calls + 1 return random(2) == 0 end)
  elseif mode == 2 then
    local v = {} for i = 1, n do v[i] = t[i].k * 100 + random(3) end
    ok, err = pcall(table.sort, v)
    for i = 1, n do t[i] = {k = v[i], id = 0} end
  else
    ok, err = pcall(table.sort, t, function(a, b) calls = calls + 1 return a.k <= b.k end)
  end
  local line = {tostring(ok), tostring(err), calls}
  for i = 1, #t do line[#line + 1] = t[i].k .. ':' .. t[i].id end
  out[#out + 1] = table.concat(line, ',')
end
local t = {} for i = 1, 10 do table.insert(t, i) end
table.insert(t, 3, 'x') table.insert(t, 0, 'z') table.insert(t, -2, 'y')
table.insert(t, 20, 'w') table.insert(t, '4', 'v')
local keys = {} for k, v in pairs(t) do keys[#keys + 1] = tostring(k) .. '=' .. tostring(v) end table.sort(keys)
out[#out + 1] = table.concat(keys, ' ')
for _, call in ipairs({function() table.insert(t) end, function() table.insert(t, 1, 2, 3) end,
                       function() table.insert(nil, 1) end, function() table.insert(t, 'a', 1) end,
                       function() table.sort(t, 5) end, function() table.sort({1, 'a', 2}) end}) do
  out[#out + 1] = tostring(select(2, pcall(call)))
end
return table.concat(out, '\n')
)";

TEST_F(SandboxTable, InsertAndSortDoWhatTheRuntimesOwnDo)
{
    const ScopedSettings settings;
    Settings::socketEnabled = false;
    lua_State* runtime = luaL_newstate();
    ASSERT_NE(runtime, nullptr);
    luaL_openlibs(runtime);
    ASSERT_EQ(luaL_loadbuffer(runtime, kCalls, std::strlen(kCalls), "calls"), 0);
    ASSERT_EQ(lua_pcall(runtime, 0, 1, 0), 0) << lua_tostring(runtime, -1);
    const std::string expected = lua_tostring(runtime, -1);
    lua_close(runtime);

    Lua lua("S0");
    lua.initialize(nullptr, nullptr);
    std::string result;
    ASSERT_EQ(lua.executeChunk(kCalls, std::strlen(kCalls), "calls", &result), 0);
    const auto differ = std::mismatch(result.begin(), result.end(), expected.begin(), expected.end());
    EXPECT_TRUE(result == expected) << "from byte " << (differ.first - result.begin()) << ": "
                                    << result.substr(size_t(differ.first - result.begin()), 200);
    // The calls did reach every path: sorts that failed for their comparator, and every refusal.
    EXPECT_NE(result.find("invalid order function for sorting"), std::string::npos);
    EXPECT_NE(result.find("wrong number of arguments to 'insert'"), std::string::npos);
    EXPECT_NE(result.find("attempt to compare"), std::string::npos);
}

// One sort of millions of numbers takes seconds in native code; it is stopped inside, at the
// call's time, and the state goes on.
TEST_F(SandboxTable, ALongSortStopsWithinItsCall)
{
    const ScopedLuaLimits limits(60.0, 60.0, size_t(200) << 20);
    Lua lua("S0");
    lua.initialize(nullptr, nullptr);
    const std::string fill = "t = {} for i = 1, 8e6 do t[i] = (i * 7919) % 8e6 end";
    ASSERT_EQ(lua.executeChunk(fill.data(), fill.size(), "fill"), 0);
    luaLimits().callSeconds = 0.2;
    const std::string sort = "table.sort(t)";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lua.executeChunk(sort.data(), sort.size(), "sort"), 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.5);
    EXPECT_FALSE(sink.matching("S0|'sort' ran longer than 0.2 s and was stopped").empty());
    std::string result;
    EXPECT_EQ(lua.executeChunk("return #t", 9, "after", &result), 0);
    EXPECT_EQ(result, "8000000");
}

} // namespace
} // namespace VadiZov::testing
