// The global functions every state gets, and the colour helpers of the wrapper.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/bglobals.h"
#include "base/blog.h"
#include "lua/blua.h"
#include "tests/support/lua_test_support.h"
#include "tests/support/stored_file_system.h"

namespace VadiZov::testing {
namespace {

// Fixture giving each test a fresh state named "S0" with the API registered and no start script;
// the other tests in this file run their scripts through it.
class LuaGlobalsTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        lua = std::make_unique<Lua>("S0");
        lua->initialize(nullptr, nullptr);
        // Whatever initialize logged is dropped here, so the expectations below count only the
        // lines a test's own script produces.
        sink.lines.clear();
    }

    // The tests read an empty result as a chunk that ran without error and search a non-empty one
    // for the error's text.
    std::string run(const std::string& code) { return runProtected(*lua, code); }

    // Owned by the fixture; ScriptWrittenFiles resets it in its TearDown before the file system it
    // wrote through is torn down.
    std::unique_ptr<Lua> lua;
};

TEST_F(LuaGlobalsTest, LogFunctionsForwardTheTextUnchangedAtTheirLevel)
{
    struct Case {
        const char* code;
        int level;
        const char* text;
        bool newline;
    };
    // The format specifiers in the first case must arrive literally, so the script's text is
    // passed on unchanged; logAlwaysNoNewline logs at the same level 4 as logAlways but with
    // newline false.
    const Case cases[] = {
        {"logInfo('info %s %d')", 1, "info %s %d", true}, {"logWarn('warn')", 2, "warn", true},
        {"logError('error')", 3, "error", true},          {"logAlways('always')", 4, "always", true},
        {"logAlwaysNoNewline('partial')", 4, "partial", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sink.lines.clear();
        // The log's state is reset between cases, so each case's line is recorded on its own and
        // nothing from an earlier case affects it.
        resetLogStateForTests();
        ASSERT_EQ(run(c.code), "");
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0].level, c.level);
        EXPECT_EQ(sink.lines[0].text, c.text);
        EXPECT_EQ(sink.lines[0].newline, c.newline);
    }
}

TEST_F(LuaGlobalsTest, LogDebugNeverLogsAndSetLogLevelZeroKeepsTheLevel)
{
    // setLogLevel(3) raises the threshold above logInfo's level 1, so both logInfo lines are
    // dropped; setLogLevel(0) is ignored and leaves 3, which getLogLevel confirms below.
    ASSERT_EQ(run("logDebug('hidden') setLogLevel(3) logInfo('below') setLogLevel(0) logInfo('still below')"), "");
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_EQ(getLogLevel(), 3);
    // Back at level 1, logInfo shows while logDebug still produces nothing at all.
    ASSERT_EQ(run("setLogLevel(1) logInfo('shown') logDebug('hidden')"), "");
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"shown"});
}

TEST_F(LuaGlobalsTest, NilTextArgumentsAreTreatedAsEmpty)
{
    // A nil text gives one logged line with empty text rather than a script error.
    ASSERT_EQ(run("logInfo(nil)"), "");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].text, "");

    sink.lines.clear();
    resetLogStateForTests();
    // A nil path behaves as the empty path: exec gives -2 and logs that '' does not exist.
    ASSERT_EQ(run("assert(Lua:exec(nil) == -2)"), "");
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"S0|cannot open file '': not existing"});

    sink.lines.clear();
    resetLogStateForTests();
    // The refused trace file is logged with an empty path after the colon.
    ASSERT_EQ(run("Lua:enableStackTraceFile(nil, false)"), "");
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"S0|unable to open lua stack log for writing: "});

    // A nil path makes the dump return false without raising, since run must come back empty.
    ASSERT_EQ(run("assert(dumpTableToFile({}, nil) == false)"), "");
}

TEST_F(LuaGlobalsTest, HexdumpOfNilWritesNothingAndOtherDataIsRefused)
{
    // A nil argument logs nothing; a Lua string is refused with a type error because the function
    // takes userdata of an unregistered class.
    ASSERT_EQ(run("hexdump(nil, 64)"), "");
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_NE(run("hexdump('bytes', 5)").find("unregistered class expected, got string"), std::string::npos);
}

TEST_F(LuaGlobalsTest, BenchDoesNothing)
{
    // bench returns no values at all and logs nothing.
    ASSERT_EQ(run("assert(select('#', bench()) == 0)"), "");
    EXPECT_TRUE(sink.lines.empty());
}

// The files a script has the library write take io.open's road: the host's file system, here one
// that opens for writing only below written/, as velkor-host does.
class ScriptWrittenFiles : public LuaGlobalsTest {
protected:
    // Installs a stored file system that opens for writing only below "written", so each write a
    // script asks for is decided by the host's file system.
    void SetUp() override
    {
        LuaGlobalsTest::SetUp();
        stored.writableFolder = "written";
        g_fileSystem = &stored;
    }
    void TearDown() override
    {
        lua.reset();  // closes a trace file it opened, which the stored file system holds
        LuaGlobalsTest::TearDown();
    }
    // The texts of the LOG_ERROR lines only, in the order they were logged.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const LogLine& line : sink.lines)
            if (line.level == LOG_ERROR)
                texts.push_back(line.text);
        return texts;
    }

    // Keeps every written file in its files map, keyed by path, and records each call made to it
    // for takeCalls.
    StoredFileSystem stored;
};

TEST_F(ScriptWrittenFiles, DumpTableToFileWritesTheFramedTable)
{
    const std::string path = "written/table.txt";
    // The table holds a nested table, a string with a double quote and a reference to itself.
    ASSERT_EQ(run("t = {name = 'car', count = 3, flags = {true, false}, quote = 'a\"b'}\n"
                  "t.self = t\n"  // a cycle must not hang the dump
                  "assert(dumpTableToFile(t, '" + path + "') == true)"),
              "");
    const std::string text = stored.files[path];
    const std::string header = "// automatically dumped via coreLua dumpTableToFile: " + path + "\n{\n";
    // rfind with position 0 is a starts-with check: the dump begins with a header naming the path
    // and then opens the outer brace.
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_NE(text.find("[\"name\"] = \"car\","), std::string::npos) << text;
    EXPECT_NE(text.find("[\"count\"] = 3,"), std::string::npos) << text;
    EXPECT_NE(text.find("[1] = true,"), std::string::npos) << text;
    // The double quote inside a value is escaped with a backslash, so the written string stays a
    // single string literal.
    EXPECT_NE(text.find("[\"quote\"] = \"a\\\"b\","), std::string::npos) << text;
    // The self-reference is written as a "-- cycle" marker instead of being walked again.
    EXPECT_NE(text.find("-- cycle"), std::string::npos) << text;
    // The existence check comes before the open for writing because an existing file may only be
    // replaced when it is this function's own earlier output; the close is the last call.
    const std::vector<std::string> calls = stored.takeCalls();
    EXPECT_EQ(calls.front(), "fileExists " + path);
    EXPECT_EQ(calls[1], "openFile " + path + " w");
    EXPECT_EQ(calls.back(), "close " + path);
}

// Where the host refuses, nothing is written anywhere: not through the host, not beside it in the
// working folder; each refusal is logged.
TEST_F(ScriptWrittenFiles, AreWrittenOnlyWhereTheHostsFileSystemOpensThem)
{
    // The working folder is checked at the end to be still empty, to show that no refused write
    // landed on the disk beside the host's file system.
    const InWorkingFolder folder;
    // A hidden file, an absolute path, a parent-relative path, a script path, the writable folder
    // itself and the empty path: none is a file below written/, so the stored file system refuses
    // each one.
    for (const std::string path : {".bash_profile", "/root/.bash_profile", "../.profile", "lua/system/main.lua",
                                   "written", ""}) {
        SCOPED_TRACE(path);
        sink.lines.clear();
        resetLogStateForTests();
        ASSERT_EQ(run("assert(dumpTableToFile({'touch x'}, '" + path + "') == false)"), "");
        ASSERT_EQ(run("Lua:enableStackTraceFile('" + path + "', true)"), "");
        // Each writer logs exactly one error per refused path, the dump with its reason and the
        // trace with the path.
        EXPECT_EQ(errors(), (std::vector<std::string>{"dumpTableToFile: cannot write '" + path +
                                                          "': the file system did not open it for writing",
                                                      "S0|unable to open lua stack log for writing: " + path}));
        const std::vector<std::string> calls = stored.takeCalls();
        // The open was still asked of the host file system, so the refusal comes from the host and
        // not from a check made before it.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "openFile " + path + " w"), calls.end());
    }
    EXPECT_TRUE(stored.files.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // Without a file system there is nowhere to write.
    g_fileSystem = nullptr;
    // With g_fileSystem null, both writers log that there is no file system, and the dump returns
    // false.
    sink.lines.clear();
    ASSERT_EQ(run("assert(dumpTableToFile({1}, 'written/d.txt') == false) "
                  "Lua:enableStackTraceFile('written/t.txt', false)"),
              "");
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"dumpTableToFile: cannot write 'written/d.txt': no filesystem provided",
                                        "S0|unable to open lua stack log for writing: written/t.txt"}));
    // The stored file system is put back so the writes below can succeed.
    g_fileSystem = &stored;

    // Where the host opens them, they are written.
    ASSERT_EQ(run("assert(dumpTableToFile({1}, 'written/dump.txt')) "
                  "Lua:enableStackTraceFile('written/trace.txt', false)"),
              "");
    ASSERT_EQ(run("Lua:enableStackTraceFile('written/closer.txt', false)"), "");  // closes the trace
    EXPECT_NE(stored.files["written/dump.txt"].find("[1] = 1,"), std::string::npos);
    // A newly opened trace file begins with the trace header line.
    EXPECT_EQ(stored.files["written/trace.txt"].rfind("Lua stack trace start\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// An existing file is replaced only when it is the same function's earlier output, so a script
// cannot rewrite what another script saved below written/.
TEST_F(ScriptWrittenFiles, ReplaceOnlyTheirOwnEarlierOutput)
{
    // Each input is either not the writer's own output or only a cut prefix of a header:
    // other_dump.txt holds a trace header and other_trace.txt a dump header, so each belongs to
    // the other writer.
    const std::map<std::string, std::string> inputs = {
        {"written/save.lua", "return {level = 3}\n"},
        {"written/empty.txt", ""},
        {"written/other_dump.txt", "Lua stack trace start\n"},  // a trace is no dump
        {"written/other_trace.txt", "// automatically dumped via coreLua dumpTableToFile: x\n"},
        {"written/short.txt", "Lua stack"},
    };
    stored.files.insert(inputs.begin(), inputs.end());
    // The dump refuses every file here except other_trace.txt, which starts with its own header
    // and is replaced further down.
    for (const std::string name : {"save.lua", "empty.txt", "other_dump.txt", "short.txt"}) {
        const std::string path = "written/" + name;
        SCOPED_TRACE(path);
        sink.lines.clear();
        ASSERT_EQ(run("assert(dumpTableToFile({1}, '" + path + "') == false)"), "");
        EXPECT_EQ(errors(), std::vector<std::string>{"dumpTableToFile: cannot write '" + path +
                                                     "': it is a file this call did not write"});
    }
    // The trace refuses every file here except other_dump.txt, whose trace header marks it as its
    // own; short.txt holds too little of that header to count.
    for (const std::string name : {"save.lua", "empty.txt", "other_trace.txt", "short.txt"}) {
        const std::string path = "written/" + name;
        SCOPED_TRACE(path);
        sink.lines.clear();
        ASSERT_EQ(run("Lua:enableStackTraceFile('" + path + "', false)"), "");
        EXPECT_EQ(errors(), std::vector<std::string>{"S0|unable to open lua stack log for writing: " + path});
    }
    // After all refusals every input still holds exactly its original content.
    for (const auto& input : inputs)
        EXPECT_EQ(stored.files[input.first], input.second) << input.first;

    // Their own earlier output is replaced, as often as asked.
    ASSERT_EQ(run("assert(dumpTableToFile({1}, 'written/other_trace.txt'))"), "");
    ASSERT_EQ(run("assert(dumpTableToFile({'again'}, 'written/other_trace.txt'))"), "");
    EXPECT_NE(stored.files["written/other_trace.txt"].find("[1] = \"again\","), std::string::npos);
    EXPECT_EQ(stored.files["written/other_trace.txt"].find("[1] = 1,"), std::string::npos);
    // Opening the same trace file twice in a row also succeeds, since after the first open it
    // starts with the trace header.
    ASSERT_EQ(run("Lua:enableStackTraceFile('written/other_dump.txt', false) "
                  "Lua:enableStackTraceFile('written/other_dump.txt', false)"),
              "");
    ASSERT_EQ(run("Lua:enableStackTraceFile('written/closer.txt', false)"), "");
    EXPECT_EQ(stored.files["written/other_dump.txt"].rfind("Lua stack trace start\n", 0), 0u);
}

// A host that takes no more (its limits reached, a full disk): the dump says so and gives false,
// the trace stops with a message.
TEST_F(ScriptWrittenFiles, StopWhenTheHostTakesNoMore)
{
    // Both files start with their writer's header, so they are replaced rather than refused.
    fs.addFile("written/dump.txt", "// automatically dumped via coreLua dumpTableToFile: x\n");
    fs.addFile("written/trace.txt", "Lua stack trace start\n");
    // The test file system takes nothing written to its files, so each write is cut short.
    g_fileSystem = &fs;  // its files take nothing
    ASSERT_EQ(run("assert(dumpTableToFile({1}, 'written/dump.txt') == false)"), "");
    // Lost inside a nested table: the walk of the outer one goes on from its own key and ends.
    ASSERT_EQ(run("assert(dumpTableToFile({inner = {string.rep('x', 70000), 2}, other = 1, [3] = {4}}, "
                  "'written/dump.txt') == false)"),
              "");
    // The full trace would write one entry per line of the 5000 iterations, but it stops at the
    // first write the file system does not take.
    ASSERT_EQ(run("Lua:enableStackTraceFile('written/trace.txt', true) for i = 1, 5000 do local x = i end"), "");
    // The second dump's identical message is folded by the log's repeat filter into one repeat
    // line, and the trace logs a single stop message however many entries followed.
    EXPECT_EQ(errors(), (std::vector<std::string>{"dumpTableToFile: 'written/dump.txt' is cut short: the file system took "
                                                  "no more",
                                                  "*** repeated 1 more time: dumpTableToFile: 'written/dump.txt' is "
                                                  "cut short: the file system took no more",
                                                  "Lua stack trace stopped: the file system took no more"}));
}

// Keys, values, paths and chunk names are a script's text: with a line end or another control
// character in them they still cannot start a line of the file (a shell reading it would run it).
TEST_F(ScriptWrittenFiles, WhatAScriptNamesCannotStartALineOfItsOwn)
{
    // Keys and values hold line ends, a carriage return, a NUL byte and another control character,
    // and the path itself contains line ends.
    ASSERT_EQ(run("local t = {['\\ntouch key\\n'] = '\\r\\ntouch value\\n', ['a\\0b'] = '\\27[2J'} "
                  "assert(dumpTableToFile(t, 'written/d\\ntouch path\\n.txt'))"),
              "");
    // The chunk name starts with '=' and holds line ends and a shell variable; a function stored
    // under a key with line ends is called so that the trace must write that name.
    ASSERT_EQ(run("Lua:enableStackTraceFile('written/trace.txt', true) "
                  "local f = load('local t = {} t[\"\\\\ntouch name\\\\n\"] = function() end "
                  "t[\"\\\\ntouch name\\\\n\"]() return 1', "
                  "'=\\ntouch $HOME/x\\n#') f() "
                  "Lua:enableStackTraceFile('written/closer.txt', false)"),
              "");
    // The path keeps its real line ends as the key of the stored file; only the text written
    // inside the file is escaped.
    const std::string dump = stored.files["written/d\ntouch path\n.txt"];
    const std::string trace = stored.files["written/trace.txt"];
    ASSERT_FALSE(dump.empty());
    ASSERT_FALSE(trace.empty());
    // No line of either file may start with "touch" or contain a carriage return or the escape
    // character.
    for (const std::string* text : {&dump, &trace}) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_NE(line.rfind("touch", 0), 0u) << line;
            EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line;
        }
    }
    // The header writes the path with its line ends as backslash-n escapes.
    EXPECT_NE(dump.find("dumpTableToFile: written/d\\ntouch path\\n.txt\n{\n"), std::string::npos) << dump;
    // Control characters become three-digit decimal escapes: the carriage return is written as
    // \013, while line ends stay backslash-n.
    EXPECT_NE(dump.find("[\"\\ntouch key\\n\"] = \"\\013\\ntouch value\\n\","), std::string::npos) << dump;
    // The NUL byte is written as \000 and the escape character as \027, so neither reaches the
    // file raw.
    EXPECT_NE(dump.find("[\"a\\000b\"] = \"\\027[2J\","), std::string::npos) << dump;
    // The trace escapes the chunk name in the same way and keeps its leading '='.
    EXPECT_NE(trace.find("=\\ntouch $HOME/x\\n#:1|main|LINE|"), std::string::npos) << trace;
    EXPECT_NE(trace.find("|CALL|field \\ntouch name\\n\n"), std::string::npos) << trace;
}

TEST_F(LuaGlobalsTest, DumpTableToFileReleasesTheTableEvenWhenTheFileCannotBeCreated)
{
    // A weak-keyed table watches t; once t is dropped and two collections have run, an empty watch
    // shows that the failed dump kept no reference to the table.
    ASSERT_EQ(run(R"(
        local watch = setmetatable({}, {__mode = 'k'})
        local t = {1, 2, 3}
        watch[t] = true
        assert(dumpTableToFile(t, '/nonexistent-dir/out.txt') == false)
        t = nil
        collectgarbage() collectgarbage()
        assert(next(watch) == nil, 'the table is still referenced')
    )"),
              "");
    // A non-table first argument raises a type error rather than returning false.
    EXPECT_NE(run("dumpTableToFile(5, 'x')").find("table expected, got number"), std::string::npos);
}

TEST_F(LuaGlobalsTest, ColourTextConversions)
{
    // Only red, green and blue are written, as upper-case hex; the alpha value 7 is dropped.
    EXPECT_EQ(lua->colorToHex(color{255, 128, 0, 7}), "FF8000");
    struct Case {
        const char* text;
        color expected;
    };
    // Parsing accepts either letter case; text that is not valid hex and a null pointer both give
    // black, and alpha is 255 in every case.
    const Case cases[] = {
        {"#FF8000", {255, 128, 0, 255}},
        {"#zz", {0, 0, 0, 255}},
        {"#0a0B0c", {10, 11, 12, 255}},
        {nullptr, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        const color got = lua->colorFromHex(c.text);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST_F(LuaGlobalsTest, Float3ToVector3NeedsAFloat3)
{
    // A nil argument and a number are refused with different errors, the number by a type check.
    EXPECT_NE(run("float3_2_Vector3(nil)").find("nil passed to reference"), std::string::npos);
    EXPECT_NE(run("float3_2_Vector3(5)").find(" expected, got number"), std::string::npos);
}

} // namespace
} // namespace VadiZov::testing
