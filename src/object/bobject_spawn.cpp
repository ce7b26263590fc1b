// Loading an object: its init.lua (or the default script) runs, its callbacks are cached, init
// is called and the object is placed.
#include <cstdio>
#include <string>

#include "base/bglobals.h"
#include "object/bobject_debug_drawer.h"
#include "base/blog.h"
#include "lua/blua.h"
#include "lua/blua_limits.h"
#include "object/bobject.h"
#include "object/bobject_lua_script.h"
#include "velkor/host.h"

namespace VadiZov {

namespace {

constexpr const char* kDefaultObjectScript = "lua/vehicle/default.lua";
constexpr size_t kPathCapacity = 1024;  // 1023 characters and the terminator

} // namespace

void BeamObjectImpl::spawnVehicle(const char* dir, Vector3 position, Quaternion rotation)
{
    dir = dir ? dir : "";
    Lua& state = lua();
    char path[kPathCapacity];
    const int length = std::snprintf(path, sizeof path, "%s/init.lua", dir);
    if (length < 0 || size_t(length) >= sizeof path) {
        logFormat(LOG_ERROR, "spawnVehicle: directory name too long: %.64s...", dir);
        return;
    }
    const char* script = g_fileSystem && g_fileSystem->fileExists(path) ? path : kDefaultObjectScript;
    int execResult = 0;
    {
        const LuaCallBudget budget(state.guard(), script, luaLimits().initSeconds, LuaCallKind::ownBudget);
        execResult = state.exec(script);
    }

    char name[32];
    std::snprintf(name, sizeof name, "V%d", id);
    state.setName(name);

    luaScript().cacheCallbacks();
    callInit(dir, script, execResult);

    static_cast<BeamObject*>(this)->resetTransformation(position, rotation);
    // Placed now: the next Lua update must not reset the object for this rotation.
    rotationChanged = false;
    applyTransformation(rotation);
}

// A script that could not even be opened, or that failed before it defined init, has already
// said why; calling its missing init would only add "attempt to call a nil value".
void BeamObjectImpl::callInit(const char* dir, const char* script, int execResult)
{
    if (execResult < 0) {
        logFormat(LOG_ERROR, "spawnVehicle: %s could not be read: the object's init is not called", script);
        return;
    }
    std::string error;
    bool absent = false;
    bool called = false;
    {
        const LuaCallBudget budget(lua().guard(), "init", luaLimits().initSeconds, LuaCallKind::ownBudget);
        called = callLuaFunction("init", dir, error, &absent);
    }
    if (!called) {
        logFormat(LOG_ERROR, "spawnVehicle: got exception: %s", error.c_str());
    } else if (absent) {
        if (execResult != 0)
            logFormat(LOG_ERROR, "spawnVehicle: %s did not load, so it has no init to call: the object stays empty",
                      script);
        else
            logFormat(LOG_ERROR, "spawnVehicle: %s defines no function init: the object stays empty", script);
    } else if (!loaded) {
        logFormat(LOG_ERROR, "spawnVehicle: init of %s returned without calling obj:finishLoading(): the object is "
                             "not simulated", script);
    }
}

void BeamObjectImpl::renderDebug(HostDebugDraw* draw, float3 focus, const DebugWorld& world)
{
    if (draw && debugDrawProxy)
        debugDrawProxy->render(*draw, focus, world);
}

} // namespace VadiZov
