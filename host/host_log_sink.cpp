#include "host/host_log_sink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/host_trace.h"

namespace VadiZov::host {

namespace {

constexpr int kErrorLevel = 3;
// The library's count of an error it logged once and then held back as it came again.
constexpr const char* kRepeatCount = "*** repeated ";
// An error named in the summary is cut to one line of this many characters.
constexpr size_t kErrorChars = 300;

std::string firstLine(const std::string& text)
{
    const size_t end = std::min(text.find('\n'), kErrorChars);
    return text.substr(0, end);
}

} // namespace

void StreamLogSink::log(int level, const char* text, bool newline)
{
    const size_t length = text ? std::char_traits<char>::length(text) : 0;
    trace("LogSink::log(%d, %zu chars, %d)", level, length, newline ? 1 : 0);
    platform::CriticalSectionGuard guard(lock_);
    line_.assign(text ? text : "", length);
    if (level == kErrorLevel)
        countError(line_);
    if (newline)
        line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

// The library's count of held-back repeats: "*** repeated N more time(s): TEXT". A script's own
// logError can write the same words; it can only make the count larger, never carry it past
// what a long holds (where it would turn negative and the summary would show no errors).
bool StreamLogSink::countRepeats(const std::string& text)
{
    const size_t at = text.find(kRepeatCount);
    if (at == std::string::npos || text.find_first_not_of('\n') != at)
        return false;
    const long repeats = std::strtol(text.c_str() + at + std::strlen(kRepeatCount), nullptr, 10);
    if (repeats > 0)
        errors_.count += std::min(repeats, std::numeric_limits<long>::max() - errors_.count);
    return true;
}

void StreamLogSink::countError(const std::string& text)
{
    if (countRepeats(text))
        return;
    if (errors_.count < std::numeric_limits<long>::max())
        ++errors_.count;
    errors_.last = firstLine(text);
    if (errors_.count == 1)
        errors_.first = errors_.last;
}

LoggedErrors StreamLogSink::errors() const
{
    platform::CriticalSectionGuard guard(lock_);
    return errors_;
}

} // namespace VadiZov::host
