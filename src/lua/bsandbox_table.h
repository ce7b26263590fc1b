// table.insert and table.sort as the runtime has them, with the running call's time looked at
// inside their loops: an insert at a position far below the table's length moves every slot in
// between (2^31 reads as the lowest integer: two thousand million moves), and a sort of a large
// table compares n log n times, both in native code where the budget's hook never fires.
#pragma once

#include <luajit-2.1/lua.hpp>

namespace VadiZov {

void openSandboxTable(lua_State* L);

} // namespace VadiZov
