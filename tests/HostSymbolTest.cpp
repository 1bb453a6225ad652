// The engine's symbol table: registration order, duplicates, lookups and
// planned failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/CSymbolTable.h"
#include "host/HostFaults.h"

namespace {

constexpr uint32_t kProc = 0x70726F63; // 'proc'
constexpr uint32_t kData = 0x64617461; // 'data'

// Fault plans and counters live outside the tables, so they are reset on both sides of each test.
// Otherwise a failure planned in one test could fire in the next.
class HostSymbols : public ::testing::Test {
protected:
    void SetUp() override {
        HostFaults::Reset();
        // Baseline taken after the reset and before the test builds a table, so a later difference
        // comes from that test.
        storage = HostFaults::LiveStorage();
    }
    void TearDown() override { HostFaults::Reset(); }
    int32_t storage = 0;
};

// Only the addresses matter. Three distinct objects let a lookup show which registration it found.
char valueA, valueB, valueC;

TEST_F(HostSymbols, KeepsRegistrationOrderAndValues) {
    CSymbolTable t;
    EXPECT_EQ(t.AddSymbol(&valueA, "AnimList_", kProc, 0, 0), 0);
    EXPECT_EQ(t.AddSymbol(&valueB, "Constructor_", kProc, 0, 0), 0);
    EXPECT_EQ(t.AddSymbol(&valueC, "Other", kData, 0, 0), 0);
    ASSERT_EQ(t.Count(), 3u);
    EXPECT_STREQ(t.NameAt(0), "AnimList_");
    EXPECT_STREQ(t.NameAt(1), "Constructor_");
    EXPECT_STREQ(t.NameAt(2), "Other");
    EXPECT_EQ(t.NameAt(3), nullptr);
    EXPECT_EQ(t.Find("AnimList_", kProc), &valueA);
    EXPECT_EQ(t.Find("Constructor_", kProc), &valueB);
    EXPECT_EQ(t.Find("Other", kData), &valueC);
}

TEST_F(HostSymbols, FindNeedsNameAndType) {
    CSymbolTable t;
    ASSERT_EQ(t.AddSymbol(&valueA, "AnimList_", kProc, 0, 0), 0);
    EXPECT_EQ(t.Find("AnimList_", kData), nullptr);
    // Near misses: the name without its last character and the name in another case must both
    // fail, so neither prefix matching nor case folding is allowed.
    EXPECT_EQ(t.Find("AnimList", kProc), nullptr);
    EXPECT_EQ(t.Find("animlist_", kProc), nullptr);
    EXPECT_EQ(t.Find(nullptr, kProc), nullptr);
}

TEST_F(HostSymbols, RefusesDuplicateOfSameTypeOnly) {
    CSymbolTable t;
    ASSERT_EQ(t.AddSymbol(&valueA, "Name", kProc, 0, 0), 0);
    EXPECT_EQ(t.AddSymbol(&valueB, "Name", kProc, 0, 0), CSymbolTable::kSymbolDuplicate);
    // The refused call must not overwrite the first value.
    EXPECT_EQ(t.Find("Name", kProc), &valueA);
    EXPECT_EQ(t.AddSymbol(&valueC, "Name", kData, 0, 0), 0);
    EXPECT_EQ(t.Find("Name", kData), &valueC);
    EXPECT_EQ(t.Count(), 2u);
}

TEST_F(HostSymbols, NullValueStillCountsAsRegistered) {
    CSymbolTable t;
    ASSERT_EQ(t.AddSymbol(nullptr, "Empty", kProc, 0, 0), 0);
    // Find would give nullptr for this entry as it does for a missing one, so the duplicate check
    // has to look at name and type, not at the stored value.
    EXPECT_EQ(t.AddSymbol(&valueA, "Empty", kProc, 0, 0), CSymbolTable::kSymbolDuplicate);
}

TEST_F(HostSymbols, RefusesNullName) {
    CSymbolTable t;
    EXPECT_EQ(t.AddSymbol(&valueA, nullptr, kProc, 0, 0), CSymbolTable::kSymbolBadName);
    EXPECT_EQ(t.Count(), 0u);
}

TEST_F(HostSymbols, KeepsItsOwnCopyOfTheName) {
    CSymbolTable t;
    char name[] = "Mutable";
    ASSERT_EQ(t.AddSymbol(&valueA, name, kProc, 0, 0), 0);
    // Changing the caller's buffer after registration would show through both checks below if the
    // table kept the pointer.
    name[0] = 'X';
    EXPECT_STREQ(t.NameAt(0), "Mutable");
    EXPECT_EQ(t.Find("Mutable", kProc), &valueA);
}

TEST_F(HostSymbols, PlannedFailureFiresOnceAtItsCount) {
    CSymbolTable t;
    // Of the three calls below, the second fails and the identical third succeeds. AddSymbols
    // counts all three attempts, while Count holds only the two stored entries.
    HostFaults::FailAddSymbol(2);
    EXPECT_EQ(t.AddSymbol(&valueA, "First", kProc, 0, 0), 0);
    EXPECT_EQ(t.AddSymbol(&valueB, "Second", kProc, 0, 0), CSymbolTable::kSymbolNoMemory);
    EXPECT_EQ(t.AddSymbol(&valueB, "Second", kProc, 0, 0), 0);
    EXPECT_EQ(HostFaults::AddSymbols(), 3u);
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_STREQ(t.NameAt(1), "Second");
}

TEST_F(HostSymbols, GrowsPastManyEntriesAndReleasesEverything) {
    {
        // The inner scope destroys the table before the final storage comparison.
        CSymbolTable t;
        char names[100][12];
        for (int i = 0; i < 100; ++i) {
            std::snprintf(names[i], sizeof names[i], "sym%03d", i);
            // Each buffer serves as both name and value, so the lookup below must return the
            // address of the very buffer it searched with.
            ASSERT_EQ(t.AddSymbol(names[i], names[i], kData, 0, 0), 0) << i;
        }
        ASSERT_EQ(t.Count(), 100u);
        for (int i = 0; i < 100; ++i) {
            ASSERT_STREQ(t.NameAt(static_cast<uint32_t>(i)), names[i]);
            ASSERT_EQ(t.Find(names[i], kData), names[i]);
        }
        EXPECT_GT(HostFaults::LiveStorage(), storage);
    }
    EXPECT_EQ(HostFaults::LiveStorage(), storage);
}

} // namespace
