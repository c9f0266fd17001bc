// A fixed pool of blocks the size of one T: the blocks are carved from one
// region (BlockSlab) when the pool is filled and kept in a raw stock
// (BlockQueue) from which they are handed out; pools that build objects
// ahead of use also keep a ready stock of objects constructed in their
// blocks, topped up a few at a time. An empty pool logs its line, when it has
// one, and gives nothing; it never falls back to the heap. Blocks go back to
// the heap only when the pool's blocks are freed at shut-down. Not
// thread-safe: a pool used from more than one thread is locked by its owner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "services/BlockQueue.h"
#include "services/BlockSlab.h"
#include "services/DebugInfo.h"
#include "services/Prefetch.h"

// Which end of the raw stock a block is handed out from; given-back blocks
// always go to the back.
enum class BlockOrder { firstInFirstOut, lastInFirstOut };

// What the pool's outstanding count counts.
enum class TakeCount {
    none,
    // Blocks handed out less blocks given back, never below zero.
    blocksHandedOut,
    // Every take from the raw stock, the failed ones too, less blocks given
    // back.
    takesAttempted,
};

struct BlockPoolOptions {
    std::size_t blocks = 0;
    // The blocks' alignment; 0: the object's own.
    std::size_t align = 0;
    BlockOrder order = BlockOrder::firstInFirstOut;
    // The ready stock is topped up by refillCount objects while it holds
    // fewer than readyBelow; a pool with no refill count keeps no stock.
    std::size_t readyBelow = 0;
    std::size_t refillCount = 0;
    // The region asks for large pages (a first-in first-out pool over
    // thousands of pages) ...
    bool largePages = false;
    // ... and is made resident when filled: a pool handing its blocks out in
    // turn uses every page soon enough, better faulted in at start-up than
    // in a frame.
    bool resident = false;
    // The cache lines of the block a few takes ahead are asked for at each
    // take (the object's leading kHotBytes where it names them, else all).
    bool prefetch = false;
    // Freeing the blocks destroys and frees the ready objects too, unless
    // they stay where they are (with the region they live in).
    bool keepsReadyAtRelease = false;
    TakeCount count = TakeCount::none;
};

// The options of a pool whose objects every frame walks, handed out in turn
// through the whole pool: blocks on cache-line boundaries, so that an
// object's hot fields take as few lines as they can; the region on large
// pages and resident from the fill; the cache lines of the blocks a few takes
// ahead asked for.
constexpr BlockPoolOptions walkedObjectPool(BlockPoolOptions options) {
    options.align = kCacheLineBytes;
    options.largePages = true;
    options.resident = true;
    options.prefetch = true;
    return options;
}

template <typename T, BlockPoolOptions kOptions>
class BlockPool {
public:
    static constexpr std::size_t kBlocks = kOptions.blocks;

    // `emptyLine`: the log line of a take from an empty pool (null: none).
    explicit BlockPool(const char* emptyLine) : emptyLine_(emptyLine), raw_(kBlocks) {
        if constexpr (kOptions.refillCount > 0) ready_.reserve(kBlocks);
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() { freeBlocks(); }

    // Resets the outstanding count and allocates the blocks into the raw
    // stock. Blocks of an earlier fill still out count against the pool's
    // size; a fill with the region still there adds none.
    void fill() {
        outstanding_ = 0;
        if (allocated_ >= kBlocks || !slab_.empty()) return;
        const std::size_t count = kBlocks - allocated_;
        slab_.allocate(sizeof(T), alignment(), count);
        if constexpr (kOptions.largePages) slab_.adviseLargePages();
        if constexpr (kOptions.resident) slab_.populate();
        for (std::size_t i = 0; i < count; ++i) raw_.pushBack(slab_.block(i));
        allocated_ += count;
    }

    // A raw block, or null after logging the empty line.
    void* takeBlock() {
        if constexpr (kOptions.count == TakeCount::takesAttempted) ++outstanding_;
        if (raw_.empty()) {
            if (emptyLine_) logLine(emptyLine_);
            return nullptr;
        }
        if constexpr (kOptions.count == TakeCount::blocksHandedOut) ++outstanding_;
        if constexpr (kOptions.order == BlockOrder::lastInFirstOut) return raw_.popBack();
        prefetchAhead(raw_.peek(kPrefetchAhead));
        return raw_.popFront();
    }
    // The oldest ready object, else one constructed in a raw block, else null.
    T* get() {
        if (!ready_.empty()) {
            prefetchAhead(ready_.peek(kPrefetchAhead));
            return ready_.popFront();
        }
        void* block = takeBlock();
        return block ? ::new (block) T() : nullptr;
    }
    // While the raw stock is not empty and the ready stock below its limit:
    // refillCount more objects (the test is made once, before them).
    void refill() {
        if (raw_.empty() || ready_.size() >= kOptions.readyBelow) return;
        for (std::size_t i = 0; i < kOptions.refillCount; ++i) {
            void* block = takeBlock();
            if (block) ready_.pushBack(::new (block) T());
        }
    }
    // A block whose object's destructor has already run, to the back of the
    // raw stock (null is ignored). False when the stock is full: the block
    // was not handed out by this fill, and is left where it is.
    bool giveBack(void* block) {
        if (!block) return true;
        if constexpr (kOptions.count == TakeCount::takesAttempted) --outstanding_;
        if constexpr (kOptions.count == TakeCount::blocksHandedOut) outstanding_ -= outstanding_ > 0;
        return raw_.pushBack(block);
    }
    // Frees the blocks of the stocks, taken from the back (release path).
    // The region goes when all its blocks were back; else it stays, and the
    // blocks still out with it.
    void freeBlocks() {
        std::size_t back = 0;
        if constexpr (!kOptions.keepsReadyAtRelease) {
            while (T* object = ready_.popBack()) {
                object->~T();
                back += slab_.owns(object);
                --allocated_;
            }
        }
        while (void* block = raw_.popBack()) {
            back += slab_.owns(block);
            --allocated_;
        }
        slab_.release(back);
    }

    // Whether `block` is one of the blocks of the present fill.
    bool owns(const void* block) const { return slab_.owns(block); }
    std::size_t rawCount() const { return raw_.size(); }
    std::size_t readyCount() const { return ready_.size(); }
    // Blocks allocated and not yet freed, wherever they are.
    std::size_t allocated() const { return allocated_; }
    std::int32_t outstanding() const { return outstanding_; }

private:
    // Blocks taken ahead of the one being taken whose cache lines are asked for.
    static constexpr std::size_t kPrefetchAhead = 4;

    static constexpr std::size_t alignment() {
        static_assert(kOptions.align % alignof(T) == 0, "the pool's alignment is a multiple of the object's");
        return kOptions.align != 0 ? kOptions.align : alignof(T);
    }
    static constexpr std::size_t prefetchBytes() {
        if constexpr (requires { T::kHotBytes; }) {
            return T::kHotBytes;
        } else {
            return sizeof(T);
        }
    }
    static void prefetchAhead(const void* block) {
        if constexpr (kOptions.prefetch) prefetchBlockForWriting(block, prefetchBytes());
    }

    const char* emptyLine_;
    BlockQueue<void> raw_;
    BlockQueue<T> ready_;
    std::int32_t outstanding_ = 0;
    std::size_t allocated_ = 0;
    BlockSlab slab_;
};

// The process-wide instance of a pool class, built at its first use and never
// destroyed: blocks still out at exit stay valid to the end, whatever static
// destructor still reaches them. Inline: every object made and destroyed asks
// for its pool, and an out-of-line call costs more than the guard test alone.
template <typename Pool>
Pool& processWidePool() {
    static Pool& pool = *new Pool;
    return pool;
}
