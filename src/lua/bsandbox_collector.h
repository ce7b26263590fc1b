// collectgarbage with its two tuning options held where one step of the collector stays a step:
// the engine makes a step in every state every frame, and allocations make more, each in native
// code the time budget cannot cut short. "setstepmul" 0 would make every step a whole cycle and
// a huge value nearly so; "setpause" below 100 starts the next cycle before the heap has grown.
// A whole collection ("collect", a large "step") looks at the stop flag first, so a loop of them
// ends at its next one.
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

// The ranges the two options are held to; values inside pass unchanged.
constexpr double kLeastCollectorPause = 100.0;
constexpr double kLeastCollectorStepMultiplier = 1.0;
constexpr double kMostCollectorStepMultiplier = 1000.0;

void openSandboxCollector(lua_State* L);

} // namespace VadiZov
