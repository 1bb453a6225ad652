// A resizable block of raw storage taken from an engine memory pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CBaseObject.h"
#include "host/CMemPool.h"

class ZELPH_API CMemBlock : public CBaseObject {
public:
    // flags and reserved are kept for the engine's own pools; modules pass 0.
    CMemBlock(uint32_t bytes, CMemPool* pool, uint32_t flags, uint32_t reserved);
    ~CMemBlock() override;

    // Changes the block to bytes. keep != 0 preserves the old contents up to
    // the smaller size. Returns non-zero when done; 0 leaves the block as it was.
    int Resize(uint32_t bytes, int keep);

    void* Storage() const { return storage; }
    uint32_t Size() const { return size; }

    CMemBlock(const CMemBlock&) = delete;
    CMemBlock& operator=(const CMemBlock&) = delete;

protected:
    CMemPool* pool;    // 0x04
    uint32_t size;     // 0x08
    uint32_t flags;    // 0x0C
    void* storage;     // 0x10 element 0 of the storage; modules read it directly
    uint32_t spare[3]; // 0x14..0x1F

    friend struct CMemBlockLayout;
};

struct CMemBlockLayout {
    static constexpr std::size_t storageOffset() { return offsetof(CMemBlock, storage); }
};

#if ZELPH_LAYOUT_32
static_assert(sizeof(CMemBlock) == 0x20, "CMemBlock is 32 bytes");
static_assert(CMemBlockLayout::storageOffset() == 0x10, "storage pointer at 0x10");
#endif
