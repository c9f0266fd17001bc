// The pool of menu entries: 500 raw blocks the size of one SelectableObject,
// handed out last in, first out, each with a new entry built in it. An empty
// pool logs "SelectableObjectAllocator::get() Pool is Empty!".
#pragma once
#include "objects/SelectableObject.h"
#include "services/BlockPool.h"

class SelectableObjectAllocator
    : private BlockPool<SelectableObject, BlockPoolOptions{.blocks = 500, .order = BlockOrder::lastInFirstOut}> {
public:
    SelectableObjectAllocator() : BlockPool("SelectableObjectAllocator::get() Pool is Empty!") {}
    virtual ~SelectableObjectAllocator() = default;
    static SelectableObjectAllocator& instance() { return processWidePool<SelectableObjectAllocator>(); }

    using BlockPool::kBlocks;
    using BlockPool::fill;
    // Frees every block still held (release path).
    using BlockPool::freeBlocks;
    std::size_t count() const { return rawCount(); }
    // A new entry in the block at the back, or null after logging the empty
    // line.
    using BlockPool::get;
    void giveBack(void* block) { BlockPool::giveBack(block); }
};
