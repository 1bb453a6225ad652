// Engine objects and memory blocks: allocation, resizing, planned failures
// and live counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/CBaseObject.h"
#include "host/CMemBlock.h"
#include "host/CMemPool.h"
#include "host/HostFaults.h"

namespace {

// Every test starts with no plan and counters at 0, and must leave no engine
// object or storage block behind.
class HostMemory : public ::testing::Test {
protected:
    void SetUp() override {
        HostFaults::Reset();
        objects = HostFaults::LiveObjects();
        storage = HostFaults::LiveStorage();
        // The pool keeps its own count of blocks, checked separately from the HostFaults counters.
        blocks = CMemPool::Objects()->liveBlocks;
    }
    void TearDown() override {
        // Cancels a leftover plan before the next test. The live counts are unaffected by it and
        // can still be compared below.
        HostFaults::Reset();
        EXPECT_EQ(HostFaults::LiveObjects(), objects);
        EXPECT_EQ(HostFaults::LiveStorage(), storage);
        EXPECT_EQ(CMemPool::Objects()->liveBlocks, blocks);
    }
    int32_t objects = 0;
    int32_t storage = 0;
    unsigned long blocks = 0;
};

// Counts runs of the Probe constructor. The fixture does not clear it, so a test that reads it
// must set it to 0 first.
int constructed = 0;

// Deriving from CBaseObject makes new go through the engine's counted allocation, which returns
// null on failure instead of throwing.
struct Probe : CBaseObject {
    Probe() { ++constructed; }
    uint32_t payload[5] = {1, 2, 3, 4, 5};
};

// Writes start, start + 1 and so on, wrapping at 256. A start of 7 over 100 bytes gives 7 to 106,
// none of them 0, so kept bytes differ from zeroed ones.
void Fill(CMemBlock& b, uint8_t start) {
    auto* p = static_cast<uint8_t*>(b.Storage());
    for (uint32_t i = 0; i < b.Size(); ++i) {
        p[i] = static_cast<uint8_t>(start + i);
    }
}

// Checks the first n bytes against the pattern of Fill. n must not exceed the block's size, and an
// n of 0 gives true.
bool Holds(const CMemBlock& b, uint32_t n, uint8_t start) {
    auto* p = static_cast<const uint8_t*>(b.Storage());
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] != static_cast<uint8_t>(start + i)) {
            return false;
        }
    }
    return true;
}

TEST_F(HostMemory, NewCountsAttemptAndTracksObject) {
    Probe* p = new Probe;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HostFaults::Allocations(), 1u);
    EXPECT_EQ(HostFaults::LiveObjects(), objects + 1);
    EXPECT_EQ(p->payload[4], 5u);
    delete p;
    EXPECT_EQ(HostFaults::LiveObjects(), objects);
}

TEST_F(HostMemory, PlannedAllocationFailureGivesNullAndSkipsConstructor) {
    constructed = 0;
    HostFaults::FailAllocation(2);
    Probe* first = new Probe;
    Probe* second = new Probe;
    Probe* third = new Probe;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    // Two of the three attempts ran the constructor, because a null result from new skips it.
    EXPECT_EQ(constructed, 2);
    // The failed attempt is counted too.
    EXPECT_EQ(HostFaults::Allocations(), 3u);
    EXPECT_EQ(HostFaults::LiveObjects(), objects + 2);
    delete first;
    delete third;
}

TEST_F(HostMemory, PlanZeroAndResetCancel) {
    HostFaults::FailAllocation(1);
    // A count of 0 withdraws the pending plan, which would otherwise have failed the next new.
    HostFaults::FailAllocation(0);
    Probe* a = new Probe;
    EXPECT_NE(a, nullptr);
    HostFaults::FailAllocation(1);
    HostFaults::Reset();
    // Reset clears the attempt counter as well as the plan.
    EXPECT_EQ(HostFaults::Allocations(), 0u);
    Probe* b = new Probe;
    EXPECT_NE(b, nullptr);
    delete a;
    delete b;
}

TEST_F(HostMemory, PlanCountsFromWhenItIsMade) {
    Probe* a = new Probe;
    Probe* b = new Probe;
    HostFaults::FailAllocation(1); // the third attempt overall, the first from now
    Probe* c = new Probe;
    Probe* d = new Probe;
    EXPECT_EQ(c, nullptr);
    // The plan is used up by its one failure, so the next attempt succeeds.
    EXPECT_NE(d, nullptr);
    delete a;
    delete b;
    delete d;
}

TEST_F(HostMemory, DeleteNullIsHarmless) {
    Probe* p = nullptr;
    delete p;
    EXPECT_EQ(HostFaults::LiveObjects(), objects);
}

TEST_F(HostMemory, BlockTakesZeroedStorage) {
    CMemBlock b(64, CMemPool::Objects(), 0, 0);
    ASSERT_NE(b.Storage(), nullptr);
    EXPECT_EQ(b.Size(), 64u);
    // The block itself is on the stack, so its storage is the only counted attempt.
    EXPECT_EQ(HostFaults::Allocations(), 1u);
    EXPECT_EQ(HostFaults::LiveStorage(), storage + 1);
    EXPECT_EQ(CMemPool::Objects()->liveBlocks, blocks + 1);
    const auto* p = static_cast<const uint8_t*>(b.Storage());
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(p[i], 0) << i;
    }
}

// A size of 0 makes no allocation attempt at all, so it cannot use up a planned failure.
TEST_F(HostMemory, EmptyBlockTakesNothing) {
    CMemBlock b(0, CMemPool::Objects(), 0, 0);
    EXPECT_EQ(b.Storage(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(HostFaults::Allocations(), 0u);
    EXPECT_EQ(HostFaults::LiveStorage(), storage);
}

TEST_F(HostMemory, BlockAllocationFailureLeavesEmptyBlock) {
    HostFaults::FailAllocation(1);
    CMemBlock b(64, CMemPool::Objects(), 0, 0);
    EXPECT_EQ(b.Storage(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(HostFaults::LiveStorage(), storage);
    // An empty block can still grow afterwards.
    ASSERT_NE(b.Resize(16, 1), 0);
    EXPECT_EQ(b.Size(), 16u);
}

TEST_F(HostMemory, HeapBlockCountsObjectThenStorage) {
    // Attempt 1 is the CMemBlock object and attempt 2 its storage. The object therefore exists but
    // is empty, and still has to be deleted.
    HostFaults::FailAllocation(2);
    CMemBlock* b = new CMemBlock(32, CMemPool::Objects(), 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Storage(), nullptr);
    EXPECT_EQ(HostFaults::Allocations(), 2u);
    delete b;
}

struct ResizeCase {
    uint32_t from;
    uint32_t to;
    // Nonzero keeps the old contents up to the smaller size, and 0 asks for a block that is zeroed
    // throughout.
    int keep;
};

class HostMemoryResize : public HostMemory, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(HostMemoryResize, KeepsContentsUpToSmallerSize) {
    const ResizeCase c = GetParam();
    CMemBlock b(c.from, CMemPool::Objects(), 0, 0);
    if (c.from != 0) {
        Fill(b, 7);
    }
    ASSERT_NE(b.Resize(c.to, c.keep), 0);
    EXPECT_EQ(b.Size(), c.to);
    // Each call counts once, including a resize to the same size and one to 0.
    EXPECT_EQ(HostFaults::Resizes(), 1u);
    if (c.to == 0) {
        EXPECT_EQ(b.Storage(), nullptr);
        EXPECT_EQ(HostFaults::LiveStorage(), storage);
        // Without storage there are no bytes left to compare.
        return;
    }
    ASSERT_NE(b.Storage(), nullptr);
    // From 16 to 48 bytes, the first 16 must hold 7 to 22 and the other 32 must be 0. From 48 to
    // 16 there are no fresh bytes to check.
    uint32_t kept = c.from < c.to ? c.from : c.to;
    const auto* p = static_cast<const uint8_t*>(b.Storage());
    if (c.keep != 0) {
        EXPECT_TRUE(Holds(b, kept, 7));
    } else {
        // Nothing may survive here, so the loop below expects zeros from the first byte on.
        kept = 0;
    }
    for (uint32_t i = kept; i < c.to; ++i) {
        ASSERT_EQ(p[i], 0) << "byte " << i << " should be fresh";
    }
    EXPECT_EQ(HostFaults::LiveStorage(), storage + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostMemoryResize,
                         ::testing::Values(ResizeCase{16, 48, 1}, ResizeCase{48, 16, 1},
                                           ResizeCase{0, 32, 1}, ResizeCase{32, 32, 1},
                                           ResizeCase{32, 0, 1}, ResizeCase{32, 64, 0},
                                           ResizeCase{100, 1, 1}));

TEST_F(HostMemory, ResizeFailureChangesNothing) {
    CMemBlock b(24, CMemPool::Objects(), 0, 0);
    Fill(b, 40);
    // Remembers the address, since a failed resize must leave the block where it was as well as
    // keep its contents.
    void* before = b.Storage();
    HostFaults::FailResize(1);
    EXPECT_EQ(b.Resize(96, 1), 0);
    EXPECT_EQ(b.Storage(), before);
    EXPECT_EQ(b.Size(), 24u);
    EXPECT_TRUE(Holds(b, 24, 40));
    // A release is a resize too and can be refused the same way.
    HostFaults::FailResize(1);
    EXPECT_EQ(b.Resize(0, 1), 0);
    EXPECT_EQ(b.Storage(), before);
    EXPECT_EQ(HostFaults::Resizes(), 2u);
}

TEST_F(HostMemory, PlannedResizeFailureFiresOnceAtItsCount) {
    CMemBlock b(0, CMemPool::Objects(), 0, 0);
    HostFaults::FailResize(3);
    int results[5];
    for (int i = 0; i < 5; ++i) {
        // Asks for 8, 16, 24, 32 and 40 bytes in turn. The third call fails and leaves 16 bytes,
        // and the fourth grows from there to 32.
        results[i] = b.Resize(static_cast<uint32_t>(8 * (i + 1)), 1);
    }
    EXPECT_NE(results[0], 0);
    EXPECT_NE(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_NE(results[3], 0);
    EXPECT_NE(results[4], 0);
    EXPECT_EQ(b.Size(), 40u);
    EXPECT_EQ(HostFaults::Resizes(), 5u);
    // Resizes do not count as allocations.
    EXPECT_EQ(HostFaults::Allocations(), 0u);
}

TEST_F(HostMemory, ImpossibleResizeFailsCleanly) {
    CMemBlock b(8, CMemPool::Objects(), 0, 0);
    Fill(b, 1);
    if (sizeof(void*) != 4) {
        GTEST_SKIP() << "only a 32-bit process is sure to be refused 4 GB";
    }
    // The size is 16 bytes short of 2^32, nearly the whole address space of a 32-bit process.
    EXPECT_EQ(b.Resize(0xFFFFFFF0u, 1), 0);
    EXPECT_EQ(b.Size(), 8u);
    EXPECT_TRUE(Holds(b, 8, 1));
}

TEST_F(HostMemory, StoragePointerSitsWhereModulesReadIt) {
    CMemBlock b(12, CMemPool::Objects(), 0, 0);
    void* read;
    // Copies the pointer out of the object's raw bytes at the published offset, so a change in the
    // layout of CMemBlock fails here.
    std::memcpy(&read, reinterpret_cast<const uint8_t*>(&b) + CMemBlockLayout::storageOffset(),
                sizeof read);
    EXPECT_EQ(read, b.Storage());
}

} // namespace
