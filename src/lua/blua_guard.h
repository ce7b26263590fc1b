// What keeps one Lua state within its limits: the memory cap (the state's allocator counts what
// it holds and refuses to grow past the cap, which the runtime reports as "not enough memory")
// and the wall time of the calls from the library into a script.
//
// The time: each outermost call gets a deadline when it starts, the sooner of its own budget and
// what is left of the state's frame budget, and is charged to the frame budget, measured on the
// state's own thread, when it ends. A watchdog thread looks every few hundredths of a second and
// raises a flag for a call past its deadline. A count hook, installed on the state's own thread
// for its whole life, looks at that flag every thousand instructions; once it is raised the hook
// raises the Lua error "<state>|'<what>' ran longer than <n> s and was stopped" (or, when the
// frame budget cut the call's own short, "<state>|'<what>' was stopped: the state used up its
// <n> s of script time for this frame"), and again at every instruction after it, so a script's own
// pcall cannot keep the call alive. The runtime is built without its trace compiler: every
// instruction runs in the interpreter, where the hook fires. The trace hook of
// Lua:enableStackTraceFile is chained through the same hook, so neither replaces the other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <luajit-2.1/lua.hpp>

#include "platform/critical_section.h"

namespace VadiZov {

// How a call stands to the state's frame budget. Both kinds are charged to it.
enum class LuaCallKind {
    // A callback, a queued chunk or file, the collector's step: its deadline is the sooner of its
    // own budget and what is left of the frame's, and with nothing left it is not run.
    script,
    // An init (an object's init.lua and init, a start script) or the wrapper's bookkeeping (a
    // reference taken, the stack grown): its own budget only, and always run.
    ownBudget,
};

enum class LuaCallStart {
    started,
    tooDeep,     // another native level would pass luaLimits().coroutineDepth
    frameSpent,  // the state has used up its frame budget: not run
};

class LuaStateGuard {
public:
    // name: the state's name for messages, owned by the caller and outliving the guard.
    explicit LuaStateGuard(const std::string& name);
    ~LuaStateGuard();
    LuaStateGuard(const LuaStateGuard&) = delete;
    LuaStateGuard& operator=(const LuaStateGuard&) = delete;

    // Creates the state with the capped allocator (luaLimits().memoryBytes) and puts it under
    // the watchdog; null when no state could be made. One state per guard.
    lua_State* openState();
    // Takes the state from the watchdog and closes it.
    void closeState();
    // The guard of the state (any of its coroutines), or null for a state made elsewhere.
    static LuaStateGuard* of(lua_State* L);

    size_t memoryUsed() const { return used_; }
    // io files the state's scripts hold open (lua/blua_open_files.h).
    int ioFilesOpen() const { return ioFiles_.load(std::memory_order_relaxed); }
    void countIoFile(int change) { ioFiles_.fetch_add(change, std::memory_order_relaxed); }

    // A new frame for the state: its frame budget (luaLimits().frameSeconds) is whole again and
    // the frame's stop is logged anew. A state whose owner never starts a frame has only the
    // budgets of its calls.
    void renewFrame();
    // The first call this frame that was not run for a spent frame budget: true once per frame.
    bool firstSkipThisFrame();
    // The frame budget of the running frame, in seconds.
    double frameSeconds() const { return frameSeconds_; }

    // The time budget of one call into the state. Calls nest: only the outermost starts and
    // ends the clock. A call into another state made from inside a running one does not stop
    // this state's clock: once control is back here, a call past its deadline stops at once.
    // A call made inside a running one (of this state or another) is a native level
    // (enterResume). endCall tells whether the call was stopped.
    LuaCallStart beginCall(const char* what, double seconds, LuaCallKind kind);
    bool endCall();
    // True once the running call is past its time (the hook is raising its error).
    bool outOfTime() const { return stopped_.load(std::memory_order_relaxed); }
    // For loops in native code, where the hook never fires: raises the stop's error once the
    // call is past its time.
    void checkTime(lua_State* L)
    {
        if (outOfTime())
            raiseStop(L, 1);
    }
    // The stop's message for the last call (the text the hook raises, without a position).
    std::string stopText() const;
    // Nesting of this state's calls on its thread (0 when none runs).
    int callDepth() const { return depth_; }

    // The trace hook of the state; mask 0 removes it. The budget's hook stays chained in front.
    void setTraceHook(lua_Hook hook, int mask);

    // Watchdog side, once per look: arms the budget's hook when the running call is past its
    // deadline.
    void watch(int64_t now);

private:
    static void* allocate(void* guard, void* block, size_t oldSize, size_t newSize);
    static void budgetHook(lua_State* L, lua_Debug* event);
    // The stop's error, with the place of the Lua function `level` frames up as its position. The
    // hook fires at every instruction from then on, wherever the stop was raised.
    [[noreturn]] void raiseStop(lua_State* L, int level);
    // Owner thread: seconds left of the running call, and marking it as past its time now.
    double secondsLeft() const;
    void stopNow();
    // Owner thread, control back from another state's call: stops now when past the deadline.
    void stopIfPastDeadline();
    friend double luaSecondsLeft();
    friend void luaStopRunningCall();
    void installHooks();  // under lock_
    void stopRunning();

    const std::string& name_;
    lua_State* state_ = nullptr;
    size_t used_ = 0;
    size_t cap_ = 0;
    std::atomic<int> ioFiles_{0};

    // The running call, as the owning thread marks it: a new serial for each outermost call,
    // its deadline on luaClockNow()'s clock, and whether it runs now.
    std::atomic<uint32_t> serial_{0};
    std::atomic<bool> running_{false};
    std::atomic<int64_t> deadline_{0};
    // The watchdog's side: set while it decides to arm; a call ending meanwhile waits for it.
    std::atomic<bool> arming_{false};

    platform::CriticalSection lock_;
    std::atomic<bool> stopped_{false};
    bool armed_ = false;
    int depth_ = 0;             // nesting of calls (the owning thread only)
    const char* what_ = "";
    double seconds_ = 0.0;
    int64_t callStart_ = 0;
    bool frameSetDeadline_ = false;  // the frame's budget cut the running call's own short
    LuaStateGuard* outer_ = nullptr;  // the call of another state this one runs inside, same thread
    lua_Hook traceHook_ = nullptr;
    int traceMask_ = 0;

    // The frame budget (owner threads only; an object's host and core threads take turns,
    // ordered by the physics hand-offs).
    bool framed_ = false;
    double frameSeconds_ = 0.0;
    int64_t frameLeft_ = 0;  // nanoseconds
    bool skipLogged_ = false;
};

// A look at the stop flag every kStepsPerLook steps of a native loop whose length a script
// chooses (a sort, a pattern match): past the call's time it raises the stop's error. A look is
// one load, so a step can be as small as one comparison.
class LuaTimeCheck {
public:
    static constexpr uint32_t kStepsPerLook = 4096;

    explicit LuaTimeCheck(lua_State* L) : L_(L), guard_(LuaStateGuard::of(L)) {}
    void step(uint32_t cost = 1)
    {
        steps_ += cost;
        if (steps_ < kStepsPerLook)
            return;
        steps_ = 0;
        if (guard_)
            guard_->checkTime(L_);
    }

private:
    lua_State* L_;
    LuaStateGuard* guard_;
    uint32_t steps_ = 0;
};

// Native levels nested on this thread: coroutines resumed inside one another, library natives
// that call back into Lua (gsub's replacement function, print's tostring) and chunks run
// from inside a running call (Lua:exec). Each level runs on the C stack, which no Lua stack
// limit bounds. enterResume is false when another level would pass luaLimits().coroutineDepth.
// The count starts again with every outermost call from the library, so a level a script's
// error skipped cannot stay counted.
bool enterResume();
void leaveResume();

// One native level for the life of the object; past the limit raises "C stack overflow".
class LuaNativeLevel {
public:
    explicit LuaNativeLevel(lua_State* L)
    {
        if (!enterResume())
            luaL_error(L, "C stack overflow");
    }
    ~LuaNativeLevel() { leaveResume(); }
    LuaNativeLevel(const LuaNativeLevel&) = delete;
    LuaNativeLevel& operator=(const LuaNativeLevel&) = delete;
};

// Seconds left of the call running on this thread (a very large number when none runs): a
// native wait (a socket, a sleep, the standard input) waits at most this long.
double luaSecondsLeft();
// Marks the running call on this thread as past its time: the hook stops it at its next look,
// as if the watchdog had. For a wait that was cut short by luaSecondsLeft.
void luaStopRunningCall();

// The time budget of one call as a scope: LuaCallBudget budget(guard, "init", 5.0,
// LuaCallKind::ownBudget). A null guard does nothing.
class LuaCallBudget {
public:
    LuaCallBudget(LuaStateGuard* guard, const char* what, double seconds, LuaCallKind kind)
    {
        if (!guard)
            return;
        start_ = guard->beginCall(what, seconds, kind);
        if (start_ == LuaCallStart::started)
            guard_ = guard;
    }
    // The call would nest past the native level limit: it must not run ("C stack overflow").
    bool tooDeep() const { return start_ == LuaCallStart::tooDeep; }
    // The state has used up its frame budget: the call must not run.
    bool frameSpent() const { return start_ == LuaCallStart::frameSpent; }
    ~LuaCallBudget() { finish(); }
    LuaCallBudget(const LuaCallBudget&) = delete;
    LuaCallBudget& operator=(const LuaCallBudget&) = delete;

    // Ends the budget now; true when the call was stopped for its time.
    bool finish()
    {
        if (guard_)
            stopped_ = guard_->endCall();
        guard_ = nullptr;
        return stopped_;
    }

private:
    LuaStateGuard* guard_ = nullptr;
    LuaCallStart start_ = LuaCallStart::started;
    bool stopped_ = false;
};

} // namespace VadiZov
