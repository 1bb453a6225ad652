/*
 * Runs the plugin's entry function against a host symbol table and checks what ends up registered,
 * in what order, and which status comes back. Each test passes an environment pointing at a fresh
 * owner, then compares the owner's table with the HostFaults call counter. The counter and any
 * armed failure live outside the fixture, so they are reset around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/HostFaults.h"
#include "plugin/Exports.h"

namespace {

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostFaults::Reset();
        env.owner = owner.get();
    }
    void TearDown() override { HostFaults::Reset(); }

    CSymbolTable& Symbols() { return owner->symbols; }

    // Declared before env, so it is destroyed after it and the raw pointer in env.owner never
    // outlives its target.
    std::unique_ptr<CModuleOwner> owner{new CModuleOwner()};
    PluginEnv env;
};

TEST_F(RegistrationTest, RegistersAnimListThenConstructor) {
    EXPECT_EQ(fentry_(&env), 0);
    ASSERT_EQ(Symbols().Count(), 2u);
    EXPECT_STREQ(Symbols().NameAt(0), "AnimList_");
    EXPECT_STREQ(Symbols().NameAt(1), "Constructor_");
    EXPECT_EQ(HostFaults::AddSymbols(), 2u);
}

TEST_F(RegistrationTest, SymbolsResolveToTheExportedFunctions) {
    ASSERT_EQ(fentry_(&env), 0);
    char* list = Symbols().Find("AnimList_", kProcSymbolType);
    char* ctor = Symbols().Find("Constructor_", kProcSymbolType);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(reinterpret_cast<AnimListProc>(list), &AnimList);
    EXPECT_EQ(reinterpret_cast<ConstructorProc>(ctor), &Constructor);
    // Called through the symbol, the catalogue is the real one.
    EXPECT_STREQ(reinterpret_cast<AnimListProc>(list)()->name, "No Animation");
    // The type is part of the key: 'proc', most significant byte first.
    EXPECT_EQ(kProcSymbolType,
              (uint32_t('p') << 24) | (uint32_t('r') << 16) | (uint32_t('o') << 8) | 'c');
    // The same four bytes in reverse order: 0x70726F63 becomes 0x636F7270, so a byte-swapped type
    // must miss even though the name is registered.
    EXPECT_EQ(Symbols().Find("AnimList_", 0x636F7270), nullptr);
}

TEST_F(RegistrationTest, FailingFirstRegistrationStopsAndReturnsItsStatus) {
    // The argument counts calls from 1. A refused call still raises AddSymbols(), hence one
    // attempt but zero stored symbols below.
    HostFaults::FailAddSymbol(1);
    int32_t status = fentry_(&env);
    EXPECT_EQ(status, CSymbolTable::kSymbolNoMemory);
    EXPECT_EQ(HostFaults::AddSymbols(), 1u) << "Constructor_ must not be attempted";
    EXPECT_EQ(Symbols().Count(), 0u);
    EXPECT_EQ(Symbols().Find("Constructor_", kProcSymbolType), nullptr);
}

TEST_F(RegistrationTest, FailingSecondRegistrationReturnsItsStatusAndKeepsTheFirst) {
    HostFaults::FailAddSymbol(2);
    EXPECT_EQ(fentry_(&env), CSymbolTable::kSymbolNoMemory);
    ASSERT_EQ(Symbols().Count(), 1u);
    EXPECT_STREQ(Symbols().NameAt(0), "AnimList_");
    EXPECT_EQ(Symbols().Find("Constructor_", kProcSymbolType), nullptr);
}

TEST_F(RegistrationTest, SecondEntryReportsTheEnginesFirstRefusal) {
    ASSERT_EQ(fentry_(&env), 0);
    // The names are taken now; the first refusal is returned unchanged.
    EXPECT_EQ(fentry_(&env), CSymbolTable::kSymbolDuplicate);
    // Two calls from the first entry plus one refused AnimList_; a fourth would mean the entry
    // carried on after the refusal.
    EXPECT_EQ(HostFaults::AddSymbols(), 3u);
    EXPECT_EQ(Symbols().Count(), 2u);
}

TEST_F(RegistrationTest, MissingEnvironmentOrOwnerIsRefused) {
    EXPECT_NE(fentry_(nullptr), 0);
    PluginEnv bare;
    EXPECT_NE(fentry_(&bare), 0);
    // Zero attempts shows that both refusals come before any registration.
    EXPECT_EQ(HostFaults::AddSymbols(), 0u);
}

} // namespace
