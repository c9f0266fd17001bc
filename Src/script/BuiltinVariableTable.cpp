/*
 * Passes built-in variable names and ids through to the table installed in its peer slot.
 */
#include "script/BuiltinVariableTable.h"

std::uint32_t builtinVariableId(std::string_view name) { return PeerSlot<BuiltinVariableTable>::get().idOf(name); }

double builtinVariableValue(std::uint32_t id) {
    return id != 0 ? PeerSlot<BuiltinVariableTable>::get().valueOf(id) : 0.0;
}
