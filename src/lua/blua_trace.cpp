#include "lua/blua_trace.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/blog.h"
#include "lua/blua_guard.h"
#include "lua/blua_output_file.h"
#include "platform/critical_section.h"

namespace VadiZov {

namespace {

// One file for all states. Object states write from their core threads while a script may
// replace the file on the host thread, so the file is only used or replaced under the lock.
platform::CriticalSection& traceLock()
{
    static platform::CriticalSection lock;
    return lock;
}
// A plain pointer: nothing of it may run as the library unloads, when the host's file may be gone.
LuaOutputFile* s_traceFile = nullptr;
const void* s_traceOwner = nullptr;

const char* eventTag(int event)
{
    switch (event) {
    case LUA_HOOKCALL: return "CALL";
    case LUA_HOOKRET: return "RETN";
    case LUA_HOOKLINE: return "LINE";
    case LUA_HOOKCOUNT: return "COUT";
    case LUA_HOOKTAILRET: return "TRLR";
    default: return "?  ";
    }
}

// A chunk name or function name is any text a script chose: escaped, so a name holding a line
// end cannot put a line of its own into the file.
void appendField(std::string& line, const char* text)
{
    if (text)
        line += escapeControlCharacters(text, std::strlen(text));
}

constexpr const char* kTraceMark = "Lua stack trace start\n";
// A full trace writes megabytes a second; past this the trace stops.
constexpr uint64_t kMaxTraceBytes = uint64_t(64) << 20;

// Under the lock. False when anything written was lost.
bool closeTraceFile()
{
    std::unique_ptr<LuaOutputFile> file(s_traceFile);
    s_traceFile = nullptr;
    s_traceOwner = nullptr;
    return !file || file->close();
}

} // namespace

bool startLuaStackTrace(lua_State* L, const void* owner, const char* path, bool full)
{
    {
        platform::CriticalSectionGuard guard(traceLock());
        closeTraceFile();
        LuaOutputFile::Refusal why;
        s_traceFile = LuaOutputFile::open(path, kTraceMark, kMaxTraceBytes, &why).release();
        if (!s_traceFile)
            return false;
        s_traceOwner = owner;
        s_traceFile->write(kTraceMark, std::strlen(kTraceMark));
    }
    const int mask = full ? (LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT) : LUA_MASKCALL;
    // The state's guard keeps the time budget's hook chained in front of the trace's.
    if (LuaStateGuard* guard = LuaStateGuard::of(L))
        guard->setTraceHook(luaStackTraceHook, mask);
    else
        lua_sethook(L, luaStackTraceHook, mask, 0);
    return true;
}

void stopLuaStackTraceOf(const void* owner)
{
    platform::CriticalSectionGuard guard(traceLock());
    if (s_traceFile && s_traceOwner == owner)
        closeTraceFile();
}

void stopLuaStackTrace()
{
    platform::CriticalSectionGuard guard(traceLock());
    closeTraceFile();
}

void luaStackTraceHook(lua_State* L, lua_Debug* event)
{
    lua_getinfo(L, "nSlu", event);
    // Made before the lock, which every core thread's trace shares: only the write is under it.
    std::string line;
    appendField(line, event->source ? event->source : "(unknown)");
    line += ':' + std::to_string(event->currentline) + '|';
    appendField(line, event->what);
    line += '|';
    line += eventTag(event->event);
    line += '|';
    appendField(line, event->namewhat);
    line += ' ';
    appendField(line, event->name);
    line += '\n';
    bool full = false;
    {
        platform::CriticalSectionGuard guard(traceLock());
        if (!s_traceFile)
            return;
        s_traceFile->write(line);
        if (!s_traceFile->lost())
            return;
        full = s_traceFile->overLimit();
        closeTraceFile();
    }
    if (full)
        logFormat(LOG_ERROR, "Lua stack trace stopped: the file holds at most %llu MiB",
                  static_cast<unsigned long long>(kMaxTraceBytes >> 20));
    else
        logFormat(LOG_ERROR, "Lua stack trace stopped: the file system took no more");
}

} // namespace VadiZov
