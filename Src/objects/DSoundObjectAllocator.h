// The pool of sound objects: 60 raw blocks the size of one DSoundObject,
// allocated at start-up and handed out first in, first out, each with a new
// object built in it. An empty pool gives nothing, without a log line;
// blocks are freed only at shut-down.
#pragma once
#include "objects/DSoundObject.h"
#include "services/BlockPool.h"

class DSoundObjectAllocator : private BlockPool<DSoundObject, BlockPoolOptions{.blocks = 60}> {
public:
    using BlockPool::freeBlocks;
    using BlockPool::kBlocks;

    static DSoundObjectAllocator& instance() { return processWidePool<DSoundObjectAllocator>(); }
    DSoundObjectAllocator() : BlockPool(nullptr) {}
    virtual ~DSoundObjectAllocator() = default;

    // Allocates the blocks not yet allocated (once at start-up).
    void prefill() { fill(); }
    // A new sound object in the oldest free block, or null.
    using BlockPool::get;
    // A block whose object's destructor has already run.
    void release(void* block) { giveBack(block); }
    std::size_t count() const { return rawCount(); }
};
