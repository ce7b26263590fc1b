// An object's script over the object's own Lua state: the Lua functions the library calls back
// are looked up once and kept as registry references, and every call leaves the state's stack
// as it found it, so a callback that fails every substep cannot fill the stack.
#pragma once

#include <string>

#include "object/bobject_script.h"

namespace VadiZov {

class Lua;
struct particleData;

// The callbacks, in the order they are looked up.
enum class ObjectCallback {
    graphicsStep,
    graphicsStepLocal,
    physicsStep,
    beamBroken,
    beamDeformed,
    vehicleResetted,
    vehicleDestroy,
    particleEmitted,
    activated,
    debugDraw,
};
constexpr int kObjectCallbackCount = 10;

const char* objectCallbackName(ObjectCallback callback);

// A callback that fails the same way again (physicsStep, 2000 times a second) is reported once:
// the repeats are counted, and the count is logged ("*** repeated <n> more times: <error>") when
// the callback fails some other way, when the callbacks are looked up again, or when the script
// goes. A repeat is not reported to the caller: the calls below return false only for an error
// to log.
class LuaObjectScript final : public ObjectScript {
public:
    // Borrows the wrapper, which must outlive this script.
    explicit LuaObjectScript(Lua& lua) : lua_(lua) {}
    ~LuaObjectScript();
    LuaObjectScript(const LuaObjectScript&) = delete;
    LuaObjectScript& operator=(const LuaObjectScript&) = delete;

    // Takes a reference to each callback's global, in order; a missing one is logged at
    // warning level as "Lua function '%s' not found." and is then never called. References of
    // an earlier lookup in the same state are released first.
    void cacheCallbacks();
    bool hasCallback(ObjectCallback callback) const { return refs_[int(callback)] >= 0; }

    bool vehicleDestroy(std::string& error) override;
    bool vehicleResetted(bool rotationChanged, std::string& error) override;
    void updateCore() override;
    bool graphicsStepLocal(float frameTime, std::string& error) override;
    bool physicsStep(float dt, std::string& error) override;
    bool beamBroken(int beam, float energy, std::string& error) override;
    bool beamDeformed(int beam, float ratio, std::string& error) override;

    // Host-thread callbacks of the object's per-frame update. particleEmitted hands Lua a copy
    // of the record: what the script writes into it goes nowhere.
    bool graphicsStep(float dt, std::string& error);
    bool activated(int value, std::string& error);
    bool debugDraw(std::string& error);
    bool particleEmitted(particleData& record, std::string& error);

private:
    // Pushes the callback's function and its arguments and calls it protected, with no
    // results; false with the error text on failure. An absent callback counts as success.
    template <class... A>
    bool call(ObjectCallback callback, std::string& error, A... args);

    // The callback's last error and how often it came again since it was logged. Each callback
    // is called on one thread at a time (its own, host or core), so each record has one writer.
    struct LastError {
        std::string text;  // at most kHeldErrorChars of it
        size_t length = 0;
        long repeats = 0;
    };
    // True when the error is the callback's last one again (counted, not to be logged).
    bool heldAsRepeat(ObjectCallback callback, const std::string& error);
    void reportRepeats(LastError& last);

    Lua& lua_;
    LastError lastErrors_[kObjectCallbackCount];
    int refs_[kObjectCallbackCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    unsigned refsGeneration_ = 0;  // the wrapper's state the references belong to; 0 none
};

} // namespace VadiZov
