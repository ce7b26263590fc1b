// The script call a native of the library answers on this thread. The Lua binding marks every
// call a script makes into the library for its duration; a warning or error the library logs
// meanwhile is about that call (a refused argument, most often), and the log adds the place in
// the script that made it, so an author can find the line.
#pragma once

#include <cstddef>

namespace VadiZov {

// Writes the place of the script's call ("vehicles/cart/init.lua:12") into out, terminated;
// returns its length, 0 when the place is unknown.
using ScriptPlaceWriter = size_t (*)(void* state, char* out, size_t size);

// Marks a script's call for the life of the scope; scopes nest (a native that runs a script
// that calls another). A scope without a writer hides the one around it: text a script logs
// itself is the script's own and gets no place.
class ScriptCallScope {
public:
    ScriptCallScope(void* state, ScriptPlaceWriter writer) noexcept;
    ~ScriptCallScope();
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    void* outerState_;
    ScriptPlaceWriter outerWriter_;
};

// The place of the script call running on this thread, as the writer gives it; 0 when none.
size_t currentScriptPlace(char* out, size_t size);

} // namespace VadiZov
