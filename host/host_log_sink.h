// The host's log sink: every message the library logs goes to standard output. The library
// logs from the host thread and from its physics threads, and the host prints its own lines
// between them, so a message and its newline leave in one write: no line is ever split.
// The sink also counts the errors, for the summary: a run with errors is seen at a glance.
#pragma once

#include <cstdio>
#include <string>

#include "platform/critical_section.h"
#include "velkor/host.h"

namespace VadiZov::host {

struct LoggedErrors {
    // Error-level messages, each repeat the library counted instead of logging included.
    long count = 0;
    // The first line of the first and of the last error message.
    std::string first, last;
};

class StreamLogSink final : public LogSink {
public:
    explicit StreamLogSink(std::FILE* out) : out_(out) {}
    void log(int level, const char* text, bool newline) override;
    LoggedErrors errors() const;

private:
    void countError(const std::string& text);
    bool countRepeats(const std::string& text);

    std::FILE* out_;
    mutable platform::CriticalSection lock_;
    std::string line_;  // reused under the lock, so a message costs no allocation once it has grown
    LoggedErrors errors_;
};

} // namespace VadiZov::host
