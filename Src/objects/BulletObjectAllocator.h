// The pool of script objects: 10,000 raw blocks the size of one BulletObject,
// allocated at start-up as one region, made resident then, and handed out
// first in, first out, plus a stock of objects constructed ahead (topped up
// six a frame while it holds fewer than 3,001). An empty pool logs
// "BulletObjectAllocator EMPTY" and gives nothing; it never falls back to the
// heap.
#pragma once
#include "objects/BulletObject.h"
#include "services/BlockPool.h"

// Blocks start on cache-line boundaries: every frame's walk reads an object's
// first two lines and the list link to the frame timers in its fifth, three
// lines, where a block placed anywhere spans four or five. The outstanding
// count counts every take from the raw stock, failed ones too.
class BulletObjectAllocator
    : private BlockPool<BulletObject, walkedObjectPool({.blocks = 10000,
                                                        .readyBelow = 3001,
                                                        .refillCount = 6,
                                                        .count = TakeCount::takesAttempted})> {
public:
    BulletObjectAllocator() : BlockPool("BulletObjectAllocator EMPTY") {}
    virtual ~BulletObjectAllocator() = default;

    static BulletObjectAllocator& instance() { return processWidePool<BulletObjectAllocator>(); }

    using BlockPool::kBlocks;
    // Allocates the blocks into the raw stock (once at start-up).
    using BlockPool::fill;
    // The oldest ready object, else one built in the oldest raw block, else
    // null (logged).
    using BlockPool::get;
    // Six more ready objects while fewer than 3,001 are ready.
    using BlockPool::refill;
    // A block whose object's destructor has already run, to the back of the
    // raw stock.
    using BlockPool::giveBack;
    // Frees the stocks' blocks and the ready objects (release path).
    using BlockPool::freeBlocks;

    using BlockPool::outstanding;
    using BlockPool::rawCount;
    using BlockPool::readyCount;
};
