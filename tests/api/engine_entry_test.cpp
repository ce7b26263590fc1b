#include <gtest/gtest.h>

#include "engine/bengine.h"
#include "base/bglobals.h"
#include "base/blog.h"
#include "base/bsettings.h"
#include "tests/support/recording_host.h"
#include "tests/support/stored_file_system.h"
#include "tests/support/thread_count.h"
#include "tests/support/scoped_settings.h"
#include "velkor/velkor.h"

using namespace VadiZov;
using VadiZov::testing::RecordingLogSink;

namespace {

class RecordingGameEngine final : public VadiZov::testing::NullGameEngine {
public:
    void setTimeScale(float scale) override { scales.push_back(scale); }
    std::vector<float> scales;
};

class EngineEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLogStateForTests();
        Settings::fps = 2000.0f;
        Settings::fpsRealtime = 2000.0f;
        g_savedTimeScale = 1.0f;
    }
    void TearDown() override
    {
        g_logSink = nullptr;
        g_gameEngine = nullptr;
        resetLogStateForTests();
    }
    RecordingLogSink sink;
    VadiZov::testing::ScopedSettings settings;
};

} // namespace

TEST_F(EngineEntry, VersionNeedsNoEngineAndNullDestroyIsIgnored)
{
    EXPECT_EQ(getBeamEngineVersion(), 1);
    destroyBeamEngine(nullptr);
    EXPECT_EQ(g_engine, nullptr);
}

TEST_F(EngineEntry, InitLogsTheBannerEvenAboveTheMinimumLevel)
{
    setLogLevel(5);
    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&sink);
    engine->init();
    EXPECT_EQ(g_engine, static_cast<BeamEngineImpl*>(engine));
    const std::vector<std::string> expected = {" *******************", " *** SOLVANTE v2 ***", " *******************"};
    // the first and last lines are equal but do not follow each other, so both pass the filter
    EXPECT_EQ(sink.texts(), expected);
    for (const auto& line : sink.lines) {
        EXPECT_EQ(line.level, LOG_ALWAYS);
        EXPECT_TRUE(line.newline);
    }
    destroyBeamEngine(engine);
    EXPECT_EQ(g_engine, nullptr);
}

TEST_F(EngineEntry, PauseSavesTheTimeScaleAndResumeRestoresIt)
{
    RecordingGameEngine game;
    auto* engine = static_cast<BeamEngineImpl*>(getBeamEngine());
    engine->setGameEngine(&game);
    engine->init();

    engine->setSimulationTimeScale(0.5f);
    EXPECT_FLOAT_EQ(Settings::fps, 1000.0f);
    EXPECT_FLOAT_EQ(engine->getSimulationTimeScale(), 0.5f);

    EXPECT_FALSE(engine->setEnabled(false));
    EXPECT_FALSE(engine->getEnabled());
    EXPECT_FLOAT_EQ(Settings::fps, 0.0f);
    EXPECT_FALSE(engine->setEnabled(false));  // pausing twice keeps the first saved scale
    EXPECT_TRUE(engine->setEnabled(true));
    EXPECT_TRUE(engine->getEnabled());
    EXPECT_FLOAT_EQ(Settings::fps, 1000.0f);
    EXPECT_TRUE(engine->setEnabled(true));  // enabling while enabled changes nothing
    EXPECT_FLOAT_EQ(Settings::fps, 1000.0f);

    const std::vector<std::string> expectedEvents = {"engineEvent('timescale',0.500000)",
                                                     "engineEvent('timescale',0.000000)",
                                                     "engineEvent('timescale',0.500000)"};
    EXPECT_EQ(engine->queuedCommands(), expectedEvents);
    const std::vector<float> expectedScales = {0.5f, 0.0f, 0.5f};
    EXPECT_EQ(game.scales, expectedScales);
    destroyBeamEngine(engine);
}

TEST_F(EngineEntry, NegativeTimeScaleIsQueuedWithItsSignAndActsAsItsMagnitude)
{
    RecordingGameEngine game;
    auto* engine = static_cast<BeamEngineImpl*>(getBeamEngine());
    engine->setGameEngine(&game);
    engine->init();
    engine->setSimulationTimeScale(-0.25f);
    EXPECT_FLOAT_EQ(Settings::fps, 500.0f);
    ASSERT_EQ(engine->queuedCommands().size(), 1u);
    EXPECT_EQ(engine->queuedCommands()[0], "engineEvent('timescale',-0.250000)");
    ASSERT_EQ(game.scales.size(), 1u);
    EXPECT_FLOAT_EQ(game.scales[0], 0.25f);
    destroyBeamEngine(engine);
}

TEST_F(EngineEntry, CrashReportLogsAnErrorAndFlushesTheLog)
{
    VadiZov::testing::RecordingFileSystem fs;
    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&sink);
    engine->setFileSystem(&fs);
    ASSERT_NE(engine->openLogFile("velkor.log"), nullptr);
    EXPECT_EQ(engine->onCrashReport(), 7);  // the file's flush result
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back().level, LOG_ERROR);
    EXPECT_EQ(sink.lines.back().text, "triggered crash report ...\n");
    EXPECT_EQ(fs.files[0]->flushed, 1);
    destroyBeamEngine(engine);
    g_fileSystem = nullptr;
}

// The host owns every log file it had the engine open: the library never closes one, and stops
// writing when the engine is destroyed, so the host closes each exactly once, afterwards.
TEST_F(EngineEntry, LogFilesAreTheHostsToCloseAfterTheEngineIsGone)
{
    VadiZov::testing::RecordingFileSystem fs;
    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&sink);
    engine->setFileSystem(&fs);
    FilePure* first = engine->openLogFile("first.log");
    ASSERT_NE(first, nullptr);
    logInfo("to the first");
    FilePure* second = engine->openLogFile("second.log");
    ASSERT_NE(second, nullptr);
    logInfo("to the second");
    destroyBeamEngine(engine);
    ASSERT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.files[0]->closed, 0);
    EXPECT_EQ(fs.files[1]->closed, 0);
    EXPECT_EQ(fs.files[0]->contents, "INFO |to the first\n");
    EXPECT_EQ(fs.files[1]->contents.rfind("INFO |to the second\n", 0), 0u);  // the teardown's lines follow

    first->close();
    second->close();
    const std::string written = fs.files[1]->contents;
    logInfo("after the engine");
    EXPECT_EQ(fs.files[1]->contents, written);
    EXPECT_EQ(fs.files[0]->closed, 1);
    EXPECT_EQ(fs.files[1]->closed, 1);
    g_fileSystem = nullptr;
}

// Before init there are no slots: the refusal says so instead of counting slots in use.
TEST_F(EngineEntry, AddObjectBeforeInitIsRefusedWithItsReason)
{
    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&sink);
    EXPECT_EQ(engine->addObject("vehicles/box", 0, 0, 0, 0, 0, 0, 1, nullptr), nullptr);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back().level, LOG_ERROR);
    EXPECT_EQ(sink.lines.back().text, "*** addObject: the engine has no object slots before init()");
    destroyBeamEngine(engine);
}

// Nothing of the library outlives destroyBeamEngine: the trace file a script opened is handed
// over whole and closed, the log file is let go of (the host closes it; a later line does not
// reach it), and no thread of the engine or of its scripts' watchdog still runs.
TEST_F(EngineEntry, DestroyLeavesNothingOfTheEngineRunningOrOpen)
{
    constexpr int kFrames = 5;
    const int threadsBefore = VadiZov::testing::threadCount();
    VadiZov::testing::StoredFileSystem fs;
    fs.files["lua/system/main.lua"] = "function graphicsStep(dt) local x = dt end\n"
                                      "Lua:enableStackTraceFile('written/trace.txt', true)\n";
    BeamEngine* engine = getBeamEngine();
    engine->setLogSink(&sink);
    engine->setFileSystem(&fs);
    ASSERT_NE(engine->openLogFile("velkor.log"), nullptr);
    engine->init();
    for (int frame = 0; frame < kFrames; ++frame)
        engine->update(0.01f);
    EXPECT_GT(VadiZov::testing::threadCount(), threadsBefore);
    destroyBeamEngine(engine);

    EXPECT_EQ(VadiZov::testing::threadCountSettledTo(threadsBefore), threadsBefore);
    const std::string trace = fs.files["written/trace.txt"];
    ASSERT_EQ(trace.rfind("Lua stack trace start\n", 0), 0u);
    EXPECT_EQ(trace.back(), '\n');
    size_t calls = 0;
    for (size_t at = trace.find("main.lua:1|Lua|CALL|"); at != std::string::npos;
         at = trace.find("main.lua:1|Lua|CALL|", at + 1))
        ++calls;
    EXPECT_EQ(calls, size_t(kFrames + 1));  // one graphicsStep as the engine starts, one a frame
    const std::string logged = fs.files["velkor.log"];
    logMessage(LOG_ERROR, "after the engine", true);
    EXPECT_EQ(fs.files["velkor.log"], logged);
    for (const auto& file : fs.opened)
        EXPECT_EQ(file->closed, file.get() != fs.opened.front().get()) << "only the log file is the host's to close";
    g_fileSystem = nullptr;
}

