#include "lua/blua_guard.h"

#include <cstdio>
#include <cstdlib>

#include "lua/blua_limits.h"
#include "lua/blua_watchdog.h"

namespace VadiZov {

namespace {

// The guard whose call runs on this thread, innermost first: a call into another state made
// from inside it leaves the outer one's clock running.
thread_local LuaStateGuard* t_runningGuard = nullptr;
thread_local int t_resumeDepth = 0;

// Far enough to never come, near enough that a clock reading plus it cannot overflow.
constexpr int64_t kNever = int64_t(1) << 60;

int64_t nanoseconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    return seconds < double(kNever) * 1e-9 ? int64_t(seconds * 1e9) : kNever;
}

// Instructions between two looks of the budget's hook at its flag while a call is within its time.
constexpr int kInstructionsPerLook = 1000;

// A call the frame's budget leaves nearly all of its own (the first of a frame, say) is stopped
// by its own: its stop says so.
constexpr int64_t kOwnBudgetMargin = 50'000'000;  // nanoseconds

} // namespace

LuaStateGuard::LuaStateGuard(const std::string& name) : name_(name) {}

LuaStateGuard::~LuaStateGuard() { closeState(); }

lua_State* LuaStateGuard::openState()
{
    closeState();
    used_ = 0;
    ioFiles_.store(0, std::memory_order_relaxed);
    framed_ = false;
    cap_ = luaLimits().memoryBytes;
    state_ = lua_newstate(&LuaStateGuard::allocate, this);
    if (!state_)
        return nullptr;
    {
        platform::CriticalSectionGuard hold(lock_);
        installHooks();
    }
    watchLuaState(this);
    return state_;
}

void LuaStateGuard::closeState()
{
    if (!state_)
        return;
    // A state closed under its own running call (never done on purpose) leaves no dangling mark.
    if (t_runningGuard == this)
        t_runningGuard = outer_;
    depth_ = 0;
    unwatchLuaState(this);
    lua_close(state_);
    state_ = nullptr;
}

LuaStateGuard* LuaStateGuard::of(lua_State* L)
{
    void* guard = nullptr;
    if (!L || lua_getallocf(L, &guard) != &LuaStateGuard::allocate)
        return nullptr;
    return static_cast<LuaStateGuard*>(guard);
}

// Only growth is refused: a block that shrinks or is freed always succeeds, as the runtime
// requires.
void* LuaStateGuard::allocate(void* self, void* block, size_t oldSize, size_t newSize)
{
    auto* guard = static_cast<LuaStateGuard*>(self);
    if (newSize == 0) {
        std::free(block);
        guard->used_ -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && newSize - oldSize > guard->cap_ - guard->used_)
        return nullptr;
    void* moved = std::realloc(block, newSize);
    if (!moved)
        return nullptr;
    guard->used_ = guard->used_ - oldSize + newSize;
    return moved;
}

LuaCallStart LuaStateGuard::beginCall(const char* what, double seconds, LuaCallKind kind)
{
    if (depth_ > 0) {
        // A chunk run inside this state's running call (Lua:exec of a file that execs itself).
        if (!enterResume())
            return LuaCallStart::tooDeep;
        ++depth_;
        return LuaCallStart::started;
    }
    const bool withinFrame = kind == LuaCallKind::script && framed_;
    if (withinFrame && frameLeft_ <= 0)
        return LuaCallStart::frameSpent;
    LuaStateGuard* outer = t_runningGuard != this ? t_runningGuard : nullptr;
    if (outer && !enterResume())
        return LuaCallStart::tooDeep;  // another state's call inside a running one, too deep
    ++depth_;
    outer_ = outer;
    if (!outer_)
        t_resumeDepth = 0;
    t_runningGuard = this;
    what_ = what ? what : "";
    seconds_ = seconds;
    callStart_ = luaClockNow();
    int64_t allowed = nanoseconds(seconds);
    frameSetDeadline_ = withinFrame && frameLeft_ < allowed - kOwnBudgetMargin;
    if (withinFrame && frameLeft_ < allowed)
        allowed = frameLeft_;
    deadline_.store(callStart_ + allowed, std::memory_order_relaxed);
    serial_.store(serial_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    running_.store(true, std::memory_order_seq_cst);
    return LuaCallStart::started;
}

bool LuaStateGuard::endCall()
{
    if (depth_ == 0)
        return false;
    if (--depth_ > 0) {
        leaveResume();
        return false;
    }
    stopRunning();
    // Charged whether or not a frame runs: the next renewal starts the count anew.
    frameLeft_ -= luaClockNow() - callStart_;
    bool stopped = false;
    if (stopped_.load(std::memory_order_seq_cst)) {
        platform::CriticalSectionGuard hold(lock_);
        stopped = true;
        stopped_.store(false, std::memory_order_seq_cst);
        armed_ = false;
        installHooks();
    }
    t_runningGuard = outer_;
    if (outer_) {
        leaveResume();
        // The time spent here was the outer call's too.
        outer_->stopIfPastDeadline();
    }
    outer_ = nullptr;
    return stopped;
}

void LuaStateGuard::renewFrame()
{
    framed_ = true;
    frameSeconds_ = luaLimits().frameSeconds;
    frameLeft_ = nanoseconds(frameSeconds_);
    skipLogged_ = false;
}

bool LuaStateGuard::firstSkipThisFrame()
{
    const bool first = !skipLogged_;
    skipLogged_ = true;
    return first;
}

// Marks the call as not running. When the watchdog is deciding to arm just then, this waits
// until it has. Both sides use one sequentially consistent order: either the watchdog sees the
// call stopped and does not arm, or it armed (and set stopped_) before this looks at stopped_,
// or this sees it arming and waits for it.
void LuaStateGuard::stopRunning()
{
    running_.store(false, std::memory_order_seq_cst);
    if (arming_.load(std::memory_order_seq_cst))
        platform::CriticalSectionGuard hold(lock_);
}

void LuaStateGuard::watch(int64_t now)
{
    if (!running_.load(std::memory_order_acquire))
        return;
    const uint32_t serial = serial_.load(std::memory_order_acquire);
    if (now < deadline_.load(std::memory_order_relaxed))
        return;
    platform::CriticalSectionGuard hold(lock_);
    arming_.store(true, std::memory_order_seq_cst);
    // Only the flag: the hook, always installed, sees it on the state's own thread. Installing a
    // hook from this thread would race with the runtime's own changes of its hook mask (around
    // every hook call and every finalizer) and could leave the hooks disabled for good.
    if (running_.load(std::memory_order_seq_cst) && serial_.load(std::memory_order_relaxed) == serial &&
        now >= deadline_.load(std::memory_order_relaxed) && !armed_ && state_) {
        stopped_.store(true, std::memory_order_seq_cst);
        armed_ = true;
    }
    arming_.store(false, std::memory_order_seq_cst);
}

double LuaStateGuard::secondsLeft() const
{
    if (outOfTime())
        return 0.0;
    const int64_t left = deadline_.load(std::memory_order_relaxed) - luaClockNow();
    return left > 0 ? double(left) * 1e-9 : 0.0;
}

// Armed by the watchdog or not, the hook looks at every instruction from now on: the call's next
// one raises the stop.
void LuaStateGuard::stopIfPastDeadline()
{
    if (depth_ > 0 && (outOfTime() || luaClockNow() >= deadline_.load(std::memory_order_relaxed)))
        stopNow();
}

void LuaStateGuard::stopNow()
{
    platform::CriticalSectionGuard hold(lock_);
    if (depth_ == 0 || !state_)
        return;
    stopped_.store(true, std::memory_order_seq_cst);
    armed_ = true;
    installHooks();
}

std::string LuaStateGuard::stopText() const
{
    // Numbers as the runtime writes them.
    char seconds[32];
    if (frameSetDeadline_) {
        std::snprintf(seconds, sizeof seconds, "%.14g", frameSeconds_);
        return name_ + "|'" + what_ + "' was stopped: the state used up its " + seconds +
               " s of script time for this frame";
    }
    std::snprintf(seconds, sizeof seconds, "%.14g", seconds_);
    return name_ + "|'" + what_ + "' ran longer than " + seconds + " s and was stopped";
}

double luaSecondsLeft()
{
    constexpr double kNoCall = 1e9;
    return t_runningGuard ? t_runningGuard->secondsLeft() : kNoCall;
}

void luaStopRunningCall()
{
    if (t_runningGuard)
        t_runningGuard->stopNow();
}

bool enterResume()
{
    if (t_resumeDepth >= luaLimits().coroutineDepth)
        return false;
    ++t_resumeDepth;
    return true;
}

void leaveResume()
{
    if (t_resumeDepth > 0)
        --t_resumeDepth;
}

void LuaStateGuard::setTraceHook(lua_Hook hook, int mask)
{
    platform::CriticalSectionGuard hold(lock_);
    traceHook_ = mask ? hook : nullptr;
    traceMask_ = traceHook_ ? mask : 0;
    installHooks();
}

// The runtime keeps one hook per state, shared by its coroutines: the budget's, always, called
// every kInstructionsPerLook instructions (every instruction once the call is stopped), which
// hands the trace the events it asked for. Only the state's own thread installs it.
void LuaStateGuard::installHooks()
{
    if (state_)
        lua_sethook(state_, &LuaStateGuard::budgetHook, traceMask_ | LUA_MASKCOUNT,
                    armed_ ? 1 : kInstructionsPerLook);
}

void LuaStateGuard::budgetHook(lua_State* L, lua_Debug* event)
{
    LuaStateGuard* guard = of(L);
    if (!guard)
        return;
    if (event->event == LUA_HOOKCOUNT) {
        if (!guard->outOfTime())
            return;
        guard->raiseStop(L, 0);  // the hook runs in the frame of the function it stopped
    }
    const int wanted = event->event == LUA_HOOKCALL ? LUA_MASKCALL
                       : event->event == LUA_HOOKLINE ? LUA_MASKLINE
                                                      : LUA_MASKRET;  // return and tail return
    if (guard->traceHook_ && (guard->traceMask_ & wanted))
        guard->traceHook_(L, event);
}

void LuaStateGuard::raiseStop(lua_State* L, int level)
{
    // From now on at every instruction, so that a script's own pcall cannot keep the call alive,
    // whether the stop came from the hook or from a native loop.
    lua_sethook(L, &LuaStateGuard::budgetHook, traceMask_ | LUA_MASKCOUNT, 1);
    luaL_where(L, level);
    {
        const std::string text = stopText();  // gone before the error leaves this frame
        lua_pushlstring(L, text.data(), text.size());
    }
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

} // namespace VadiZov
