// What velkor-host says when an author's input or object is broken: refused inputs end the run
// before the engine starts, an object that never finished loading is reported and ends it with
// code 1, refusals name the script's line, an error repeated every substep is logged once with
// its count, and the summary counts the run's errors. And what a run keeps of what scripts send
// it: memory stays bounded however much JavaScript or mesh text comes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

using VadiZov::testing::HostRun;

// Every callback the library looks up, on the first line of an object's init.lua, so the log
// holds only what a case causes; a case's own definitions come later and replace them. The
// object's first frame says so: a frozen object never has one.
constexpr const char* kQuietCallbacks =
    "function graphicsStep(dt) if not ran then ran = true logInfo('the object ran') end end "
    "function graphicsStepLocal(dt) end function physicsStep(dt) end function beamBroken(id, energy) end "
    "function beamDeformed(id, ratio) end function vehicleResetted() end function vehicleDestroy() end "
    "function particleEmitted(p) end function activated(v) end function debugDraw() end\n";

// Two nodes and a beam: an object that loads.
constexpr const char* kTwoNodes = "  obj:setNode(-1, float3(0, 0, 1), 10, NORMALTYPE, 1, -1, false, false)\n"
                                  "  obj:setNode(-1, float3(1, 0, 1), 10, NORMALTYPE, 1, -1, false, false)\n"
                                  "  obj:setBeam(-1, 0, 1, 1e5, 1000, 10, 1e9, 1)\n";

class HostDiagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("velkor-host-diagnostics-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "lua" / "system");
        write("lua/system/main.lua", "function engineEvent() end\nfunction graphicsStep(dt) end\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& path, const std::string& text) const
    {
        fs::create_directories((dir / "data" / path).parent_path());
        std::ofstream(dir / "data" / path, std::ios::binary) << text;
    }
    // An object folder vehicles/<name> whose init.lua is the quiet callbacks' line, then `init`
    // from line 2.
    void object(const std::string& name, const std::string& init) const
    {
        write("vehicles/" + name + "/init.lua", kQuietCallbacks + init);
    }
    HostRun run(std::vector<std::string> args) const
    {
        args.push_back("data");
        return VadiZov::testing::runHostIn(VELKOR_HOST_PATH, dir, args);
    }
    HostRun runObject(const std::string& name, int frames = 3) const
    {
        return run({"--frames", std::to_string(frames), "--object", "vehicles/" + name});
    }

    fs::path dir;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Under AddressSanitizer a freed block waits in a quarantine of up to 256 MiB before it is used
// again, so a host that frees what it took each frame would look as if it kept it: the hosts
// started meanwhile get a small quarantine. Other builds ignore the setting.
class SmallQuarantine {
public:
    SmallQuarantine()
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        had_ = options != nullptr;
        saved_ = options ? options : "";
        ::setenv("ASAN_OPTIONS", (saved_ + (saved_.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
    }
    ~SmallQuarantine()
    {
        if (had_)
            ::setenv("ASAN_OPTIONS", saved_.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    SmallQuarantine(const SmallQuarantine&) = delete;
    SmallQuarantine& operator=(const SmallQuarantine&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// ---- inputs refused before the engine starts

TEST_F(HostDiagnostics, ObjectFolderAndPlacementOutsideWhatTheLibraryTakesAreRefusedFirst)
{
    object("box", std::string("function init()\n") + kTwoNodes + "  obj:finishLoading()\nend\n");
    write("vehicles/file", "not a folder");
    const std::string absolute = (dir / "data" / "vehicles" / "box").string();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // a typo is the first thing the run says, naming the folder it looked for
        {{"--object", "vehicles/bugy"}, "--object vehicles/bugy: no folder data/vehicles/bugy"},
        {{"--object", absolute}, "--object " + absolute + ": must be a folder below DATA_DIR"},
        {{"--object", "vehicles/../vehicles/box"}, "--object vehicles/../vehicles/box: must be a folder below DATA_DIR"},
        {{"--object", "../data/vehicles/box"}, "--object ../data/vehicles/box: must be a folder below DATA_DIR"},
        {{"--object", "vehicles/file"}, "--object vehicles/file: data/vehicles/file is not a folder"},
        {{"--object", "vehicles/box", "--at", "1e30,1e30,1e30"},
         "--at takes three numbers X,Y,Z, each at most 10000000 in size"},
        {{"--object", "vehicles/box", "--at", "0,-10000001,0"},
         "--at takes three numbers X,Y,Z, each at most 10000000 in size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const HostRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("velkor-host: " + c.message + "\n", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << "the engine started anyway:\n" << r.out;
    }
    // The edge of the range, and a folder reached through "./", are taken.
    const HostRun edge = run({"--frames", "1", "--object", "./vehicles/box", "--at", "10000000,-10000000,0"});
    EXPECT_EQ(edge.exitCode, 0) << edge.out << edge.err;
    EXPECT_TRUE(has(edge.out, "summary: reference node world position 10000000.0000 -10000000.0000")) << edge.out;
}

// ---- an object that never finished loading

TEST_F(HostDiagnostics, AnObjectThatNeverFinishedLoadingIsReportedWithWhyAndEndsTheRunWithCode1)
{
    const struct {
        const char* name;
        std::string init;
        std::string why;  // the summary's reason; empty: the object loads
    } cases[] = {
        {"good", std::string("function init()\n") + kTwoNodes + "  obj:finishLoading()\nend\n", ""},
        {"raises", std::string("function init()\n") + kTwoNodes + "  error('boom')\n  obj:finishLoading()\nend\n",
         "spawnVehicle: got exception: [string \"vehicles/raises/init.lua\"]:6: boom"},
        {"typo", "function init()\n  obj:setNod(-1, float3(0, 0, 0), 1, 0, 1, -1, false, false)\nend\n",
         "spawnVehicle: got exception: [string \"vehicles/typo/init.lua\"]:3: attempt to call method 'setNod' (a nil "
         "value)"},
        {"loops", "function init()\n  while true do end\nend\n",
         "spawnVehicle: got exception: [string \"vehicles/loops/init.lua\"]:3: V0|'init' ran longer than 5 s and was "
         "stopped"},
        {"unfinished", std::string("function init()\n") + kTwoNodes + "end\n",
         "spawnVehicle: init of vehicles/unfinished/init.lua returned without calling obj:finishLoading(): the object "
         "is not simulated"},
        {"syntax", "function init()\n  obj:finishLoading(\nend\n",
         "spawnVehicle: vehicles/syntax/init.lua did not load, so it has no init to call: the object stays empty"},
        {"noinit", "function start()\n  obj:finishLoading()\nend\n",
         "spawnVehicle: vehicles/noinit/init.lua defines no function init: the object stays empty"},
    };
    for (const auto& c : cases)
        object(c.name, c.init);
    // The looping init takes its whole budget: the runs go side by side.
    std::vector<std::future<HostRun>> runs;
    for (const auto& c : cases)
        runs.push_back(std::async(std::launch::async, [this, name = c.name] { return runObject(name); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const HostRun r = runs[i].get();
        if (c.why.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_TRUE(has(r.out, "\nthe object ran\n")) << r.out;
            EXPECT_FALSE(has(r.out, "never finished loading")) << r.out;
            EXPECT_FALSE(has(r.out, "error logged") || has(r.out, "errors logged")) << r.out;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        // Said where it happened, and again in the summary, which counts it.
        EXPECT_TRUE(has(r.out, "\n" + c.why + "\n")) << r.out;
        EXPECT_TRUE(has(r.out, "summary: the object never finished loading: " + c.why + "\n")) << r.out;
        EXPECT_TRUE(has(r.out, "errors logged, the first: ") || has(r.out, "summary: 1 error logged: " + c.why))
            << r.out;
        EXPECT_FALSE(has(r.out, "attempt to call a nil value")) << r.out;
        EXPECT_FALSE(has(r.out, "the object ran")) << r.out;  // frozen, as reported
    }
}

// ---- refusals, repeats and the count of errors

TEST_F(HostDiagnostics, RefusalsNameTheScriptLineAndTheScriptsOwnErrorsStayAsWritten)
{
    object("bad", std::string("function init()\n") + kTwoNodes +
                      "  obj:setBeam(-1, 0, 7, 1e5, 100, 10, 1e9, 1)\n"
                      "  obj:setCollisionTriangle(-1, 0, 1, 9, 0, 0, -1, 0, nil)\n"
                      "  obj:setWind(math.huge, 0, 0)\n"
                      "  Settings.spawnScale = 1/0\n"
                      "  logError('my own error')\n"
                      "  obj:finishLoading()\n"
                      "end\n");
    const HostRun r = runObject("bad");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line : {"*** setBeam: invalid node id: 0, 7 (at vehicles/bad/init.lua:6)\n",
                             "setCollisionTriangle: invalid node id: 9 (at vehicles/bad/init.lua:7)\n",
                             "*** setWind: wind (inf) is not finite, ignored (at vehicles/bad/init.lua:8)\n",
                             "*** Settings: spawnScale (inf) is not finite, ignored (at vehicles/bad/init.lua:9)\n",
                             "\nmy own error\n",
                             "summary: 5 errors logged, the first: *** setBeam: invalid node id: 0, 7 (at "
                             "vehicles/bad/init.lua:6)\n"})
        EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
}

// Paths, mesh names and errors a script chose appear inside the host's own lines escaped: a
// newline in them cannot start a line that reads as the host's.
TEST_F(HostDiagnostics, ScriptTextsInTheHostsOwnLinesCannotStartALine)
{
    object("sly", std::string("function init()\n") + kTwoNodes +
                      "  io.open('x\\nsummary: forged\\r\\027[2J', 'w')\n"
                      "  obj:setFlexmesh(-1, 'm\\nsummary: forged mesh'):initialize()\n"
                      "  error('stop\\rsummary: forged error')\n"
                      "end\n");
    const HostRun r = runObject("sly");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The host's lines about these texts hold them escaped, on one line each. (The library's own
    // log lines carry them as the script wrote them, as they carry whatever a script logs.)
    for (const char* line : {"velkor-host: x\\nsummary: forged\\r\\027[2J not opened for writing",
                             "velkor-host: no mesh file ", "m\\nsummary: forged mesh.obj\n",
                             "summary: the object never finished loading: ", "stop\\rsummary: forged error\n"})
        EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
}

// physicsStep fails every substep after the 50th, and each substep's refused call comes between
// the failures: each is logged once, then counted, and the summary counts every one.
TEST_F(HostDiagnostics, AnErrorOfEverySubstepIsLoggedOnceWithItsCount)
{
    object("noisy", std::string("function init()\n") + kTwoNodes + "  obj:finishLoading()\nend\n" +
                        "local n = 0\n"
                        "function physicsStep(dt)\n"
                        "  n = n + 1\n"
                        "  obj:setBeam(-1, 0, 7, 1, 1, 1, 1, 1)\n"
                        "  if n > 50 then local x = nil; x.y = 1 end\n"
                        "end\n");
    const HostRun r = runObject("noisy", 6);  // 200 substeps
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string refusal = "*** setBeam: invalid node id: 0, 7 (at vehicles/noisy/init.lua:11)";
    const std::string failure = "[string \"vehicles/noisy/init.lua\"]:12: attempt to index local 'x' (a nil value)";
    EXPECT_EQ(occurrences(r.out, "\n" + failure + "\n"), 1u) << r.out;
    EXPECT_TRUE(has(r.out, "*** repeated 149 more times: " + failure + "\n")) << r.out;
    EXPECT_EQ(occurrences(r.out, "\n" + refusal + "\n"), 2u) << r.out;  // the first failure came between
    EXPECT_TRUE(has(r.out, "*** repeated 50 more times: " + refusal + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "*** repeated 148 more times: " + refusal + "\n")) << r.out;
    EXPECT_LT(occurrences(r.out, "\n"), 60u) << r.out;
    EXPECT_TRUE(has(r.out, "summary: 350 errors logged, the first: " + refusal + "\n")) << r.out;
}

// ---- memory a run keeps

// Both ways a script sends JavaScript, 200 texts of 1000 bytes a frame each: the host keeps none
// of them (before, a run kept every text: 240 MB over these frames).
TEST_F(HostDiagnostics, JavaScriptSentEveryFrameIsNotKept)
{
    write("lua/system/main.lua", "function engineEvent() end\n"
                                 "local text = string.rep('s', 1000)\n"
                                 "function graphicsStep(dt) for i = 1, 200 do gameEngine:executeJS(text, i) end end\n");
    object("talker", std::string("function init()\n") + kTwoNodes + "  obj:finishLoading()\nend\n" +
                         "local text = string.rep('o', 1000)\n"
                         "function graphicsStep(dt) for i = 1, 200 do obj:executeJS(text, i) end end\n");
    object("quiet", std::string("function init()\n") + kTwoNodes + "  obj:finishLoading()\nend\n");
    const SmallQuarantine quarantine;
    const HostRun talker = runObject("talker", 600);
    ASSERT_EQ(talker.exitCode, 0) << talker.out << talker.err;
    write("lua/system/main.lua", "function engineEvent() end\nfunction graphicsStep(dt) end\n");
    const HostRun quiet = runObject("quiet", 600);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.out << quiet.err;
    EXPECT_LT(talker.peakKilobytes - quiet.peakKilobytes, 32 * 1024)
        << talker.peakKilobytes << " KiB against " << quiet.peakKilobytes << " KiB";
}

// A mesh file of one 32 MiB line is refused at its first 64 KiB, read a piece at a time: the
// run takes about what it takes with a small mesh (before, the file whole and the loader's copy
// of the line, more than 64 MiB).
TEST_F(HostDiagnostics, AMeshFileOfOneHugeLineIsRefusedWithoutReadingItWhole)
{
    const std::string bind = "function init()\n"
                             "  for i = 0, 3 do obj:setNode(-1, float3(i % 2, math.floor(i / 2), i == 3 and 1 or 0), "
                             "10, NORMALTYPE, 1, -1, false, false) end\n"
                             "  local m = obj:setFlexmesh(-1, MESH)\n"
                             "  for i = 0, 3 do m:addNodeBinding(i) end\n"
                             "  m:initialize()\n"
                             "  obj:finishLoading()\n"
                             "end\n";
    object("huge", "MESH = 'huge'\n" + bind);
    object("small", "MESH = 'small'\n" + bind);
    write("meshes/small.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const SmallQuarantine quarantine;
    {
        std::ofstream out(dir / "data" / "meshes" / "huge.obj", std::ios::binary);
        const std::string piece = "v" + std::string(1 << 20, ' ');
        for (int i = 0; i < 32; ++i)
            out << piece;
        out << "\n";
    }
    const HostRun huge = runObject("huge");
    const HostRun small = runObject("small");
    ASSERT_EQ(small.exitCode, 0) << small.out << small.err;
    EXPECT_TRUE(has(small.out, "summary: flexmesh small: 3 vertices, 1 triangles")) << small.out;
    EXPECT_TRUE(has(huge.out, "velkor-host: mesh file " + (dir / "data" / "meshes" / "huge.obj").string() +
                                  " line 1: a line of more than 65536 bytes; longer lines are refused\n"))
        << huge.out;
    EXPECT_TRUE(has(huge.out, "error creating vertex buffer for mesh huge (at vehicles/huge/init.lua:7)")) << huge.out;
    EXPECT_LT(huge.peakKilobytes - small.peakKilobytes, 16 * 1024)
        << huge.peakKilobytes << " KiB against " << small.peakKilobytes << " KiB";
}
