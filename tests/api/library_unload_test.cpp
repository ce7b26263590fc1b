// A host that destroys the engine and unloads the library exits cleanly, and what scripts had
// the library write is complete: the trace file a state opened is handed to the host and closed
// when that state or the engine goes, with none of its lines lost. The host runs as a child
// process (unloading_host.cpp), which also checks that no thread of the library outlives the
// engine and that the library leaves the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace VadiZov::testing {
namespace {

constexpr int kFrames = 12;

int countLines(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

struct Case {
    const char* name;
    std::string systemScript;
    std::string objectScript;  // the object's init.lua; spawned by the system script when set
    const char* tracedCall;     // the calls of the script's first function (a callback) in the trace
};

std::vector<Case> cases()
{
    // Also files the script opens and never closes: the engine's going closes them.
    const std::string dump = "local t = {} for i = 1, 500 do t[i] = {i, tostring(i)} end\n"
                             "assert(dumpTableToFile(t, 'written/dump.txt'))\n"
                             "held = assert(io.open('written/held.txt', 'w')) held:write('kept')\n"
                             "hostHeld = assert(FS:openFile('written/host.txt', 'w'))\n";
    const std::string body = "function init(dir)\n"
                             "  obj:setNode(-1, float3(0, 0, 1), 10, NORMALTYPE, 1, -1, false, false)\n"
                             "  obj:setNode(-1, float3(1, 0, 1), 10, NORMALTYPE, 1, -1, false, false)\n"
                             "  obj:setBeam(-1, 0, 1, 1e5, 100, 10, 1e9, 1)\n";
    return {
        {"opened by the system state",
         "function graphicsStep(dt) local x = dt * 2 end\n"
         "Lua:enableStackTraceFile('written/trace.txt', true)\n" + dump,
         "", "lua/system/main.lua:1|Lua|CALL|"},
        {"opened by an object's init, written from its core thread",
         "BeamEngine:spawnObject('vehicles/v', float3(0, 0, 0))\n",
         "function physicsStep(dt) local x = dt * 2 end\n" + body +
             "  Lua:enableStackTraceFile('written/trace.txt', true)\n" + dump + "end\n",
         "vehicles/v/init.lua:1|Lua|CALL|"},
    };
}

TEST(LibraryUnload, AHostThatUnloadsTheLibraryExitsCleanlyWithTheTraceComplete)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::temp_directory_path() / ("velkor-unload-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "lua" / "system");
        std::ofstream(dir / "lua" / "system" / "main.lua") << c.systemScript;
        if (!c.objectScript.empty()) {
            fs::create_directories(dir / "vehicles" / "v");
            std::ofstream(dir / "vehicles" / "v" / "init.lua") << c.objectScript;
        }
        const HostRun run = runHostIn(VELKOR_UNLOADING_HOST, dir,
                                      {VELKOR_LIBRARY_FILE, dir.string(), std::to_string(kFrames)});
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;

        const std::string trace = readFile(dir / "written" / "trace.txt");
        ASSERT_EQ(trace.rfind("Lua stack trace start\n", 0), 0u) << trace.substr(0, 200);
        EXPECT_EQ(trace.back(), '\n');
        // Every call up to the last frame's reached the file, nothing left in a buffer: one
        // graphicsStep a frame and one as the engine starts.
        if (c.objectScript.empty())
            EXPECT_EQ(countLines(trace, c.tracedCall), kFrames + 1);
        else
            EXPECT_GT(countLines(trace, c.tracedCall), kFrames);
        const std::string dumped = readFile(dir / "written" / "dump.txt");
        EXPECT_EQ(dumped.substr(dumped.size() - 2), "}\n");
        EXPECT_EQ(countLines(dumped, "[2] = \""), 500);
        EXPECT_EQ(readFile(dir / "written" / "held.txt"), "kept");
        fs::remove_all(dir);
    }
}

} // namespace
} // namespace VadiZov::testing
