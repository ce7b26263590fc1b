// The Lua state wrapper: chunks and their error reports, files through the host file system,
// housekeeping, the stack dump, the environment and the trace file.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/blog.h"
#include "base/bglobals.h"
#include "lua/blua.h"
#include "lua/blua_table_ref.h"
#include "tests/support/scoped_lua_limits.h"
#include "base/bsettings.h"
#include "tests/support/lua_test_support.h"
#include "tests/support/stored_file_system.h"

namespace VadiZov::testing {
namespace {

// Fixture building named states and running chunks on them, with a filter that keeps only the
// error lines.
class LuaStateTest : public LuaTest {
protected:
    // A state of the given name with the API registered and no start script.
    std::unique_ptr<Lua> makeState(const char* name = "S0")
    {
        auto lua = std::make_unique<Lua>(name);
        lua->initialize(nullptr, nullptr);
        return lua;
    }

    // Returns executeChunk's status, 0 when the chunk ran and 1 when it failed in these tests;
    // result, when given, receives the chunk's return value.
    int run(Lua& lua, const std::string& code, const char* chunkName = "test", std::string* result = nullptr)
    {
        return lua.executeChunk(code.c_str(), code.size(), chunkName, result);
    }

    // Level 3 is the error level, the one logError writes at in the globals tests.
    std::vector<LogLine> errorLines() const
    {
        std::vector<LogLine> result;
        for (const LogLine& line : sink.lines)
            if (line.level == 3)
                result.push_back(line);
        return result;
    }
};

TEST_F(LuaStateTest, FailingChunkLogsThreeFatalLinesWithStateNameAndChunk)
{
    struct Case {
        const char* stateName;
        const char* code;
        const char* chunkName;
        const char* firstLinePrefix;
        const char* firstLineFragment;
        const char* failingLine;
    };
    // The first line carries the state name, the chunk name and the line number; the second
    // carries only the failing source line, including its indent when the error is raised inside a
    // function of the chunk and also for syntax errors.
    const Case cases[] = {
        {"S0", "x = = 1", "engine", "S0|*** FATAL LUA ERROR: [string \"engine\"]:1:", "unexpected symbol", "x = = 1"},
        {"V7", "local a = 1\nerror('boom')", "string", "V7|*** FATAL LUA ERROR: [string \"string\"]:2: boom",
         "stack traceback:", "error('boom')"},
        {"V0", "return nosuch.field", "object", "V0|*** FATAL LUA ERROR: [string \"object\"]:1:",
         "attempt to index global 'nosuch'", "return nosuch.field"},
        // The failing line alone, also inside a function of the chunk and for a syntax error.
        {"V1", "local t = {}\nlocal function f()\n  return t.x.y\nend\nf()", "string",
         "V1|*** FATAL LUA ERROR: [string \"string\"]:3:", "attempt to index field 'x'", "  return t.x.y"},
        {"V2", "local a = 1\nb = = 2\nlocal c = 3", "string", "V2|*** FATAL LUA ERROR: [string \"string\"]:2:",
         "unexpected symbol", "b = = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sink.lines.clear();
        resetLogStateForTests();
        auto lua = makeState(c.stateName);
        EXPECT_EQ(run(*lua, c.code, c.chunkName), 1);
        const auto lines = errorLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].text.rfind(c.firstLinePrefix, 0), 0u) << lines[0].text;
        EXPECT_NE(lines[0].text.find(c.firstLineFragment), std::string::npos) << lines[0].text;
        EXPECT_EQ(lines[1].text, std::string(c.stateName) + "|*** while executing this line: " + c.failingLine);
        EXPECT_EQ(lines[2].text, std::string(c.stateName) + "|*** in chunk: " + c.chunkName);
        // Each of the three lines ends with a newline.
        for (const LogLine& line : lines)
            EXPECT_TRUE(line.newline);
    }
}

TEST_F(LuaStateTest, ChunkResultIsStoredForStringsAndNumbersOnly)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    // Only strings and numbers overwrite the result; tables, nil and booleans leave the caller's
    // string as it was.
    const Case cases[] = {
        {"return 42", "42"}, {"return 'abc'", "abc"}, {"return 'a\\0b'", "a\0b"}, {"return {}", "unchanged"},
        {"return nil", "unchanged"}, {"return true", "unchanged"},
    };
    auto lua = makeState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string result = "unchanged";
        EXPECT_EQ(run(*lua, c.code, "object", &result), 0);
        // A char pointer literal would stop at the NUL, so the expected value is built with an
        // explicit length of 3, proving the result keeps the bytes after the NUL.
        const std::string expected = std::string(c.code) == "return 'a\\0b'" ? std::string("a\0b", 3) : c.expected;
        EXPECT_EQ(result, expected);
    }
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(LuaStateTest, StackTopIsRestoredAfterEveryChunkSoFailuresCannotOverflowIt)
{
    auto lua = makeState();
    lua_State* L = lua->state();
    // The integer sits below whatever each chunk pushes and must still be there afterwards.
    lua_pushinteger(L, 7);  // something of the caller's that must survive
    // If each failure left even one value behind, 20000 failures would push the stack far past its
    // limit; the top must be back at 1 after every one.
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(run(*lua, "error('again')", "string"), 1);
        ASSERT_EQ(lua_gettop(L), 1) << "after failing chunk " << i;
    }
    // A syntax error, which fails before the chunk runs, restores the top as well.
    ASSERT_EQ(run(*lua, "x = = =", "string"), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    std::string result;
    // A successful chunk that hands back a result leaves the top at 1 too.
    ASSERT_EQ(run(*lua, "return 5", "object", &result), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
}

// The traceback is the library's own: a script that removed or replaced debug.traceback neither
// loses it nor gets its function run (a message handler runs where the time budget cannot stop it).
TEST_F(LuaStateTest, ChunkErrorsCarryTheLibrarysTracebackWhateverScriptsDidToDebug)
{
    const char* const changes[] = {
        "debug = nil",
        "debug.traceback = nil",
        "debug.traceback = function() return 'forged' end",
        "debug.traceback = function() while true do end end",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        sink.lines.clear();
        resetLogStateForTests();
        auto lua = makeState();
        // Each change runs without error before the failing chunk does.
        ASSERT_EQ(run(*lua, change), 0);
        EXPECT_EQ(run(*lua, "error('plain')"), 1);
        const auto lines = errorLines();
        ASSERT_EQ(lines.size(), 3u);
        // The message is the same after every change: neither the forged nor the looping
        // replacement was called, and removing debug did not lose the traceback.
        EXPECT_EQ(lines[0].text,
                  "S0|*** FATAL LUA ERROR: [string \"test\"]:1: plain\nstack traceback:\n"
                  "\t[C]: in function 'error'\n\t[string \"test\"]:1: in main chunk\n\t[C]: ?");
    }
}

TEST_F(LuaStateTest, ExecReportsEachWayAFileCanFail)
{
    fs.addFile("scripts/good.lua", "ranGood = (ranGood or 0) + 1");
    fs.addFile("scripts/bad.lua", "this is not lua");
    fs.addFile("scripts/empty.lua", "");
    // This file exists in the test file system but cannot be opened.
    fs.addUnopenableFile("scripts/locked.lua");
    struct Case {
        const char* path;
        bool withFileSystem;
        int expected;
        const char* message;  // the single error line, or null for none
    };
    // Each failure has its own code: -1 with no file system, -2 for a missing file, -3 for one
    // that cannot be opened; an empty file gives 1 yet logs no error line.
    const Case cases[] = {
        {"scripts/good.lua", false, -1, "S0|cannot open file 'scripts/good.lua': no filesystem provided"},
        {"scripts/missing.lua", true, -2, "S0|cannot open file 'scripts/missing.lua': not existing"},
        {"scripts/locked.lua", true, -3, "S0|cannot open file 'scripts/locked.lua': error opening file read-only"},
        {"scripts/empty.lua", true, 1, nullptr},
        {"scripts/good.lua", true, 0, nullptr},
    };
    auto lua = makeState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sink.lines.clear();
        resetLogStateForTests();
        // The file system is switched per case, so the first case runs without one.
        g_fileSystem = c.withFileSystem ? &fs : nullptr;
        EXPECT_EQ(lua->exec(c.path), c.expected);
        const auto lines = errorLines();
        if (c.message) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.message);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // good.lua ran exactly once, in the last case; the first case, without a file system, never
    // ran it.
    ASSERT_EQ(run(*lua, "assert(ranGood == 1)"), 0);
    // Every open was read-only binary, and every opened file was closed exactly once, whichever
    // way the case ended.
    for (const std::string& mode : fs.openModes)
        EXPECT_EQ(mode, "rb");
    for (const auto& file : fs.opened)
        EXPECT_EQ(file->closeCount, 1);
}

TEST_F(LuaStateTest, ExecOfABrokenFileNamesThePathAsChunk)
{
    fs.addFile("vehicles/car/init.lua", "this is not lua");
    auto lua = makeState("V3");
    EXPECT_EQ(lua->exec("vehicles/car/init.lua"), 1);
    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 3u);
    // When a file fails to load, its path is used as the chunk name.
    EXPECT_EQ(lines[0].text.rfind("V3|*** FATAL LUA ERROR: [string \"vehicles/car/init.lua\"]:1:", 0), 0u);
    EXPECT_EQ(lines[1].text, "V3|*** while executing this line: this is not lua");
    EXPECT_EQ(lines[2].text, "V3|*** in chunk: vehicles/car/init.lua");
}

TEST_F(LuaStateTest, InitializeRunsTheStartScriptAfterTheApiIsRegistered)
{
    // The start script records whether logInfo and the Lua userdata already exist when it runs.
    fs.addFile("lua/system/main.lua", "started = type(logInfo) == 'function' and type(Lua) == 'userdata'");
    Lua lua("S0");
    lua.initialize(nullptr, "lua/system/main.lua");
    lua_getglobal(lua.state(), "started");
    EXPECT_TRUE(lua_toboolean(lua.state(), -1));
    lua_pop(lua.state(), 1);
    // A null owner passed to initialize leaves owner() null.
    EXPECT_EQ(lua.owner(), nullptr);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(LuaStateTest, TheGlobalLuaIsThisStatesWrapper)
{
    fs.addFile("more.lua", "fromFile = true");
    auto lua = makeState();
    // The script can write runCondition through the Lua global and the C++ field sees it; exec
    // from a script gives the same codes as from C++, the memory count is a whole number of KB,
    // and the metatable's __type is 'Lua'.
    EXPECT_EQ(run(*lua, R"(
        assert(Lua.runCondition == true)
        Lua.runCondition = false
        assert(Lua:exec('more.lua') == 0 and fromFile)
        assert(Lua:exec('nothing.lua') == -2)
        local kb = Lua:getMemoryUsageKB()
        assert(kb > 0 and math.floor(kb) == kb)
        assert(Lua:updateCore() == 0)
        assert(getmetatable(Lua).__type == 'Lua')
    )"), 0);
    EXPECT_FALSE(lua->runCondition);
}

TEST_F(LuaStateTest, UpdateCoreEmptiesTheStack)
{
    // Fifty values are pushed to show updateCore empties the stack whatever it holds.
    auto lua = makeState();
    for (int i = 0; i < 50; ++i)
        lua_pushinteger(lua->state(), i);
    EXPECT_EQ(lua->updateCore(), 0);
    EXPECT_EQ(lua_gettop(lua->state()), 0);
    // After updateCore, room for 200 more slots can still be granted.
    EXPECT_TRUE(lua_checkstack(lua->state(), 200));
}

TEST_F(LuaStateTest, MemoryUsageOfAFreshStateIsASmallPositiveCount)
{
    auto lua = makeState();
    const int kb = lua->getMemoryUsageKB();
    EXPECT_GT(kb, 0);
    // A fresh state is above zero and below 4096 KB; filling a table with 200000 integers must add
    // more than 1000 KB.
    EXPECT_LT(kb, 4096);
    ASSERT_EQ(run(*lua, "big = {} for i = 1, 200000 do big[i] = i end"), 0);
    EXPECT_GT(lua->getMemoryUsageKB(), kb + 1000);
}

TEST_F(LuaStateTest, DumpStackWritesOneLinePerSlotAndLeavesTheStack)
{
    auto lua = makeState();
    // An empty stack gives only the header with count 0 and the end line.
    lua->dumpStack();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"== STACK (0) DUMP ==", "== STACK DUMP END =="}));

    sink.lines.clear();
    resetLogStateForTests();
    lua_State* L = lua->state();
    lua_pushboolean(L, 1);
    lua_pushnumber(L, 2.5);
    lua_pushstring(L, "hi");
    lua_newtable(L);
    lua_pushinteger(L, 12);
    lua->dumpStack();
    // Each slot is written as its absolute index, its negative index, then its type and value; a
    // table's value prints as "(null)".
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{
                                "== STACK (5) DUMP ==", "1 / -5 | boolean true", "2 / -4 | number: 2.5",
                                "3 / -3 | string: 'hi'", "4 / -2 | table : (null)", "5 / -1 | number: 12",
                                "== STACK DUMP END =="}));
    for (const LogLine& line : sink.lines)
        EXPECT_EQ(line.level, 1);
    // The dump logs only at level 1 and leaves all five values on the stack.
    ASSERT_EQ(lua_gettop(L), 5);
    EXPECT_EQ(lua_type(L, 5), LUA_TNUMBER);  // the number was not turned into a string
}

TEST_F(LuaStateTest, EnvironmentLookupsYieldNothing)
{
    // The variables are set before the state is created, so its libraries are built while they
    // exist.
    setenv("LUA_PATH", "/nowhere/?.lua", 1);
    setenv("LUA_CPATH", "/nowhere/?.so", 1);
    setenv("VELKOR_TEST_VARIABLE", "set", 1);
    auto lua = makeState();
    // Scripts can read none of the variables, and package.path and package.cpath do not pick up
    // the LUA_PATH or LUA_CPATH values.
    EXPECT_EQ(run(*lua, R"(
        assert(os.getenv('LUA_PATH') == nil)
        assert(os.getenv('LUA_CPATH') == nil)
        assert(os.getenv('VELKOR_TEST_VARIABLE') == nil)
        assert(not package.path:find('nowhere', 1, true))
        assert(not package.cpath:find('nowhere', 1, true))
    )"), 0);
    // The variables are removed so later tests see the environment as it was.
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
    unsetenv("VELKOR_TEST_VARIABLE");
}

TEST_F(LuaStateTest, SocketCoreIsOpenedOnlyWhileEnabled)
{
    // The setting is read when a state is built, so each state keeps what it was created with; the
    // old value is restored once both are made.
    const bool saved = Settings::socketEnabled;
    Settings::socketEnabled = true;
    auto withSocket = makeState();
    Settings::socketEnabled = false;
    auto withoutSocket = makeState();
    Settings::socketEnabled = saved;

    // With the socket setting on, socket.core is already in package.loaded and require returns
    // that same table.
    EXPECT_EQ(run(*withSocket, "local core = package.loaded['socket.core']\n"
                               "assert(type(core) == 'table' and type(core.gettime) == 'function')\n"
                               "assert(require('socket.core') == core)"),
              0);
    EXPECT_EQ(run(*withoutSocket, "assert(package.loaded['socket.core'] == nil)"), 0);
    EXPECT_TRUE(sink.lines.empty());
    // The check of package.loaded leaves nothing on the socket state's stack.
    EXPECT_EQ(lua_gettop(withSocket->state()), 0);
}

TEST_F(LuaStateTest, PushStringGivesTheStatesCopyAndTreatsNullAsEmpty)
{
    auto lua = makeState();
    char text[] = "abc";
    // The returned pointer refers to the state's own copy, so changing the source array afterwards
    // leaves it at "abc".
    const char* copy = lua->pushString(text);
    text[0] = 'x';
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(lua->pushString(nullptr), "");
    // Both strings stay on the stack, the null one pushed as an empty string.
    EXPECT_EQ(lua_gettop(lua->state()), 2);
}

TEST_F(LuaStateTest, CloseForgetsStateAndName)
{
    auto lua = makeState("V4");
    lua->close();
    // close nulls the state and empties the name, after which executeChunk returns 1.
    EXPECT_EQ(lua->state(), nullptr);
    EXPECT_EQ(lua->name(), "");
    EXPECT_EQ(lua->executeChunk("x = 1", 5, "string"), 1);
}

TEST_F(LuaStateTest, StackTraceFileRecordsCallsOnlyUnlessFull)
{
    StoredFileSystem stored;
    // This test's trace files go to a local stored file system; fs is put back at the end.
    g_fileSystem = &stored;
    const std::string callsOnly = "written/calls.txt";
    const std::string full = "written/full.txt";
    const char* code = "local function helper(a)\n  return a + 1\nend\nvalue = helper(1)\n";

    auto lua = makeState();
    lua->enableStackTraceFile(callsOnly.c_str(), false);
    ASSERT_EQ(run(*lua, code, "traced"), 0);
    lua->enableStackTraceFile(full.c_str(), true);  // closes the first file
    ASSERT_EQ(run(*lua, code, "traced"), 0);
    lua.reset();  // the state goes: its trace file is handed over whole and closed

    const std::string callText = stored.files[callsOnly];
    // The header is 22 characters long, so substr(22) leaves only the trace entries.
    ASSERT_EQ(callText.rfind("Lua stack trace start\n", 0), 0u) << callText;
    std::istringstream callLines(callText.substr(22));
    std::string line;
    int callCount = 0;
    // In calls-only mode every entry that follows is a CALL entry.
    while (std::getline(callLines, line)) {
        EXPECT_NE(line.find("|CALL|"), std::string::npos) << line;
        ++callCount;
    }
    EXPECT_GE(callCount, 2);  // the chunk and helper
    // In these expectations a CALL entry carries the line where the called function is defined, 1
    // for helper, and the kind of function before the event.
    EXPECT_NE(callText.find("traced:1|Lua|CALL|local helper\n"), std::string::npos) << callText;

    const std::string fullText = stored.files[full];
    // Full mode adds LINE and RETN entries, and LINE entries carry the current line: 2 inside
    // helper, 4 in the main chunk.
    EXPECT_NE(fullText.find("|LINE|"), std::string::npos) << fullText;
    EXPECT_NE(fullText.find("|RETN|"), std::string::npos) << fullText;
    EXPECT_NE(fullText.find("traced:2|Lua|LINE|"), std::string::npos) << fullText;
    EXPECT_NE(fullText.find("traced:4|main|LINE|"), std::string::npos) << fullText;
    // The file ends with a newline, so its last entry was written whole before the close.
    EXPECT_EQ(fullText.back(), '\n');
    for (const auto& file : stored.opened)
        EXPECT_TRUE(file->closed);
    g_fileSystem = &fs;
}

// The file is one for all states, opened by one: it is closed when that state goes, and the
// hooks left on other states then write nothing.
TEST_F(LuaStateTest, StackTraceFileIsClosedWithTheStateThatOpenedIt)
{
    // A local stored file system records the one trace file both states end up writing to; fs is
    // put back at the end.
    StoredFileSystem stored;
    g_fileSystem = &stored;
    auto opener = makeState("S0");
    auto other = makeState("V0");
    other->enableStackTraceFile("written/first.txt", false);  // hooks `other` for calls
    opener->enableStackTraceFile("written/trace.txt", true);  // replaces the file for both hooks
    ASSERT_EQ(run(*other, "local a = 1", "other"), 0);
    other.reset();  // not the opener: the file stays open
    ASSERT_EQ(run(*opener, "local b = 2", "opener"), 0);
    // The last file opened is trace.txt, which replaced first.txt for both hooks.
    const StoredFile* trace = stored.opened.back().get();
    EXPECT_FALSE(trace->closed);
    opener.reset();
    EXPECT_TRUE(trace->closed);
    const std::string text = stored.files["written/trace.txt"];
    EXPECT_NE(text.find("other:0|main|CALL|"), std::string::npos) << text;
    EXPECT_NE(text.find("opener:1|main|LINE|"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    g_fileSystem = &fs;
}

TEST_F(LuaStateTest, StackTraceFileThatCannotBeOpenedIsLogged)
{
    auto lua = makeState("V2");
    // The path is in a folder that does not exist; one error line names the state and the path.
    lua->enableStackTraceFile("/nonexistent-dir/trace.txt", true);
    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "V2|unable to open lua stack log for writing: /nonexistent-dir/trace.txt");
}

// References taken while the state is at its memory cap: the registry cannot always grow, and
// a reference that fails leaves nothing behind (the sanitizer build's leak check sees a lost
// record); those that were taken hold their tables.
TEST_F(LuaStateTest, TableReferencesInAFullStateFailCleanly)
{
    // The memory cap is size_t(2) << 20, that is 2,097,152 bytes, with five seconds for each
    // limit.
    const ScopedLuaLimits limits(5.0, 5.0, size_t(2) << 20);
    auto lua = makeState();
    ASSERT_EQ(run(*lua, "shared = {}"), 0);
    std::vector<LuaTableRef> refs;
    int failedReferences = 0;
    // One table referenced again and again: only the registry grows, until it cannot.
    for (int failuresInARow = 0; failuresInARow < 20;) {
        // Status 0 marks a call whose reference was taken and stored; any other status counts as a
        // failed reference.
        const int status = lua->protectedCall("ref", 5.0, [&](lua_State* L) {
            lua_getglobal(L, "shared");
            LuaTableRef ref = LuaTableRef::fromStack(L, -1);
            refs.push_back(std::move(ref));
        });
        failuresInARow = status == 0 ? 0 : failuresInARow + 1;
        failedReferences += status != 0 ? 1 : 0;
    }
    // Exactly 20 failures means every failure came in the final run: once the registry could no
    // longer grow, no later reference succeeded.
    EXPECT_EQ(failedReferences, 20);
    // More than a thousand references were taken before the cap was reached.
    ASSERT_GT(refs.size(), 1000u);
    lua_State* L = lua->state();
    // The first reference still reaches the shared table after all the failures.
    refs.front().push(L);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(refs.back().count(), 1);
    refs.clear();
}

} // namespace
} // namespace VadiZov::testing
