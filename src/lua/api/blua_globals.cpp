// The global Lua functions that are not members of a class: logging, table dump, hexdump.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/blog.h"
#include "base/bscript_call.h"
#include "lua/api/blua_api.h"
#include "lua/binding/blua_binding.h"
#include "lua/blua_output_file.h"
#include "lua/blua_table_ref.h"
#include "velkor/types.h"

namespace VadiZov {

namespace {

// A nil text arrives as null and is logged as an empty line.
const char* textOrEmpty(const char* text) { return text ? text : ""; }

void luaLogDebug(const char*) {}
void luaLogInfo(const char* text) { logMessage(LOG_INFO, textOrEmpty(text), true); }
// A script's own warnings and errors are its text as it wrote it: no place is added.
void scriptsOwnText(int level, const char* text)
{
    const ScriptCallScope own(nullptr, nullptr);
    logMessage(level, textOrEmpty(text), true);
}

void luaLogWarn(const char* text) { scriptsOwnText(LOG_WARN, text); }
void luaLogError(const char* text) { scriptsOwnText(LOG_ERROR, text); }
void luaLogAlways(const char* text) { logMessage(LOG_ALWAYS, textOrEmpty(text), true); }
void luaLogAlwaysNoNewline(const char* text) { logMessage(LOG_ALWAYS, textOrEmpty(text), false); }
void luaSetLogLevel(int level) { setLogLevel(level); }
void luaBench() {}

Vector3 float3ToVector3(const float3& v) { return Vector3{v.x, v.y, v.z}; }

// Scripts can only pass nil as data: nothing is dumped from a null pointer.
void luaHexdump(const void* data, int length)
{
    if (data && length > 0)
        hexdump(data, unsigned(length));
}

// Nesting deeper than this is written as a comment rather than followed.
constexpr int kMaxDumpDepth = 32;

// Every dump begins with this, which is how a later dump knows a file it may replace.
constexpr const char* kDumpMark = "// automatically dumped via coreLua dumpTableToFile: ";
// What one dump may write: the most a script can read back through the host's file system.
constexpr uint64_t kMaxDumpBytes = uint64_t(256) << 20;

void writeText(LuaOutputFile& file, const char* text) { file.write(text, std::strlen(text)); }

// A Lua string literal: no key or value can end its line.
void writeQuoted(LuaOutputFile& file, const char* text, size_t length)
{
    file.write("\"", 1);
    file.writeEscaped(text, length, "\"\\");
    file.write("\"", 1);
}

// Writes a key or a scalar value; tables are handled by the caller.
void writeScalar(lua_State* L, int index, LuaOutputFile& file)
{
    char text[64];
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
        writeText(file, text);
        break;
    case LUA_TBOOLEAN: writeText(file, lua_toboolean(L, index) ? "true" : "false"); break;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* value = lua_tolstring(L, index, &length);
        writeQuoted(file, value, length);
        break;
    }
    default:
        std::snprintf(text, sizeof text, "\"<%s>\"", luaL_typename(L, index));
        writeText(file, text);
        break;
    }
}

// Writes the entries of the table on top of the stack, one per line, nested tables indented.
void writeTableBody(lua_State* L, LuaOutputFile& file, int depth, std::vector<const void*>& path)
{
    const int table = lua_gettop(L);
    path.push_back(lua_topointer(L, table));
    const std::string indent(size_t(depth) * 2, ' ');
    lua_pushnil(L);
    while (!file.lost() && lua_next(L, table) != 0) {
        file.write(indent);
        file.write("[", 1);
        writeScalar(L, -2, file);
        writeText(file, "] = ");
        if (lua_istable(L, -1)) {
            bool cycle = false;
            for (const void* seen : path)
                cycle = cycle || seen == lua_topointer(L, -1);
            if (cycle)
                writeText(file, "nil, -- cycle\n");
            else if (depth >= kMaxDumpDepth)
                writeText(file, "nil, -- too deep\n");
            else {
                writeText(file, "{\n");
                writeTableBody(L, file, depth + 1, path);
                file.write(indent);
                writeText(file, "},\n");
            }
        } else {
            writeScalar(L, -1, file);
            writeText(file, ",\n");
        }
        lua_pop(L, 1);
    }
    // A walk the lost file ended leaves its key: the table's caller must find its own on top.
    lua_settop(L, table);
    path.pop_back();
}

const char* dumpRefusal(LuaOutputFile::Refusal why)
{
    switch (why) {
    case LuaOutputFile::Refusal::NoFileSystem: return "no filesystem provided";
    case LuaOutputFile::Refusal::NotOwn: return "it is a file this call did not write";
    default: return "the file system did not open it for writing";
    }
}

bool dumpTableToFile(LuaTableRef table, const char* path)
{
    path = textOrEmpty(path);
    lua_State* L = table.state();
    // Room for the deepest walk up front, so no Lua error can come once the file is open.
    luaL_checkstack(L, 3 * kMaxDumpDepth + 8, "dumpTableToFile");
    // Scripts name the file: it is written where io.open would write it, and an existing file is
    // replaced only when an earlier dump wrote it.
    LuaOutputFile::Refusal why;
    std::unique_ptr<LuaOutputFile> file = LuaOutputFile::open(path, kDumpMark, kMaxDumpBytes, &why);
    if (!file) {
        logFormat(LOG_ERROR, "dumpTableToFile: cannot write '%s': %s", path, dumpRefusal(why));
        table.release();
        return false;
    }
    writeText(*file, kDumpMark);
    file->writeEscaped(path, std::strlen(path));
    writeText(*file, "\n{\n");
    table.push(L);
    std::vector<const void*> tablePath;
    writeTableBody(L, *file, 1, tablePath);
    lua_pop(L, 1);
    writeText(*file, "}\n");
    const bool overLimit = file->overLimit();
    const bool whole = file->close();
    table.release();
    if (!whole) {
        if (overLimit)
            logFormat(LOG_ERROR, "dumpTableToFile: '%s' is cut short: a dump holds at most %llu MiB", path,
                      static_cast<unsigned long long>(kMaxDumpBytes >> 20));
        else
            logFormat(LOG_ERROR, "dumpTableToFile: '%s' is cut short: the file system took no more", path);
        return false;
    }
    return true;
}

} // namespace

void registerLuaGlobalFunctions(LuaBinding::Namespace& scope)
{
    scope.addFunction("logDebug", &luaLogDebug)
        .addFunction("logInfo", &luaLogInfo)
        .addFunction("logWarn", &luaLogWarn)
        .addFunction("logError", &luaLogError)
        .addFunction("logAlways", &luaLogAlways)
        .addFunction("setLogLevel", &luaSetLogLevel)
        .addFunction("logAlwaysNoNewline", &luaLogAlwaysNoNewline)
        .addFunction("dumpTableToFile", &dumpTableToFile)
        .addFunction("float3_2_Vector3", &float3ToVector3)
        .addFunction("bench", &luaBench)
        .addFunction("hexdump", &luaHexdump);
}

} // namespace VadiZov
