#include "lua/binding/blua_binding_place.h"

#include <cstdio>
#include <cstring>

namespace VadiZov::LuaBinding {

namespace {

// A member is called from Lua directly, or through a lookup function (a property set runs
// under __newindex): the script's frame is one of the first few.
constexpr int kFramesLookedAt = 4;
// Chunk names are the script's to choose: a long one is not shown.
constexpr size_t kChunkNameChars = 160;

// The name a chunk was given: a file's path, "engine", "string", or one marked with "@" or "=".
// A chunk loaded from a string without a name is named by its code, which names no place.
bool chunkName(const char* source, char* out, size_t size)
{
    const bool marked = *source == '@' || *source == '=';
    if (marked)
        ++source;
    size_t length = 0;
    for (; *source; ++source) {
        const auto c = static_cast<unsigned char>(*source);
        if (c < 0x20 || c == 0x7f || length + 1 >= size)
            return false;
        if (!marked && std::strchr("()[]{}=;,'\"`", c))
            return false;
        out[length++] = char(c);
    }
    out[length] = '\0';
    return length > 0;
}

} // namespace

size_t writeScriptPlace(void* state, char* out, size_t size)
{
    auto* L = static_cast<lua_State*>(state);
    lua_Debug frame;
    for (int level = 1; level <= kFramesLookedAt && lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sl", &frame) || frame.currentline <= 0 || !frame.source)
            continue;
        char chunk[kChunkNameChars + 1];
        if (!chunkName(frame.source, chunk, sizeof chunk))
            return 0;
        const int written = std::snprintf(out, size, "%s:%d", chunk, frame.currentline);
        return written < 0 ? 0 : (size_t(written) < size ? size_t(written) : size - 1);
    }
    return 0;
}

} // namespace VadiZov::LuaBinding
