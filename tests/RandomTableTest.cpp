// The module's run-time sequence, the R250 fill and draws, and the two
// float mappings. The global tables are advanced by effects in this same
// binary, so their words are only examined through copies.
#include "motion/RandomTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Plain restatement of the load-time fill, for comparison.
struct PlainFill {
    // State carries over between Table() calls, so a second Table() continues with value 751 of
    // the sequence instead of repeating the first.
    uint32_t seed = 1;
    uint32_t Rand() {
        // Unsigned arithmetic wraps modulo 2^32. From seed 1 the new seed is 2745024, and its bits
        // 16 to 30 give 41, the first expected value.
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFFu;
    }
    std::vector<uint32_t> Table() {
        std::vector<uint32_t> w(250);
        for (int k = 249; k >= 0; --k) {
            // Three separate statements fix the order of the draws; inside one expression the
            // order of the calls would be unspecified.
            uint32_t a = Rand();
            uint32_t b = Rand();
            uint32_t c = Rand();
            // a lands at bit 24, b at bit 12 and c at bit 0. Only the low 8 bits of a survive the
            // 32-bit width, and the 15-bit values overlap where they meet, so the exclusive-or
            // mixes them.
            w[k] = (((a << 12) ^ b) << 12) ^ c;
        }
        for (int m = 0; m < 32; ++m) {
            // Clears the bits above 31 - m and sets bit 31 - m, in every seventh word from 3. With
            // m = 0 word 3 gains bit 31; with m = 31 word 220 becomes exactly 1. Each of the 32
            // words thus has a different leading bit, which keeps them linearly independent under
            // exclusive-or.
            w[3 + 7 * m] = (w[3 + 7 * m] & (0xFFFFFFFFu >> m)) | (0x80000000u >> m);
        }
        return w;
    }
};

TEST(RandomTableTest, RunTimeSequenceStartsFromOne) {
    CRunTimeRand rand;
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t e : expected) {
        EXPECT_EQ(e, rand.Next());
    }
    for (int i = 0; i < 100000; ++i) {
        int32_t v = rand.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(RandomTableTest, FreshTablesTakeConsecutive750Values) {
    CRunTimeRand source;
    // Construction order matters: both tables draw from the same source, so this one takes values
    // 1 to 750 and the next one 751 to 1500.
    const CRandomTable scatter(source);
    const CRandomTable spring(source);
    PlainFill plain;
    const std::vector<uint32_t> scatterWords = plain.Table();
    const std::vector<uint32_t> springWords = plain.Table();
    for (int k = 0; k < 250; ++k) {
        ASSERT_EQ(scatterWords[k], scatter.words[k]) << k;
        ASSERT_EQ(springWords[k], spring.words[k]) << k;
    }
    // Word 249 is filled first: ((41 << 12) ^ 18467) << 12 ^ 6334.
    EXPECT_EQ(0x2D8228BEu, scatter.words[249]);
    // Fixed literals catch a mistake that PlainFill and the constructor might share.
    EXPECT_EQ(0x80AE2D6Cu, scatter.words[248]);
    EXPECT_EQ(0x9C1446A1u, scatter.words[0]);
    EXPECT_EQ(0x82E48B31u, spring.words[249]);
    EXPECT_EQ(0x5D9BF12Bu, spring.words[0]);
    // The sequence continues where the second table stopped.
    EXPECT_EQ(static_cast<int32_t>(plain.Rand()), source.Next());
}

TEST(RandomTableTest, DiagonalWordsHaveOneLeadingBit) {
    CRunTimeRand source;
    const CRandomTable table(source);
    for (int m = 0; m < 32; ++m) {
        uint32_t w = table.words[3 + 7 * m];
        // The shift yields 1 only if bit 31 - m is set and every bit above it is clear.
        EXPECT_EQ(1u, w >> (31 - m)) << m;
    }
    EXPECT_EQ(1u, table.words[220]); // m = 31 leaves bit 0 alone
    EXPECT_EQ(0, table.index);
    EXPECT_EQ(103, table.lagIndex);
    for (int k = 0; k < 250; ++k) {
        EXPECT_EQ(k == 249 ? 0 : k + 1, table.successor[k]) << k;
    }
}

TEST(RandomTableTest, DrawsFollowTheLaggedExclusiveOr) {
    CRunTimeRand source;
    CRandomTable table(source);
    // A copy is needed because each draw overwrites a word of the table.
    std::vector<uint32_t> w(table.words, table.words + 250);
    uint32_t first = table.Next();
    EXPECT_EQ(w[0] ^ w[103], first);
    EXPECT_EQ(first, table.words[0]);
    EXPECT_EQ(1, table.index);
    EXPECT_EQ(104, table.lagIndex);
    w[0] = first;
    // Draw n works on word (n - 1) % 250. The model updates in place as well, so from draw 148 on
    // the lagged word is itself an earlier result: there a = 147 and b = 0.
    for (int draw = 2; draw <= 2000; ++draw) {
        int a = (draw - 1) % 250;
        int b = (draw - 1 + 103) % 250;
        w[a] ^= w[b];
        ASSERT_EQ(w[a], table.Next()) << draw;
        // The lag index starts at 103, so it reaches 249 after 146 draws and wraps one draw later,
        // long before the main index does.
        if (draw == 146) {
            EXPECT_EQ(249, table.lagIndex);
        }
        if (draw == 147) {
            EXPECT_EQ(0, table.lagIndex);
            EXPECT_EQ(147, table.index);
        }
        if (draw == 250) {
            EXPECT_EQ(0, table.index);
        }
    }
}

TEST(RandomTableTest, CopiesDrawIndependently) {
    // The globals: a copy replays what the original will draw next, and
    // drawing from the copy leaves the original where it was.
    CRandomTable copy = scatterRandom;
    int32_t index = scatterRandom.index;
    int32_t lag = scatterRandom.lagIndex;
    uint32_t first = copy.Next();
    copy.Next();
    EXPECT_EQ(index, scatterRandom.index);
    EXPECT_EQ(lag, scatterRandom.lagIndex);
    // A second copy repeats the first draw, which shows that the original's words were left alone
    // too, not just its indices.
    CRandomTable again = scatterRandom;
    EXPECT_EQ(first, again.Next());
    // Position-independent invariants of both globals.
    for (const CRandomTable* g : {&scatterRandom, &springRandom}) {
        // Both indices advance by one per draw, so their distance modulo 250 stays 103 however
        // many draws other tests have made.
        EXPECT_EQ((g->index + 103) % 250, g->lagIndex);
        for (int k = 0; k < 250; ++k) {
            ASSERT_EQ(k == 249 ? 0 : k + 1, g->successor[k]) << k;
        }
    }
}

TEST(RandomTableTest, CorruptIndicesStayInsideTheTable) {
    CRunTimeRand source;
    CRandomTable table(source);
    table.index = 1000;
    table.lagIndex = -7;
    // 1000 and -7 act as 0 and 243.
    uint32_t w0 = table.words[0];
    uint32_t w243 = table.words[243];
    EXPECT_EQ(w0 ^ w243, table.Next());
    EXPECT_EQ(1, table.index);
    EXPECT_EQ(244, table.lagIndex);
}

struct UnitCase {
    uint32_t v;
    float signedUnit;
    float unit;
};

constexpr float kUlp = 1.0f / 8388608.0f; // 2^-23

// With f as the low 23 bits times 2^-23, unit is f, and signedUnit is 1 - f when bit 31 is set and
// f - 1 when it is clear. For 0x80400000 f is 0.5, giving 0.5 for both. Bits 23 to 30 have no
// effect, as the 0x7F800000 row shows.
constexpr UnitCase kUnitCases[] = {
    {0x00000000u, -1.0f, 0.0f},        {0x80000000u, 1.0f, 0.0f},
    {0x007FFFFFu, -kUlp, 1.0f - kUlp}, {0x7FFFFFFFu, -kUlp, 1.0f - kUlp},
    {0xFFFFFFFFu, kUlp, 1.0f - kUlp},  {0x00400000u, -0.5f, 0.5f},
    {0x80400000u, 0.5f, 0.5f},         {0x7F800000u, -1.0f, 0.0f},
    {0xFF800000u, 1.0f, 0.0f},         {0x00000001u, -1.0f + kUlp, kUlp},
};

TEST(RandomTableTest, UnitMappingsUseLow23BitsAndSignBit) {
    for (const UnitCase& c : kUnitCases) {
        // Exact comparison is valid because every expected value is representable as a float.
        EXPECT_EQ(c.signedUnit, CRandomTable::ToSignedUnit(c.v)) << std::hex << c.v;
        EXPECT_EQ(c.unit, CRandomTable::ToUnit(c.v)) << std::hex << c.v;
    }
}

TEST(RandomTableTest, SignedUnitIsNeverZeroAndSignFollowsBit31) {
    CRunTimeRand source;
    CRandomTable table(source);
    for (int i = 0; i < 100000; ++i) {
        uint32_t v = table.Next();
        float s = CRandomTable::ToSignedUnit(v);
        float u = CRandomTable::ToUnit(v);
        // f never reaches 1, so the magnitude 1 - f stays above zero; it equals 1 when the low 23
        // bits are all clear.
        if ((v & 0x80000000u) != 0) {
            ASSERT_TRUE(s > 0.0f && s <= 1.0f) << std::hex << v;
        } else {
            ASSERT_TRUE(s >= -1.0f && s < 0.0f) << std::hex << v;
        }
        ASSERT_TRUE(u >= 0.0f && u < 1.0f) << std::hex << v;
    }
}

} // namespace
