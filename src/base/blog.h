// The library-wide log: a minimum level, a repeat filter, the host's sink and an optional log
// file. Reached from every thread (host, physics worker, core threads, every Lua state).
#pragma once

#include <string>

namespace VadiZov {

class FilePure;

enum LogLevel { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3, LOG_ALWAYS = 4 };

// A warning or error logged while a script's call into the library runs ends with the place of
// that call, " (at <chunk>:<line>)" (base/bscript_call.h). A warning or error dropped as a repeat
// of the last message is counted; when another message passes, "*** repeated <n> more times:
// <text>" ("time" for one) is logged first, at the repeated message's level.
void logMessage(int level, const char* text, bool newline);
// Logs "*** repeated <count> more times: <text>" at `level`, for a message its source held back
// as a repeat (a callback that raises the same error every substep).
void logRepeatCount(int level, const char* text, long count);
// Logs the count of the last message's repeats now, if any (the library's teardown).
void flushLogRepeats();
void logFormat(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* text);
void logErrorNoNewline(const char* text);
void logWarn(const char* text);
void logInfo(const char* text);
void logAlways(const char* text);
void logAlwaysNoNewline(const char* text);
void logDebug(const char* text);  // debug text is discarded
int setLogLevel(int level);       // 0 leaves the minimum level unchanged; returns the argument
int getLogLevel();

// Opens the log file through the host file system; null without one. Messages go to the new
// file from now on; the library never closes a log file, the earlier one included: it is the
// host's.
FilePure* openLogFile(const char* path);
int flushLog();
// Stops writing to the log file without closing it (the engine's teardown, so that the host may
// close it then).
void forgetLogFile();

// Logs "%s (%s:%d) failed with error %d: %s" with the calling thread's last platform error.
void reportWin32Error(const char* function, const char* file, int line);
// Logs the bytes as lines of 16; returns the number of positions (length rounded up to 16).
unsigned hexdump(const void* data, unsigned length);
std::string toUpper(const std::string& text);

// Forgets the repeat memory and restores the minimum level (tests only).
void resetLogStateForTests();

} // namespace VadiZov
