// The time budget at every place the library calls into a script: an endless loop there ends
// with a Lua error naming the call and the state, the host's frame goes on, and a callback that
// ran out of time is not called again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>

#include "lua/blua.h"
#include "tests/support/objects_test_support.h"
#include "tests/support/scoped_lua_limits.h"

namespace VadiZov::testing {
namespace {

constexpr double kCallSeconds = 0.2;
constexpr double kInitSeconds = 0.6;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ScriptBudget : public EngineTest {
public:
    BeamEngineImpl& theEngine() { return *engine; }

protected:
    void SetUp() override
    {
        limits_ = std::make_unique<ScopedLuaLimits>(kCallSeconds, kInitSeconds, luaLimits().memoryBytes);
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        limits_.reset();
    }
    void frame()
    {
        engine->update(0.002f);
        engine->waitForPhysicsFrame();
    }
    int count(const std::string& part) const
    {
        int n = 0;
        for (const LogLine& line : sink.lines)
            n += line.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::unique_ptr<ScopedLuaLimits> limits_;
};

struct Place {
    const char* name;
    std::string systemScript;  // empty: the usual one
    std::string objectScript;  // empty: no object
    std::function<void(ScriptBudget&, BeamObjectImpl*)> poke;  // what makes the call, after spawning
    std::string stop;          // the stop's text
    const char* dropped;       // the callback no longer called, or null
};

const std::string kObjectBase = std::string(kRecordingObjectScript) + "\n";
const std::string kLoop = "while true do end";

TEST_F(ScriptBudget, EveryCallIntoAScriptEndsOnTime)
{
    const Place places[] = {
        {"init.lua", "", kLoop, {}, "V|'obj/init.lua' ran longer than 0.6 s and was stopped", nullptr},
        {"init", "", kObjectBase + "function init() " + kLoop + " end", {},
         "V0|'init' ran longer than 0.6 s and was stopped", nullptr},
        {"graphicsStep", "", kObjectBase + "function graphicsStep() " + kLoop + " end", {},
         "V0|'graphicsStep' ran longer than 0.2 s and was stopped", "graphicsStep"},
        {"physicsStep", "", kObjectBase + "function physicsStep() " + kLoop + " end", {},
         "V0|'physicsStep' ran longer than 0.2 s and was stopped", "physicsStep"},
        {"graphicsStepLocal", "", kObjectBase + "function graphicsStepLocal() " + kLoop + " end", {},
         "V0|'graphicsStepLocal' ran longer than 0.2 s and was stopped", "graphicsStepLocal"},
        {"a stop the script's pcall swallowed", "",
         kObjectBase + "function graphicsStep() pcall(string.find, string.rep('a', 3000), '.-.-.-.-b') end", {},
         "V0|'graphicsStep' ran longer than 0.2 s and was stopped", "graphicsStep"},
        {"a chunk queued on the object", "", kObjectBase,
         [](ScriptBudget&, BeamObjectImpl* object) { object->queueLuaCommand(kLoop.c_str(), false); },
         "V0|'string' ran longer than 0.2 s and was stopped", nullptr},
        {"a chunk queued on the engine", "", "",
         [](ScriptBudget& test, BeamObjectImpl*) { test.theEngine().queueLuaCommand(kLoop.c_str()); },
         "S0|'engine' ran longer than 0.2 s and was stopped", nullptr},
        {"the system's graphicsStep", "function graphicsStep() " + kLoop + " end", "", {},
         "S0|'graphicsStep' ran longer than 0.2 s and was stopped", "graphicsStep"},
        {"the system's start script", kLoop, "", {},
         "S0|'lua/system/main.lua' ran longer than 0.6 s and was stopped", nullptr},
        {"with the full trace on", "", kObjectBase + "function graphicsStep() Lua:enableStackTraceFile('t.txt', true) " +
                                           kLoop + " end", {},
         "V0|'graphicsStep' ran longer than 0.2 s and was stopped", "graphicsStep"},
    };
    fs.addFile("t.txt", "Lua stack trace start\n");  // an earlier trace, which the trace row replaces
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        if (!place.systemScript.empty()) {
            fs.addFile("lua/system/main.lua", place.systemScript);
            engine->reloadLua();
        }
        BeamObjectImpl* object = nullptr;
        if (!place.objectScript.empty()) {
            fs.addFile("obj/init.lua", place.objectScript);
            object = addObject();
            ASSERT_NE(object, nullptr);
        }
        if (place.poke)
            place.poke(*this, object);
        for (int i = 0; i < 3; ++i)
            frame();
        EXPECT_EQ(count(place.stop), 1);
        if (place.dropped) {
            EXPECT_EQ(count(std::string("Lua function '") + place.dropped +
                            "' ran out of time and is no longer called."),
                      1);
        }
        // The host goes on, and quickly: nothing is stopped again. Five frames that each ran into
        // the budget would take five budgets; a loaded sanitizer build needs some of one.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_LT(secondsSince(start), 4 * kCallSeconds);
        EXPECT_EQ(count("ran longer than"), 1);

        engine->deleteAllObjects();
        fs.addFile("lua/system/main.lua", kSystemScript);
        engine->reloadLua();
        frame();
        clearLog();
    }
}

// The caller's clock runs on while an object it spawns runs its init: the init has its own
// budget and ends, and the caller, now past its own, stops as soon as control is back in it.
TEST_F(ScriptBudget, ACallIntoAnotherStateCountsForTheCallerToo)
{
    fs.addFile("obj/init.lua", kObjectBase + "function init() local t = HighPerfTimer() while t:stop() < 400 do end "
                                             "logInfo('init done') end");
    engine->queueLuaCommand("BeamEngine:spawnObject('obj', float3(0, 0, 0)) logInfo('chunk done')");
    frame();
    EXPECT_EQ(count("init done"), 1);
    EXPECT_EQ(indexOf("chunk done"), -1);
    EXPECT_EQ(
        count("S0|*** FATAL LUA ERROR: [string \"engine\"]:1: S0|'engine' ran longer than 0.2 s and was stopped"), 1);
    EXPECT_EQ(engine->getSlotCount(), 1);
}

// The budgets of the frame tests, and a call's work: two calls fit in a frame's budget, the third
// is cut by it, each with a tenth of a second to spare for a loaded machine.
constexpr double kFrameCallSeconds = 0.5;
constexpr double kFrameInitSeconds = 1.2;
constexpr double kFrameSeconds = 0.6;
const std::string kBurn = "local function burn() local t = HighPerfTimer() while t:stop() < 250 do end end\n";

struct Multiplier {
    const char* name;
    std::string systemScript;  // empty: the usual one
    std::string objectScript;  // empty: no object is added
    std::function<void(ScriptBudget&, BeamObjectImpl*)> poke;
    float frameSeconds;        // the host frame's dt: 0.04 makes 80 substeps
    std::string stop;          // the line of the stop
    std::string notRun;        // the frame's one line for what was not run, or empty
    const char* ran;           // logged with a count each time the multiplied work ran
    int mostRuns;
    std::string objectInit = {};  // the spawned object's init.lua, or empty
};

// Each way a script found to multiply the budget of one call, tried with budgets small enough
// for a test: the host frames end within about the frame budget, and what was to be multiplied
// ran only as often as the budget allows.
TEST_F(ScriptBudget, EveryWayToMultiplyTheBudgetEndsWithTheFrame)
{
    const ScopedLuaLimits limits(kFrameCallSeconds, kFrameInitSeconds, luaLimits().memoryBytes, kFrameSeconds);
    const std::string countedBurn = kBurn + "ran = (ran or 0) + 1 logInfo('ran ' .. ran) burn()";
    const std::string spawnLoop = "function graphicsStep() while true do "
                                  "BeamEngine:spawnObject('obj', float3(0, 0, 0)) ran = (ran or 0) + 1 "
                                  "logInfo('ran ' .. ran) BeamEngine:deleteAllObjects() end end";
    const auto burningInit = [](int ms) {
        return kObjectBase + "local plainInit = init function init(dir) local t = HighPerfTimer() "
                             "while t:stop() < " + std::to_string(ms) + " do end plainInit(dir) end";
    };
    const Multiplier rows[] = {
        {"physicsStep, 80 calls a frame", "", kObjectBase + "function physicsStep() " + countedBurn + " end", {},
         0.04f, "V0|'physicsStep' was stopped: the state used up its 0.6 s of script time for this frame", "", "ran ",
         3},
        {"chunks queued on the object", "", kObjectBase,
         [countedBurn](ScriptBudget&, BeamObjectImpl* object) {
             for (int i = 0; i < 60; ++i)
                 object->queueLuaCommand(countedBurn.c_str(), false);
         },
         0.002f, "V0|'string' was stopped: the state used up its 0.6 s of script time for this frame",
         "V0|script time for this frame used up (0.6 s): 'string' and the state's later calls this frame are not run",
         "ran ", 3},
        {"chunks queued on the engine", "", "",
         [countedBurn](ScriptBudget& test, BeamObjectImpl*) {
             for (int i = 0; i < 60; ++i)
                 test.theEngine().queueLuaCommand(countedBurn.c_str());
         },
         0.002f, "S0|'engine' was stopped: the state used up its 0.6 s of script time for this frame",
         "S0|script time for this frame used up (0.6 s): 'engine' and the state's later calls this frame are not run",
         "ran ", 3},
        // The spawned object's init runs past the caller's budget within its own: the caller stops
        // before its next instruction.
        {"graphicsStep spawning objects whose init runs long", spawnLoop, "", {}, 0.002f,
         "S0|'graphicsStep' ran longer than 0.5 s and was stopped", "", "ran ", 0, burningInit(800)},
        {"graphicsStep spawning objects whose init is short", spawnLoop, "", {}, 0.002f,
         "S0|'graphicsStep' ran longer than 0.5 s and was stopped", "", "ran ", 12, burningInit(50)},
    };
    for (const Multiplier& m : rows) {
        SCOPED_TRACE(m.name);
        clearLog();
        if (!m.objectInit.empty())
            fs.addFile("obj/init.lua", m.objectInit);
        if (!m.objectScript.empty())
            fs.addFile("obj/init.lua", m.objectScript);
        if (!m.systemScript.empty()) {
            fs.addFile("lua/system/main.lua", m.systemScript);
            engine->reloadLua();
        }
        BeamObjectImpl* object = m.objectScript.empty() ? nullptr : addObject();
        if (!m.objectScript.empty()) {
            ASSERT_NE(object, nullptr);
        }
        if (m.poke)
            m.poke(*this, object);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            engine->update(m.frameSeconds);
            engine->waitForPhysicsFrame();
        }
        // Unbounded, each would take from seconds to for ever; a budget's overrun is a watchdog
        // look, and a loaded sanitizer build needs some more.
        EXPECT_LT(secondsSince(start), 3 * (kFrameSeconds + 0.5) + kFrameInitSeconds);
        EXPECT_EQ(count(m.stop), 1);
        if (!m.notRun.empty()) {
            EXPECT_EQ(count(m.notRun), 1);  // once, not once for each call left out
        }
        const int runs = int(linesStartingWith(m.ran).size());
        EXPECT_LE(runs, m.mostRuns);
        EXPECT_GE(runs, m.mostRuns > 0 ? 1 : 0);

        engine->deleteAllObjects();
        fs.addFile("obj/init.lua", kRecordingObjectScript);
        fs.addFile("lua/system/main.lua", kSystemScript);
        engine->reloadLua();
        frame();
    }
}

// The collector tuned so that every step the engine makes would be a whole cycle of a large
// heap: the tuning is held in range, and a cycle takes many frames again. A cycle that ended
// since the last frame shows as the last frame's key gone from a weak table.
TEST_F(ScriptBudget, CollectorStepsStayStepsWhateverTheTuning)
{
    const ScopedLuaLimits limits(1.0, 5.0, luaLimits().memoryBytes);
    fs.addFile("lua/system/main.lua", "hoard = {} for i = 1, 2e5 do hoard[i] = {i} end\n"
                                      "collectgarbage('setpause', 0) collectgarbage('setstepmul', 2 ^ 30)\n"
                                      "weak = setmetatable({}, {__mode = 'k'}) weak[{}] = true cycles = 0\n"
                                      "function graphicsStep()\n"
                                      "  if next(weak) == nil then cycles = cycles + 1 end\n"
                                      "  weak[{}] = true\n"
                                      "end\n");
    engine->reloadLua();
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        frame();
    const double seconds = secondsSince(start);
    std::string cycles;
    ASSERT_EQ(engine->systemLua()->executeChunk("return cycles", 13, "engine", &cycles), 0);
    // A whole cycle at every step would end one each frame; held in range, a cycle of this
    // heap takes tens of frames.
    EXPECT_LE(std::stoi(cycles), 2);
    // A whole cycle of this heap each frame took about a second for the 20 frames in a Release
    // build; a loaded sanitizer build is allowed several times that, the count above being the test.
    EXPECT_LT(seconds, 6.0);
}

class FrameBudget : public LuaTest {
protected:
    int run(Lua& lua, const std::string& code, std::string* result = nullptr)
    {
        return lua.executeChunk(code.data(), code.size(), "engine", result);
    }
};

// The calls of one frame share its budget: the one that runs into its end is stopped, the ones
// after it are not run (one line says so), and the next frame runs them again. The wrapper's own
// calls run whatever is left.
TEST_F(FrameBudget, OneFramesCallsShareItsBudget)
{
    const ScopedLuaLimits limits(kFrameCallSeconds, kFrameInitSeconds, luaLimits().memoryBytes, kFrameSeconds);
    Lua lua("S0");
    lua.initialize(nullptr, nullptr);
    const std::string burn = kBurn + "burn()";
    ASSERT_EQ(run(lua, "function f() end weak = setmetatable({}, {__mode = 'k'}) weak[{}] = true"), 0);
    // Until its owner starts a frame, a state has only its calls' budgets.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(lua, burn), 0);

    lua.renewFrameBudget();
    EXPECT_EQ(run(lua, burn), 0);
    EXPECT_EQ(run(lua, burn), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(lua, burn), 1);
    EXPECT_LT(secondsSince(start), 0.1 + 0.3);  // what was left, and a watchdog look or so more
    EXPECT_EQ(sink.matching("S0|*** FATAL LUA ERROR: [string \"engine\"]:1: S0|'engine' was stopped: the state used "
                            "up its 0.6 s of script time for this frame")
                  .size(),
              1u);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(lua, "ran = true"), 1);
    EXPECT_EQ(run(lua, "ran = true"), 1);
    EXPECT_LT(secondsSince(start), 0.25);  // not run: no burn's quarter second, even on a loaded machine
    EXPECT_EQ(sink.matching("S0|script time for this frame used up (0.6 s): 'engine' and the state's later calls "
                            "this frame are not run")
                  .size(),
              1u);
    // No collector step either: the weak key made before stays through any number of them.
    for (int i = 0; i < 2000; ++i)
        lua.updateCore();
    EXPECT_GE(lua.referenceGlobal("f"), 0);

    lua.renewFrameBudget();
    std::string result;
    EXPECT_EQ(run(lua, "return tostring(ran)", &result), 0);
    EXPECT_EQ(result, "nil");
    EXPECT_EQ(run(lua, "return tostring(next(weak) ~= nil)", &result), 0);
    EXPECT_EQ(result, "true");
    for (int i = 0; i < 2000; ++i)
        lua.updateCore();
    EXPECT_EQ(run(lua, "return tostring(next(weak) ~= nil)", &result), 0);
    EXPECT_EQ(result, "false");
}

} // namespace
} // namespace VadiZov::testing
