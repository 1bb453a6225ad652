/*
 * Checks how CDynTable grows, shrinks and fails, by calling Append, Reserve and Remove and then
 * reading the count, capacity, grow step and storage pointer. HostFaults is state shared with the
 * table code: it counts resizes, reports live storage and can make a coming resize fail. The
 * fixture therefore resets it on both sides of a test body and compares live storage before and
 * after. Removal runs from a list of cases through one parameterized test.
 */
#include "host/DynTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/HostFaults.h"

namespace {

class DynTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostFaults::Reset();
        storageBefore = HostFaults::LiveStorage();
    }
    void TearDown() override {
        HostFaults::Reset();
        // Tables are locals of the test body and are destroyed before TearDown, so the total must
        // be back at its starting value here.
        EXPECT_EQ(HostFaults::LiveStorage(), storageBefore) << "a table leaked its storage";
    }

    static std::vector<uint32_t> Contents(const CDynTable<uint32_t>& t) {
        return std::vector<uint32_t>(t.Data(), t.Data() + t.Count());
    }

    int32_t storageBefore = 0;
};

// Capacity 0, step 32, factor 1.0: the first append has to allocate, and the step stays 32 however
// often the table grows.
const CDynParms kModuleParms{0, 32, 1.0f};

TEST_F(DynTableTest, ConstructionRecordsTheGrowthParameters) {
    CDynTable<uint32_t> t(CDynParms{5, 7, 1.5f});
    EXPECT_EQ(t.capacity, 5u);
    EXPECT_EQ(t.initialCapacity, 5u);
    EXPECT_EQ(t.growStep, 7u);
    EXPECT_EQ(t.initialGrowStep, 7u);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.zero, 0u);
    EXPECT_EQ(t.growFactor, 1.5f);
    // Size() measures the capacity in bytes, not the elements in use: 5 x 4 = 20 bytes while the
    // count is 0.
    EXPECT_EQ(t.Size(), 5u * sizeof(uint32_t));
}

TEST_F(DynTableTest, SingleAppendsGrowByOneStepPer32Elements) {
    CDynTable<uint32_t> t(kModuleParms);
    EXPECT_EQ(t.capacity, 0u);
    // 65 elements cross both boundaries: i = 31 still expects 32, i = 32 expects (1 + 1) x 32 =
    // 64, and i = 64 expects 96 after the third resize.
    for (uint32_t i = 0; i < 65; ++i) {
        ASSERT_TRUE(t.Append(&i, 1));
        uint32_t expectedCapacity = (i / 32 + 1) * 32;
        ASSERT_EQ(t.capacity, expectedCapacity) << "after element " << i;
        ASSERT_EQ(t.Size(), expectedCapacity * sizeof(uint32_t));
        ASSERT_EQ(HostFaults::Resizes(), i / 32 + 1) << "after element " << i;
    }
    EXPECT_EQ(t.growStep, 32u);
    std::vector<uint32_t> c = Contents(t);
    for (uint32_t i = 0; i < 65; ++i) {
        ASSERT_EQ(c[i], i) << "elements must survive every resize";
    }
}

TEST_F(DynTableTest, OneLargeAppendGrowsByTheShortfall) {
    CDynTable<uint32_t> t(kModuleParms);
    uint32_t v = 9;
    // The count repeats the one value at &v, it does not read 40 values from there. The shortfall
    // of 40 is larger than the step of 32, so the capacity becomes 40 and not 64.
    ASSERT_TRUE(t.Append(&v, 40));
    EXPECT_EQ(t.capacity, 40u);
    EXPECT_EQ(t.count, 40u);
    EXPECT_EQ(t.Size(), 40u * sizeof(uint32_t));
    EXPECT_EQ(HostFaults::Resizes(), 1u);
    // The next growth is a whole step again.
    ASSERT_TRUE(t.Append(&v, 1));
    // One missing element is less than a step, so 40 + 32 = 72.
    EXPECT_EQ(t.capacity, 72u);
}

TEST_F(DynTableTest, GrowStepIsMultipliedByTheFactorAndTruncated) {
    CDynTable<uint32_t> t(CDynParms{0, 10, 1.5f});
    uint32_t v = 1;
    ASSERT_TRUE(t.Append(&v, 1));
    EXPECT_EQ(t.capacity, 10u);
    // The old step is used for the growth and multiplied afterwards: 0 + 10 = 10, then 10 x 1.5 =
    // 15 for the next time.
    EXPECT_EQ(t.growStep, 15u);
    ASSERT_TRUE(t.Append(&v, 10));
    EXPECT_EQ(t.capacity, 25u);
    EXPECT_EQ(t.growStep, 22u) << "15 x 1.5 = 22.5 truncates to 22";
    EXPECT_EQ(t.initialGrowStep, 10u);
}

TEST_F(DynTableTest, AppendOfNothingSucceedsEvenWhenTheTableCannotGrow) {
    CDynTable<uint32_t> t(CDynParms{0, 0, 1.0f});
    uint32_t v = 3;
    // With capacity 0 and step 0 a real append would be refused, so a count of zero has to succeed
    // without asking for room.
    EXPECT_TRUE(t.Append(&v, 0));
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.capacity, 0u);
    EXPECT_EQ(HostFaults::Resizes(), 0u);
}

TEST_F(DynTableTest, NullValueRaisesTheCountAndLeavesTheStorageAlone) {
    CDynTable<uint32_t> t(kModuleParms);
    const uint32_t values[3] = {11, 22, 33};
    for (uint32_t v : values) {
        ASSERT_TRUE(t.Append(&v, 1));
    }
    ASSERT_TRUE(t.Remove(0, 3));
    // A null source only raises the count, so the values that Remove left behind in the storage
    // become elements again.
    ASSERT_TRUE(t.Append(nullptr, 3));
    EXPECT_EQ(t.count, 3u);
    EXPECT_EQ(Contents(t), (std::vector<uint32_t>{11, 22, 33}));
}

TEST_F(DynTableTest, ReserveSizesOnceAndLeavesTheStepAlone) {
    CDynTable<uint32_t> t(kModuleParms);
    const uint32_t v = 9;
    ASSERT_TRUE(t.Append(&v, 1));
    const uint32_t resizes = HostFaults::Resizes();
    // Reserve goes to exactly 100, not to a multiple of the step such as 128.
    ASSERT_TRUE(t.Reserve(100));
    EXPECT_EQ(HostFaults::Resizes(), resizes + 1);
    EXPECT_EQ(t.capacity, 100u);
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.growStep, 32u);
    for (uint32_t i = 1; i < 100; ++i) {
        ASSERT_TRUE(t.Append(&i, 1));
    }
    EXPECT_EQ(HostFaults::Resizes(), resizes + 1) << "appends within the reserve grow nothing";
    EXPECT_EQ(t[0], 9u);
    EXPECT_EQ(t[99], 99u);
    EXPECT_TRUE(t.Reserve(50)) << "a smaller reserve is already met";
    EXPECT_EQ(t.capacity, 100u);
    ASSERT_TRUE(t.Append(&v, 1));
    EXPECT_EQ(t.capacity, 132u) << "past the reserve the table grows by its step";
}

TEST_F(DynTableTest, FailingReserveLeavesTheTableUnchanged) {
    CDynTable<uint32_t> t(kModuleParms);
    const uint32_t v = 5;
    ASSERT_TRUE(t.Append(&v, 1));
    HostFaults::FailResize(1);
    EXPECT_FALSE(t.Reserve(64));
    EXPECT_EQ(t.capacity, 32u);
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t[0], 5u);
}

TEST_F(DynTableTest, ZeroGrowStepRefusesEveryAppendOnceFull) {
    CDynTable<uint32_t> t(CDynParms{4, 0, 1.0f});
    uint32_t v = 5;
    ASSERT_TRUE(t.Append(&v, 4));
    EXPECT_FALSE(t.Append(&v, 1));
    // A null source needs room too, so it is refused before the count is raised.
    EXPECT_FALSE(t.Append(nullptr, 1));
    EXPECT_EQ(t.count, 4u);
    EXPECT_EQ(t.capacity, 4u);
    EXPECT_EQ(HostFaults::Resizes(), 0u);
}

TEST_F(DynTableTest, FailingResizeLeavesTheTableUnchanged) {
    CDynTable<uint32_t> t(kModuleParms);
    uint32_t v = 1;
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_TRUE(t.Append(&i, 1));
    }
    void* storage = t.Storage();
    HostFaults::FailResize(1);
    EXPECT_FALSE(t.Append(&v, 1));
    EXPECT_EQ(t.count, 32u);
    EXPECT_EQ(t.capacity, 32u);
    EXPECT_EQ(t.growStep, 32u);
    EXPECT_EQ(t.Storage(), storage);
    EXPECT_EQ(t.Size(), 32u * sizeof(uint32_t));
    // The plan fired once; the next append grows normally with the old elements.
    ASSERT_TRUE(t.Append(&v, 1));
    EXPECT_EQ(t.capacity, 64u);
    std::vector<uint32_t> c = Contents(t);
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_EQ(c[i], i);
    }
    EXPECT_EQ(c[32], 1u);
}

// Remove(first, n) runs on the elements 0 to 4; ok is its expected result and after the full
// contents left over.
struct RemoveCase {
    uint32_t first;
    uint32_t n;
    bool ok;
    std::vector<uint32_t> after;
};

class DynTableRemoveTest : public DynTableTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(DynTableRemoveTest, RemovesAndClosesTheGap) {
    const RemoveCase& c = GetParam();
    CDynTable<uint32_t> t(kModuleParms);
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(t.Append(&i, 1));
    }
    EXPECT_EQ(t.Remove(c.first, c.n), c.ok);
    EXPECT_EQ(Contents(t), c.after);
    EXPECT_EQ(t.capacity, 32u);
}

// A start inside the table succeeds even for n = 0, while a start at or past the count of 5 is
// refused. {2, 10} loses only indexes 2 to 4. {0, 1} moves four elements down by one place, so
// source and destination overlap.
INSTANTIATE_TEST_SUITE_P(Cases, DynTableRemoveTest,
                         ::testing::Values(RemoveCase{2, 10, true, {0, 1}}, // clipped to the end
                                           RemoveCase{5, 1, false, {0, 1, 2, 3, 4}}, // at the end
                                           RemoveCase{9, 1, false, {0, 1, 2, 3, 4}},
                                           RemoveCase{1, 2, true, {0, 3, 4}}, // overlapping move
                                           RemoveCase{0, 1, true, {1, 2, 3, 4}},
                                           RemoveCase{4, 1, true, {0, 1, 2, 3}},
                                           RemoveCase{3, 0, true, {0, 1, 2, 3, 4}},
                                           RemoveCase{0, 5, true, {}}));

TEST_F(DynTableTest, RemovingEverythingKeepsTheStorage) {
    CDynTable<uint32_t> t(kModuleParms);
    uint32_t v = 7;
    ASSERT_TRUE(t.Append(&v, 20));
    void* storage = t.Storage();
    ASSERT_TRUE(t.Remove(0, t.Count()));
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.capacity, 32u);
    EXPECT_EQ(t.Storage(), storage);
    EXPECT_EQ(t.Size(), 32u * sizeof(uint32_t));
    // Refilling within the old capacity needs no resize.
    uint32_t resizes = HostFaults::Resizes();
    ASSERT_TRUE(t.Append(&v, 32));
    EXPECT_EQ(HostFaults::Resizes(), resizes);
}

TEST_F(DynTableTest, WideElementsAreCopiedWhole) {
    struct Wide {
        int32_t a, b, c, d;
    };
    CDynTable<Wide> t(kModuleParms);
    Wide w{1, -2, 3, -4};
    // 33 is one more than the step, so the capacity is 33 and the size 33 x 16 = 528 bytes.
    ASSERT_TRUE(t.Append(&w, 33));
    EXPECT_EQ(t.Size(), 33u * sizeof(Wide));
    EXPECT_EQ(t[32].a, 1);
    EXPECT_EQ(t[32].d, -4);
    ASSERT_TRUE(t.Remove(0, 31));
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(t[1].b, -2);
}

} // namespace
