#include "base/blog.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bglobals.h"
#include "base/bscript_call.h"
#include "platform/critical_section.h"
#include "platform/last_error.h"
#include "velkor/host.h"

namespace VadiZov {

namespace {

// Guards the repeat memory and both outputs: messages come from every thread.
platform::CriticalSection& logLock()
{
    static platform::CriticalSection lock(1024);
    return lock;
}

int s_minimumLevel = LOG_INFO;
std::string s_lastText;
int s_lastLevel = -1;
bool s_lastNewline = true;
// Warnings and errors dropped as repeats of the last message since it passed.
long s_lastRepeats = 0;
FilePure* s_logFile = nullptr;

// The repeated text shown in a count, enough to tell which message it was.
constexpr int kRepeatedTextChars = 300;
// The place a script call's refusal names, the script's chunk name cut short.
constexpr size_t kPlaceChars = 256;

constexpr int kFileLineChars = 511;

void writeOneFileLine(int level, const char* text, size_t textLength, bool newline)
{
    char line[kFileLineChars + 1] = {};
    // Leave room for the line end so a long line keeps it.
    const int room = newline ? kFileLineChars : kFileLineChars + 1;
    const int length = int(textLength > size_t(kFileLineChars) ? size_t(kFileLineChars) : textLength);
    int written;
    switch (level) {
    case LOG_DEBUG: written = std::snprintf(line, room, "DBG  |%.*s", length, text); break;
    case LOG_INFO: written = std::snprintf(line, room, "INFO |%.*s", length, text); break;
    case LOG_WARN: written = std::snprintf(line, room, "WARN |%.*s", length, text); break;
    case LOG_ERROR: written = std::snprintf(line, room, "ERR  |%.*s", length, text); break;
    case LOG_ALWAYS: written = std::snprintf(line, room, "%.*s", length, text); break;
    default: written = std::snprintf(line, room, "LVL%d |%.*s", level, length, text); break;
    }
    size_t lineLength = written < 0 ? 0 : std::strlen(line);
    if (newline)
        line[lineLength++] = '\n';
    s_logFile->write(line, kFileLineChars, lineLength, 1);
}

// Every line of a message gets the prefix, so a message cannot pass for lines of another level.
// A line end at the very end of the text only ends its last line.
void writeFileLine(int level, const char* text, bool newline)
{
    for (;;) {
        const char* end = std::strchr(text, '\n');
        if (!end || end[1] == '\0') {
            writeOneFileLine(level, text, end ? size_t(end - text) : std::strlen(text), newline || end);
            return;
        }
        writeOneFileLine(level, text, size_t(end - text), true);
        text = end + 1;
    }
}

bool isDiagnostic(int level) { return level == LOG_WARN || level == LOG_ERROR; }

// Both outputs, under the lock.
void emit(int level, const char* text, bool newline)
{
    if (g_logSink)
        g_logSink->log(level, text, newline);
    if (s_logFile)
        writeFileLine(level, text, newline);
}

void emitRepeatCount(int level, const char* text, long count, bool afterNewline)
{
    char line[kRepeatedTextChars + 64];
    std::snprintf(line, sizeof line, "%s*** repeated %ld more time%s: %.*s", afterNewline ? "" : "\n", count,
                  count == 1 ? "" : "s", kRepeatedTextChars, text);
    emit(level, line, true);
}

// The count of the last message's dropped repeats, once they end.
void emitPendingRepeats()
{
    if (s_lastRepeats > 0)
        emitRepeatCount(s_lastLevel, s_lastText.c_str(), s_lastRepeats, s_lastNewline);
    s_lastRepeats = 0;
}

} // namespace

void logMessage(int level, const char* text, bool newline)
{
    if (!text)
        return;
    // A warning or error logged while a script's call runs answers that call: it names the line.
    std::string placed;
    if (isDiagnostic(level)) {
        char place[kPlaceChars];
        if (currentScriptPlace(place, sizeof place) > 0) {
            placed.append(text).append(" (at ").append(place).append(")");
            text = placed.c_str();
        }
    }
    platform::CriticalSectionGuard guard(logLock());
    if (level < s_minimumLevel && level != LOG_ALWAYS)
        return;
    if (level == s_lastLevel && s_lastText == text) {
        if (isDiagnostic(level))
            ++s_lastRepeats;
        return;
    }
    emitPendingRepeats();
    s_lastText = text;
    s_lastLevel = level;
    s_lastNewline = newline;
    emit(level, text, newline);
}

void logRepeatCount(int level, const char* text, long count)
{
    if (!text || count <= 0)
        return;
    platform::CriticalSectionGuard guard(logLock());
    if (level < s_minimumLevel && level != LOG_ALWAYS)
        return;
    emitPendingRepeats();
    emitRepeatCount(level, text, count, s_lastNewline);
    // The count is a line of its own: whatever comes next is no repeat of the line before it.
    s_lastText.clear();
    s_lastLevel = -1;
    s_lastNewline = true;
}

void flushLogRepeats()
{
    platform::CriticalSectionGuard guard(logLock());
    emitPendingRepeats();
}

void logFormat(int level, const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logMessage(level, buffer, true);
}

void logError(const char* text) { logMessage(LOG_ERROR, text, true); }
void logErrorNoNewline(const char* text) { logMessage(LOG_ERROR, text, false); }
void logWarn(const char* text) { logMessage(LOG_WARN, text, true); }
void logInfo(const char* text) { logMessage(LOG_INFO, text, true); }
void logAlways(const char* text) { logMessage(LOG_ALWAYS, text, true); }
void logAlwaysNoNewline(const char* text) { logMessage(LOG_ALWAYS, text, false); }
void logDebug(const char*) {}

int setLogLevel(int level)
{
    platform::CriticalSectionGuard guard(logLock());
    if (level != 0)
        s_minimumLevel = level;
    return level;
}

int getLogLevel()
{
    platform::CriticalSectionGuard guard(logLock());
    return s_minimumLevel;
}

FilePure* openLogFile(const char* path)
{
    if (!g_fileSystem)
        return nullptr;
    // The earlier file is the host's to close: the library only stops writing to it.
    FilePure* file = g_fileSystem->openFile(path ? path : "", "w");
    platform::CriticalSectionGuard guard(logLock());
    s_logFile = file;
    return file;
}

int flushLog()
{
    platform::CriticalSectionGuard guard(logLock());
    return s_logFile ? s_logFile->flush() : 0;
}

void forgetLogFile()
{
    platform::CriticalSectionGuard guard(logLock());
    s_logFile = nullptr;
}

void reportWin32Error(const char* function, const char* file, int line)
{
    const int code = platform::getLastError();
    const std::string message = platform::errorText(code);
    logFormat(LOG_ERROR, "%s (%s:%d) failed with error %d: %s", function, file, line, code, message.c_str());
}

unsigned hexdump(const void* data, unsigned length)
{
    if (!data)
        return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const unsigned positions = (length + 15u) / 16u * 16u;
    for (unsigned offset = 0; offset < length; offset += 16) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "0x%06x: ", offset);
        for (unsigned i = 0; i < 16; ++i) {
            if (offset + i < length)
                n += std::snprintf(line + n, sizeof line - n, "%02x ", bytes[offset + i]);
            else
                n += std::snprintf(line + n, sizeof line - n, "   ");
        }
        for (unsigned i = 0; i < 16; ++i) {
            char c = ' ';
            if (offset + i < length)
                c = std::isprint(bytes[offset + i]) ? char(bytes[offset + i]) : '.';
            line[n++] = c;
        }
        line[n] = '\0';
        logMessage(LOG_INFO, line, true);
    }
    return positions;
}

std::string toUpper(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void resetLogStateForTests()
{
    platform::CriticalSectionGuard guard(logLock());
    s_minimumLevel = LOG_INFO;
    s_lastText.clear();
    s_lastLevel = -1;
    s_lastNewline = true;
    s_lastRepeats = 0;
}

} // namespace VadiZov
