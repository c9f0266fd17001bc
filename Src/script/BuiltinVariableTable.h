// How expressions reach the engine's built-in variables ("_score",
// "_framenum", ...): the table of names to ids that the compiler asks while it
// compiles, and the value getter that evaluation asks. The runtime owns the
// table and the shell installs it (services/PeerSlot.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "services/PeerSlot.h"

class BuiltinVariableTable {
public:
    virtual ~BuiltinVariableTable() = default;

    // The id (1..) of a built-in variable's name, 0 when the name is none.
    // Loader threads ask while the main thread evaluates.
    virtual std::uint32_t idOf(std::string_view name) = 0;
    // The current value of a built-in variable; 0.0 for an unknown id.
    virtual double valueOf(std::uint32_t id) = 0;

    static constexpr const char* kPeerName = "BuiltinVariableTable";
};

std::uint32_t builtinVariableId(std::string_view name);
// 0.0 for id 0 (no built-in variable) without asking the table.
double builtinVariableValue(std::uint32_t id);
