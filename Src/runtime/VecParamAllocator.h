// The parameter-vector pool: 20000 blocks of 64 bytes allocated when the
// program loads (the process-wide instance is made during static
// initialisation) as one region made resident then, and a stock of cleared
// vectors topped up one per frame while at most 1000 are ready. Vectors come
// back uncleared and are cleared when taken from the raw queue again. First
// in, first out. Main thread only.
#pragma once
#include <new>

#include "script/VecParam.h"
#include "services/BlockPool.h"

class VecParamAllocator : private BlockPool<VecParam, BlockPoolOptions{.blocks = 20000,
                                                       .readyBelow = 1001,
                                                       .refillCount = 1,
                                                       .resident = true,
                                                       .prefetch = true}> {
public:
    VecParamAllocator() : BlockPool("VecParamAllocator EMPTY") { fill(); }
    // The blocks go with the process.
    virtual ~VecParamAllocator() = default;
    // Built when the program loads, before the entry runs, and never
    // destroyed: its blocks go with the process, still reachable from here.
    static VecParamAllocator& instance() { return processWidePool<VecParamAllocator>(); }

    // The oldest ready vector, else a cleared raw one, else null (logged).
    using BlockPool::get;
    // One more ready vector while at most 1000 are ready.
    using BlockPool::refill;
    void release(VecParam* vector) {
        // A full raw queue means the block was never this pool's: free it
        // rather than lose it (the pool's own blocks are never freed one by
        // one).
        if (!giveBack(vector) && !owns(vector)) ::operator delete(vector);
    }

    using BlockPool::rawCount;
    using BlockPool::readyCount;
};
