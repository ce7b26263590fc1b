/*
 * Keeps each thread's innermost marked script call; a scope saves the pair it replaces and
 * restores it when destroyed, and currentScriptPlace asks that pair's writer.
 */
#include "base/bscript_call.h"

namespace VadiZov {

namespace {

struct ScriptCall {
    void* state;
    ScriptPlaceWriter writer;
};
thread_local ScriptCall t_scriptCall{nullptr, nullptr};

} // namespace

ScriptCallScope::ScriptCallScope(void* state, ScriptPlaceWriter writer) noexcept
    : outerState_(t_scriptCall.state), outerWriter_(t_scriptCall.writer)
{
    t_scriptCall = {state, writer};
}

ScriptCallScope::~ScriptCallScope() { t_scriptCall = {outerState_, outerWriter_}; }

size_t currentScriptPlace(char* out, size_t size)
{
    if (size == 0)
        return 0;
    out[0] = '\0';
    const ScriptCall call = t_scriptCall;
    // A null state or writer means no place, leaving out empty.
    return call.state && call.writer ? call.writer(call.state, out, size) : 0;
}

} // namespace VadiZov
