#include "runtime/VecParamAllocator.h"

void releaseParamVector(VecParam* vector) { VecParamAllocator::instance().release(vector); }

namespace {
// The pool is filled during static initialisation, before the entry runs.
[[maybe_unused]] VecParamAllocator& g_filledAtLoad = VecParamAllocator::instance();
}  // namespace
