/*
 * Calls an object's Lua callbacks through registry references and folds an error that repeats into
 * one count. cacheCallbacks must run once the state is loaded: it flushes and clears the error
 * records, then takes a reference to each global and stamps them with the wrapper's generation.
 * call skips any callback whose reference is negative or stamped with an older generation. A
 * failed call passes through heldAsRepeat, which keeps each callback's last error (its length and
 * at most 4096 characters) and counts the repeats until reportRepeats logs them. The destructor
 * flushes every count.
 */
#include "object/bobject_lua_script.h"

#include <algorithm>

#include "base/blog.h"
#include "lua/blua.h"
#include "lua/blua_error_text.h"
#include "lua/binding/blua_binding_core.h"
#include "object/bobject_records.h"

namespace VadiZov {

namespace {

// Indexed by ObjectCallback's value, so the names must stay in the enum's order.
const char* const kCallbackNames[kObjectCallbackCount] = {
    "graphicsStep", "graphicsStepLocal", "physicsStep",     "beamBroken", "beamDeformed",
    "vehicleResetted", "vehicleDestroy", "particleEmitted", "activated",  "debugDraw",
};

// The overload is picked by each argument's static type in call's pack: beamBroken(int, float)
// pushes an integer, then a number.
void pushArgument(lua_State* L, bool value) { lua_pushboolean(L, value); }
void pushArgument(lua_State* L, int value) { lua_pushinteger(L, value); }
void pushArgument(lua_State* L, float value) { lua_pushnumber(L, value); }
// A copy: the record lives in a queue the core thread refills, and a script may keep what it got.
void pushArgument(lua_State* L, const particleData* record)
{
    LuaBinding::pushObjectValue<particleData>(L, *record);
}

// Errors are told apart by their length and first characters: a script's error text may be huge.
constexpr size_t kHeldErrorChars = 4096;

} // namespace

const char* objectCallbackName(ObjectCallback callback) { return kCallbackNames[int(callback)]; }

LuaObjectScript::~LuaObjectScript()
{
    for (LastError& last : lastErrors_)
        reportRepeats(last);
}

void LuaObjectScript::reportRepeats(LastError& last)
{
    if (last.repeats > 0)
        logRepeatCount(LOG_ERROR, last.text.c_str(), last.repeats);
    last.repeats = 0;
}

bool LuaObjectScript::heldAsRepeat(ObjectCallback callback, const std::string& error)
{
    LastError& last = lastErrors_[int(callback)];
    const size_t held = std::min(error.size(), kHeldErrorChars);
    // A repeat needs the same full length and the same held characters. Two 5000-character errors
    // that differ only after character 4096 therefore count as one repeat.
    if (last.length == error.size() && last.text.compare(0, std::string::npos, error, 0, held) == 0) {
        ++last.repeats;
        return true;
    }
    // The old count is logged before the new error replaces it, so the log keeps the order in
    // which the errors happened.
    reportRepeats(last);
    last.text.assign(error, 0, held);
    last.length = error.size();
    return false;
}

void LuaObjectScript::cacheCallbacks()
{
    for (LastError& last : lastErrors_) {
        reportRepeats(last);
        // Counts were flushed above. Clearing the record means the first error after a new lookup
        // is logged rather than counted.
        last = LastError{};
    }
    lua_State* L = lua_.state();
    if (!L)
        return;
    // Restores the stack on exit, including on the early returns of the loop's calls.
    const LuaStackRestore restore(L);
    // References into a state that has since been replaced died with it; releasing them would
    // free slots of the new state.
    const bool sameState = refsGeneration_ == lua_.generation();
    for (int i = 0; i < kObjectCallbackCount; ++i) {
        if (sameState && refs_[i] >= 0)
            releaseLuaReference(L, refs_[i]);
        refs_[i] = lua_.referenceGlobal(kCallbackNames[i]);  // nil gives a negative reference
        if (refs_[i] < 0)
            logFormat(LOG_WARN, "Lua function '%s' not found.", kCallbackNames[i]);
    }
    // Without this stamp, call would treat every new reference as stale and skip it.
    refsGeneration_ = lua_.generation();
}

// Protected and with the call's time budget: a callback that runs out of time is dropped.
template <class... A>
bool LuaObjectScript::call(ObjectCallback callback, std::string& error, A... args)
{
    int& ref = refs_[int(callback)];
    // With no state, or with references from a replaced state, the call is skipped and counts as
    // success until cacheCallbacks runs again.
    if (ref < 0 || !lua_.state() || refsGeneration_ != lua_.generation())
        return true;
    // sizeof...(A) gives the argument count. The fold pushes the arguments left to right, matching
    // the order of the callback's parameters.
    if (lua_.callReference(ref, kCallbackNames[int(callback)], int(sizeof...(A)),
                           [&]([[maybe_unused]] lua_State* L) { (pushArgument(L, args), ...); }, error))
        return true;
    // Reached only on failure. The result is false only for an error that is not a repeat.
    return heldAsRepeat(callback, error);
}

bool LuaObjectScript::vehicleDestroy(std::string& error) { return call(ObjectCallback::vehicleDestroy, error); }

bool LuaObjectScript::vehicleResetted(bool rotationChanged, std::string& error)
{
    return call(ObjectCallback::vehicleResetted, error, rotationChanged);
}

void LuaObjectScript::updateCore()
{
    if (lua_.state())
        lua_.updateCore();
}

bool LuaObjectScript::graphicsStepLocal(float frameTime, std::string& error)
{
    return call(ObjectCallback::graphicsStepLocal, error, frameTime);
}

bool LuaObjectScript::physicsStep(float dt, std::string& error) { return call(ObjectCallback::physicsStep, error, dt); }

bool LuaObjectScript::beamBroken(int beam, float energy, std::string& error)
{
    return call(ObjectCallback::beamBroken, error, beam, energy);
}

bool LuaObjectScript::beamDeformed(int beam, float ratio, std::string& error)
{
    return call(ObjectCallback::beamDeformed, error, beam, ratio);
}

bool LuaObjectScript::graphicsStep(float dt, std::string& error) { return call(ObjectCallback::graphicsStep, error, dt); }

bool LuaObjectScript::activated(int value, std::string& error) { return call(ObjectCallback::activated, error, value); }

bool LuaObjectScript::debugDraw(std::string& error) { return call(ObjectCallback::debugDraw, error); }

bool LuaObjectScript::particleEmitted(particleData& record, std::string& error)
{
    // The cast selects the pointer overload, which pushes a copy of the record.
    return call(ObjectCallback::particleEmitted, error, static_cast<const particleData*>(&record));
}

} // namespace VadiZov
