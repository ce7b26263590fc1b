// A fixture base that records every log line of a test case from a clean log state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bglobals.h"
#include "base/blog.h"
#include "tests/support/recording_host.h"

namespace VadiZov::testing {

// True when the log line is `text`, or `text` with the place of the script call it answers
// after it (" (at obj/init.lua:3)"): a test that looks for a refusal looks for its text.
inline bool isLogLine(const std::string& line, const std::string& text)
{
    return line == text || (line.rfind(text + " (at ", 0) == 0 && line.back() == ')');
}

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLogStateForTests();
        g_logSink = &sink;
    }
    void TearDown() override
    {
        g_logSink = nullptr;
        resetLogStateForTests();
    }
    std::vector<std::string> logged() { return sink.texts(); }
    std::vector<int> loggedLevels()
    {
        std::vector<int> levels;
        for (const auto& l : sink.lines)
            levels.push_back(l.level);
        return levels;
    }

    RecordingLogSink sink;
};

} // namespace VadiZov::testing
