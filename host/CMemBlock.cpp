/*
 * Keeps one zero-filled storage block per object and counts it in a pool. The constructor, Resize
 * and the destructor hold one invariant: the pool's liveBlocks includes this object exactly while
 * storage is non-null. The pool only counts; the bytes come from zelph::Take and go back through
 * zelph::Give.
 */
#include "host/CMemBlock.h"

#include <cstring>

#include "host/EngineMemory.h"

CMemPool* CMemPool::Objects() {
    static CMemPool pool;
    return &pool;
}

CMemBlock::CMemBlock(uint32_t bytes, CMemPool* fromPool, uint32_t blockFlags, uint32_t)
    : pool(fromPool != nullptr ? fromPool : CMemPool::Objects()), size(0), flags(blockFlags),
      storage(nullptr), spare{0, 0, 0} {
    // An empty block makes no allocation attempt, so it does not use up a planned failure.
    if (bytes == 0) {
        return;
    }
    if (!zelph::Attempt(zelph::Operation::Allocation)) {
        return;
    }
    storage = zelph::Take(bytes, zelph::Tally::Storage);
    if (storage != nullptr) {
        size = bytes;
        ++pool->liveBlocks;
    }
}

CMemBlock::~CMemBlock() {
    if (storage != nullptr) {
        zelph::Give(storage, zelph::Tally::Storage);
        --pool->liveBlocks;
    }
}

int CMemBlock::Resize(uint32_t bytes, int keep) {
    if (!zelph::Attempt(zelph::Operation::Resize)) {
        return 0;
    }
    if (bytes == 0) {
        if (storage != nullptr) {
            zelph::Give(storage, zelph::Tally::Storage);
            --pool->liveBlocks;
        }
        storage = nullptr;
        size = 0;
        return 1;
    }
    // Always fresh storage, even when shrinking: a stale pointer into the
    // old block then fails loudly under the sanitizers instead of working
    // by luck.
    void* fresh = zelph::Take(bytes, zelph::Tally::Storage);
    if (fresh == nullptr) {
        return 0;
    }
    // Growing from 40 to 100 bytes copies 40 and leaves the other 60 zero; shrinking from 100 to
    // 40 copies 40.
    if (keep != 0 && storage != nullptr) {
        std::memcpy(fresh, storage, size < bytes ? size : bytes);
    }
    // The old block is given back only after the copy. Replacing it keeps liveBlocks; filling an
    // empty object adds one.
    if (storage != nullptr) {
        zelph::Give(storage, zelph::Tally::Storage);
    } else {
        ++pool->liveBlocks;
    }
    storage = fresh;
    size = bytes;
    return 1;
}
