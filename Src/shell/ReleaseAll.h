// The release order of every manager: the normal shut-down and the common exit
// of fatal failures (through the ManagerRelease peer the shell installs).
// Safe with any set of managers missing and safe to call twice.
#pragma once
#include "services/Managers.h"

void releaseAll();
