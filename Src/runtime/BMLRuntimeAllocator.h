// The runtime pool: 10000 blocks the size of one runtime, allocated once by
// the game initialisation (prefill) as one region, made resident then, and a
// stock of runtimes already built in their blocks, topped up six per frame
// while at most 5000 are ready, so that taking one is a queue pop. Blocks are
// reused first in, first out and never go back to the heap until freeBlocks
// at shut-down. Main thread only.
#pragma once
#include "runtime/ExBulletML_Runtime.h"
#include "services/BlockPool.h"

// Blocks start on cache-line boundaries: what every run reads (the walk
// position, the guards and the observer) is then the block's first line, and
// the hot bytes asked for ahead of a take are whole lines.
class BMLRuntimeAllocator : private BlockPool<ExBulletML_Runtime, walkedObjectPool({.blocks = 10000,
                                                                                     .readyBelow = 5001,
                                                                                     .refillCount = 6,
                                                                                     .keepsReadyAtRelease = true})> {
public:
    // Never destroyed: runtimes still held or ready at exit go with the
    // process, as the vector pool's blocks do.
    static BMLRuntimeAllocator& instance() { return processWidePool<BMLRuntimeAllocator>(); }
    BMLRuntimeAllocator() : BlockPool("BMLRuntimeAllocator EMPTY") {}
    virtual ~BMLRuntimeAllocator() = default;

    // Allocates the blocks into the raw queue (a second call adds none).
    void prefill() { fill(); }
    // The oldest ready runtime, else one built in a raw block, else null
    // (logged).
    using BlockPool::get;
    // Six more ready runtimes while at most 5000 are ready.
    using BlockPool::refill;
    // A block whose runtime was destroyed goes to the back of the raw queue
    // (dropped when the queue is full: a block of an earlier fill, whose
    // memory stays with that fill's region).
    void release(void* block) { giveBack(block); }
    // Empties the raw queue (shut-down); the region is freed when every block
    // of it was there. Ready runtimes stay where they are.
    using BlockPool::freeBlocks;

    using BlockPool::rawCount;
    using BlockPool::readyCount;
};
