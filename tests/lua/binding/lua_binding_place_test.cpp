// The place a refusal names: every member the binding registers marks the script's call while
// it runs, and a warning or error logged meanwhile ends with the chunk and line of that call.
#include <cstring>
#include <string>
#include <vector>

#include "base/blog.h"
#include "base/bscript_call.h"
#include "lua/binding/blua_binding.h"
#include "lua/blua.h"
#include "tests/support/lua_test_support.h"

namespace VadiZov::testing {
namespace {

// A member that refuses what it is given, the way the library's members do.
struct Checker {
    int level = 0;
    void take(int value)
    {
        if (value < 0)
            logFormat(LOG_ERROR, "*** take: %d is negative, refused", value);
        else
            logFormat(LOG_INFO, "took %d", value);
    }
    int getLevel() const { return level; }
    void setLevel(int value)
    {
        if (value < 0)
            logMessage(LOG_WARN, "*** level: negative, ignored", true);
        else
            level = value;
    }
    // Runs more of the script while it runs, then refuses: the refusal names this call's line.
    void nested(const char* code);
};

lua_State* s_state = nullptr;

void Checker::nested(const char* code)
{
    luaL_loadbuffer(s_state, code, std::strlen(code), "inner.lua");
    lua_pcall(s_state, 0, 0, 0);
    logMessage(LOG_ERROR, "*** nested: refused after the inner chunk", true);
}

int handWritten(lua_State*)
{
    logMessage(LOG_ERROR, "*** handWritten: refused", true);
    return 0;
}

void ownError(const char* text)
{
    const ScriptCallScope own(nullptr, nullptr);
    logMessage(LOG_ERROR, text, true);
}

int registerChecker(lua_State* L)
{
    LuaBinding::getGlobalNamespace(L)
        .beginClass<Checker>("Checker")
        .addFunction("take", &Checker::take)
        .addFunction("nested", &Checker::nested)
        .addProperty("level", &Checker::getLevel, &Checker::setLevel)
        .endClass()
        .addCFunction("handWritten", handWritten)
        .addFunction("ownError", &ownError)
        .pop();
    return 0;
}

class LuaBindingPlace : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        lua = std::make_unique<Lua>("T");
        lua->initialize(nullptr, nullptr);
        lua_State* L = lua->state();
        s_state = L;
        ASSERT_EQ(lua_cpcall(L, registerChecker, nullptr), 0);
        LuaBinding::pushObjectPointer(L, &checker, LuaBinding::classKeyOf<Checker>());
        lua_setglobal(L, "checker");
    }

    // Runs the chunk under its name; the log lines it caused.
    std::vector<std::string> logOf(const std::string& code, const std::string& name)
    {
        sink.lines.clear();
        resetLogStateForTests();
        lua_State* L = lua->state();
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_loadbuffer(L, code.data(), code.size(), name.c_str()), 0) << name;
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        lua_settop(L, top);
        return sink.texts();
    }

    Checker checker;
    std::unique_ptr<Lua> lua;
};

TEST_F(LuaBindingPlace, RefusalsNameTheChunkAndLineOfTheCall)
{
    const std::string script = "local a = 1\n"
                               "checker:take(-1)\n"
                               "checker:take(2)\n"
                               "checker.level = -4\n"
                               "handWritten()\n"
                               "ownError('the script said this')\n";
    EXPECT_EQ(logOf(script, "vehicles/cart/init.lua"),
              (std::vector<std::string>{"*** take: -1 is negative, refused (at vehicles/cart/init.lua:2)", "took 2",
                                        "*** level: negative, ignored (at vehicles/cart/init.lua:4)",
                                        "*** handWritten: refused (at vehicles/cart/init.lua:5)",
                                        "the script said this"}));
    // Inside a function of the chunk, the line of the call, not of the definition.
    EXPECT_EQ(logOf("local function build()\n  local x = 0\n  checker:take(-2)\nend\nbuild()\n", "engine"),
              std::vector<std::string>{"*** take: -2 is negative, refused (at engine:3)"});
}

TEST_F(LuaBindingPlace, OnlyChunksWithANameShowOne)
{
    const struct {
        std::string name;
        std::string place;  // empty: no place shown
    } cases[] = {
        {"@lua/system/main.lua", " (at lua/system/main.lua:1)"},
        {"=queued command", " (at queued command:1)"},
        {"checker:take(-1)", ""},              // named by its code, as luaL_loadstring names a chunk
        {"=line one\ntouch x", ""},             // a name cannot start a line of its own
        {"=bell\a", ""},
        {"=" + std::string(161, 'n'), ""},
        {"=" + std::string(160, 'n'), " (at " + std::string(160, 'n') + ":1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        EXPECT_EQ(logOf("checker:take(-1)", c.name),
                  std::vector<std::string>{"*** take: -1 is negative, refused" + c.place});
    }
}

// A refusal made after the member ran more of the script names the member's own call; once
// the call is over, and when a member raised an error, nothing is left marked.
TEST_F(LuaBindingPlace, TheMarkEndsWithTheCall)
{
    EXPECT_EQ(logOf("\nlocal x = 1\nchecker:nested('checker:take(-3)')\n", "outer.lua"),
              (std::vector<std::string>{"*** take: -3 is negative, refused (at inner.lua:1)",
                                        "*** nested: refused after the inner chunk (at outer.lua:3)"}));
    EXPECT_EQ(logOf("assert(not pcall(checker.take, checker, 'not a number'))\n"
                    "assert(not pcall(checker.take, nil, 1))\n",
                    "raises.lua"),
              std::vector<std::string>{});
    char place[64];
    EXPECT_EQ(currentScriptPlace(place, sizeof place), 0u);
    sink.lines.clear();
    logMessage(LOG_ERROR, "outside any call", true);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"outside any call"});
}

} // namespace
} // namespace VadiZov::testing
