/*
 * Plain functions that forward to the process-wide runtime pool.
 */
#include "runtime/BMLRuntimeAllocator.h"

ExBulletML_Runtime* takeRuntimeFromPool() { return BMLRuntimeAllocator::instance().get(); }

void refillRuntimePool() { BMLRuntimeAllocator::instance().refill(); }
