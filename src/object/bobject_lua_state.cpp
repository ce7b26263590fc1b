/*
 * Creates and deletes an object's Lua wrapper together with the script that is embedded beside it,
 * and calls a named global with one string argument. createLua points script_ at the embedded
 * script. deleteLua clears script_ only while it still points there, so a script set elsewhere is
 * kept. lua() and luaScript() dereference objectLua_ unchecked and need createLua first.
 */
#include <string>

#include "object/bobject.h"
#include "object/bobject_lua_state.h"
#include "lua/blua_error_text.h"

namespace VadiZov {

void BeamObjectImpl::createLua()
{
    objectLua_ = new ObjectLua();
    objectLua_->lua.initialize(this, nullptr);
    script_ = &objectLua_->script;
}

void BeamObjectImpl::deleteLua()
{
    if (!objectLua_)
        return;
    if (script_ == &objectLua_->script)
        script_ = nullptr;
    delete objectLua_;
    objectLua_ = nullptr;
}

Lua& BeamObjectImpl::lua() { return objectLua_->lua; }

LuaObjectScript& BeamObjectImpl::luaScript() { return objectLua_->script; }

bool BeamObjectImpl::callLuaFunction(const char* name, const char* argument, std::string& error, bool* absent)
{
    Lua& lua = objectLua_->lua;
    if (!lua.state()) {
        error = "no Lua state";
        return false;
    }
    const int status = lua.protectedCall(name, luaCallSeconds(), [name, argument, absent](lua_State* L) {
        lua_getglobal(L, name);
        // A nil global is reported as absent only when the caller passes absent. Otherwise
        // lua_call raises on nil, and protectedCall writes that error.
        if (absent && lua_isnil(L, -1)) {
            *absent = true;
            return;
        }
        if (argument)
            lua_pushstring(L, argument);
        else
            lua_pushnil(L);
        lua_call(L, 1, 0);
    }, &error);
    return status == 0;
}

} // namespace VadiZov
