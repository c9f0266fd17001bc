// The pool of script nodes: 20,000 node blocks allocated at start-up as one
// region whose pages are written only as nodes are built in them, handed out
// last in, first out, each built into a fresh node as it is handed out. Nodes
// are never given back (a document reset frees them, and their blocks become
// slots of the node class's own); once the pool is empty every further node
// comes from the heap, without a log line.
#pragma once
#include <cstddef>
#include <mutex>

#include "script/BulletML_Node.h"
#include "services/BlockPool.h"

class BulletML_Node_Allocator
    : private BlockPool<BulletML_Node, BlockPoolOptions{.blocks = 20000, .order = BlockOrder::lastInFirstOut}> {
public:
    static constexpr size_t kPoolSize = kBlocks;

    BulletML_Node_Allocator() : BlockPool(nullptr) {}
    // Frees the blocks never handed out: the region goes with them when no
    // node was built in it, else it stays for the nodes that were.
    virtual ~BulletML_Node_Allocator() = default;

    // The process-wide pool, filled by the game initialisation.
    static BulletML_Node_Allocator& instance() { return processWidePool<BulletML_Node_Allocator>(); }

    // Allocates the pool's node blocks; a second call does nothing.
    void prefill() {
        std::lock_guard<std::mutex> lock(lock_);
        fill();
    }
    // A fresh node: built in the pool block last allocated, or a new heap
    // node.
    BulletML_Node* get() {
        std::lock_guard<std::mutex> lock(lock_);
        if (BulletML_Node* node = BlockPool::get()) return node;
        ++heapNodes_;
        return new BulletML_Node();
    }

    size_t readyCount() const {
        std::lock_guard<std::mutex> lock(lock_);
        return rawCount();
    }
    // Raw node blocks taken: the pool's own, all of them at prefill, then one
    // heap block for every node asked for once the pool is empty.
    size_t handedOutCount() const {
        std::lock_guard<std::mutex> lock(lock_);
        return allocated() + heapNodes_;
    }

private:
    mutable std::mutex lock_;
    size_t heapNodes_ = 0;
};
