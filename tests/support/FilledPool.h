// A process-wide block pool filled for the holder's life and its blocks
// freed after it. Held before the managers that take sprites or objects from
// the pool, so that they are gone before the blocks are.
#pragma once

template <typename Pool>
class FilledPool {
public:
    FilledPool() { Pool::instance().fill(); }
    ~FilledPool() { Pool::instance().freeBlocks(); }
    FilledPool(const FilledPool&) = delete;
    FilledPool& operator=(const FilledPool&) = delete;
};
