// What a reference element names: "actionref" an "action", "bulletref" a
// "bullet", and so on for every reference the game reset links.
#pragma once
#include <cstdint>

// The element a reference element of code `code` names by its label, or 0
// (kNone) when `code` is not a reference element.
std::int32_t refTargetOf(std::int32_t code);
