// The pool of sprites: 10,000 raw blocks the size of one Sprite, allocated
// once at start-up as one region whose pages are written only as blocks are
// used, and handed out first in, first out, plus a stock of
// sprites constructed ahead (topped up six at a time before drawing). An
// empty pool logs "SpriteAllocator EMPTY" and gives nothing; it never falls
// back to the heap. Blocks go back to the heap only at shut-down.
#pragma once
#include <cstdint>

#include "graphics/Sprite.h"
#include "services/BlockPool.h"

class SpriteAllocator
    // The ready stock is topped up six at a time while it holds fewer than
    // 5,001. Every image command constructs its sprite in the oldest free
    // block, one long unused: its lines are asked for a few takes ahead.
    : private BlockPool<Sprite, BlockPoolOptions{.blocks = 10000,
                                 .readyBelow = 5001,
                                 .refillCount = 6,
                                 .prefetch = true,
                                 .count = TakeCount::blocksHandedOut}> {
public:
    using BlockPool::kBlocks;

    SpriteAllocator() : BlockPool("SpriteAllocator EMPTY") {}
    // Never destroyed: sprites still held at exit go with the process.
    static SpriteAllocator& instance() { return processWidePool<SpriteAllocator>(); }

    // Sets the handed-out count to 0 and allocates the blocks onto the free
    // store (a second fill adds nothing beyond the pool's size).
    using BlockPool::fill;
    // While the free store is not empty and fewer than 5,001 sprites are
    // ready: six more default sprites (the test is made once, before the six).
    using BlockPool::refill;
    // Frees the free store's blocks and the ready sprites (release path); the
    // region goes when all its blocks were back, else it stays with them.
    using BlockPool::freeBlocks;
    using BlockPool::readyCount;

    // The front ready sprite, else a default one constructed in the front
    // block of the free store, else null after logging the empty line.
    using BlockPool::get;
    // A sprite from get() at (x, y) of that size with the texture rectangle
    // as fractions and the texture's size in texels; null when the pool is
    // empty.
    Sprite* make(float x, float y, float width, float height, float u0, float v0, float du, float dv,
                 float textureWidth, float textureHeight) {
        Sprite* sprite = get();
        if (sprite) sprite->setup(x, y, width, height, u0, v0, du, dv, textureWidth, textureHeight);
        return sprite;
    }
    // A sprite's destroy: the destructor, then its block to the back of the
    // free store.
    void release(Sprite* sprite) {
        if (!sprite) return;
        sprite->~Sprite();
        giveBack(sprite);
    }

    std::size_t freeCount() const { return rawCount(); }
    std::uint32_t handedOut() const { return static_cast<std::uint32_t>(outstanding()); }
};
