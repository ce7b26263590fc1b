// The shared stack-trace file handed between threads: an object's state traces from its core
// thread while the system state replaces the file (or fails to open one) on the host thread.
// Run under ThreadSanitizer with the other hand-off tests.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "lua/blua.h"
#include "base/bglobals.h"
#include "tests/support/lua_test_support.h"
#include "tests/support/stored_file_system.h"

namespace VadiZov::testing {
namespace {

using LuaTraceHandoff = LuaTest;

std::unique_ptr<Lua> stateNamed(const char* name)
{
    auto lua = std::make_unique<Lua>(name);
    lua->initialize(nullptr, nullptr);
    return lua;
}

TEST_F(LuaTraceHandoff, FileCanBeReplacedWhileAnotherThreadWritesToIt)
{
    StoredFileSystem stored;  // before the states: a state closes the trace it opened
    stored.writableFolder = "written";
    g_fileSystem = &stored;
    auto traced = stateNamed("V0");
    auto replacing = stateNamed("S0");
    traced->enableStackTraceFile("written/first.txt", true);
    std::atomic<bool> stop{false};
    std::thread core([&] {
        const std::string loop = "local n = 0 for i = 1, 200 do n = n + i end return n";
        while (!stop.load())
            traced->executeChunk(loop.data(), loop.size(), "core");
    });
    const std::string paths[] = {"written/a.txt", "elsewhere/trace.txt", "written/b.txt"};
    for (int i = 0; i < 300; ++i)
        replacing->enableStackTraceFile(paths[i % 3].c_str(), true);
    stop = true;
    core.join();

    replacing->enableStackTraceFile("written/last.txt", false);
    const std::string line = "local x = 1";
    ASSERT_EQ(traced->executeChunk(line.data(), line.size(), "core"), 0);
    replacing->enableStackTraceFile("written/closer.txt", false);  // hands last.txt over and closes it
    EXPECT_NE(stored.files["written/last.txt"].find("core:1|main|LINE|"), std::string::npos);
}

} // namespace
} // namespace VadiZov::testing
