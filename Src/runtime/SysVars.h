// The built-in script variables: 243 names ("_pldx" .. "_allgameflag") bound
// to fixed ids 1..243 (runtime/SysVarIds.h). The binding is made by its first
// use, whichever thread asks, so there is nothing to call before it. The
// expression compiler asks for ids; evaluation asks
// ExBulletML_Runtime::getSysVarValue for values.
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/SysVarIds.h"
#include "script/BuiltinVariableTable.h"
#include "services/NamePool.h"

// The registry and the runtime's values as the expressions' built-in
// variable table; the shell installs it.
BuiltinVariableTable& sysVarTable();
// The id of a name (interned in the name pool), 0 when it is not built in.
std::uint32_t getSysVarId(std::string_view name);
// The value of a built-in name's handle; 0.0 for any other handle.
double getSysVarValueByVar(NameHandle handle);
// The name of an id (tests and tools); empty outside 1..243.
std::string_view sysVarName(std::uint32_t id);
