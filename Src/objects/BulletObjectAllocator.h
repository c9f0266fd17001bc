// The pool of script objects: 10,000 raw blocks the size of one BulletObject,
// allocated at start-up as one region, made resident then, and handed out
// first in, first out, plus a stock of objects constructed ahead (topped up
// six a frame while it holds fewer than 3,001). An empty pool logs
// "BulletObjectAllocator EMPTY" and gives nothing; it never falls back to the
// heap.
#pragma once
#include "objects/BulletObject.h"
#include "services/ObjectPool.h"

// Blocks start on cache-line boundaries: every frame's walk reads an object's
// first two lines and the list link to the frame timers in its fifth, three
// lines, where a block placed anywhere spans four or five. The outstanding
// count counts every take from the raw stock, failed ones too.
class BulletObjectAllocator
    : public ObjectPool<BulletObject, walkedObjectPool({.blocks = 10000,
                                                       .readyBelow = 3001,
                                                       .refillCount = 6,
                                                       .count = TakeCount::takesAttempted})> {
public:
    BulletObjectAllocator() : ObjectPool("BulletObjectAllocator EMPTY") {}
    virtual ~BulletObjectAllocator() = default;

    static BulletObjectAllocator& instance() { return processWidePool<BulletObjectAllocator>(); }
};
