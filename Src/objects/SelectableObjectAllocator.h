// The pool of menu entries: 500 raw blocks the size of one SelectableObject,
// handed out last in, first out, each with a new entry built in it. An empty
// pool logs "SelectableObjectAllocator::get() Pool is Empty!".
#pragma once
#include "objects/SelectableObject.h"
#include "services/ObjectPool.h"

class SelectableObjectAllocator
    : public ObjectPool<SelectableObject, BlockPoolOptions{.blocks = 500, .order = BlockOrder::lastInFirstOut}> {
public:
    SelectableObjectAllocator() : ObjectPool("SelectableObjectAllocator::get() Pool is Empty!") {}
    virtual ~SelectableObjectAllocator() = default;
    static SelectableObjectAllocator& instance() { return processWidePool<SelectableObjectAllocator>(); }

    // The blocks in the raw stock.
    std::size_t count() const { return rawCount(); }
};
