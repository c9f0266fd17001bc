// A block pool whose users take whole objects: the pool's own stocking steps
// stay hidden and what the objects' users call is public. Each pool class
// derives from it with its options, its empty line and its process-wide
// instance.
#pragma once
#include "services/BlockPool.h"

template <typename T, BlockPoolOptions kOptions>
class ObjectPool : private BlockPool<T, kOptions> {
    using Pool = BlockPool<T, kOptions>;

public:
    using Pool::Pool;

    using Pool::kBlocks;
    // Allocates the blocks into the raw stock (once at start-up).
    using Pool::fill;
    // A ready object, else one built in a raw block, else null (logged).
    using Pool::get;
    // Tops the ready stock up (nothing for a pool that keeps none).
    using Pool::refill;
    // A block whose object's destructor has already run, to the back of the
    // raw stock.
    using Pool::giveBack;
    // Frees the stocks' blocks and the ready objects (release path).
    using Pool::freeBlocks;

    using Pool::outstanding;
    using Pool::rawCount;
    using Pool::readyCount;
};
