/*
 * Pins the table that AnimList returns against a literal copy, both as typed entries and as raw
 * bytes. kExpected holds the names and flags in catalogue order, and Bytes views the same memory
 * as plain bytes so that offsets can be checked. The tests walk to the empty name that ends the
 * table, then check record spacing, contents, zero padding and the pattern of the flags. Loops
 * that run to k <= kCatalogEffects take in the terminator record on purpose; those with < stop at
 * the last effect.
 */
#include "plugin/Catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/Exports.h"

namespace {

// Rows are matched to the catalogue by index, so their order matters as much as their contents.
struct Expected {
    const char* name;
    uint8_t flags[5];
};

// The catalogue as the engine must see it, letter for letter.
const Expected kExpected[kCatalogEffects] = {
    {"No Animation", {0, 1, 1, 1, 0}},
    {"Stream Fade", {1, 1, 1, 1, 1}},
    {"Strut Fade", {1, 1, 1, 1, 1}},
    {"Swagger Fade", {1, 1, 1, 1, 1}},
    {"Parade Fade", {1, 1, 1, 1, 1}},
    {"Stream", {1, 1, 1, 1, 0}},
    {"Strut", {1, 1, 1, 1, 0}},
    {"Swagger", {1, 1, 1, 1, 0}},
    {"Parade", {1, 1, 1, 1, 0}},
    {"Pop-Up Center Fade", {1, 1, 1, 1, 1}},
    {"Pop-Up Right Fade", {1, 1, 1, 1, 1}},
    {"Pop-Up Right Fade 2", {1, 1, 1, 1, 1}},
    {"Pop-Up Left Fade", {1, 1, 1, 1, 1}},
    {"Pop-Up Left Fade 2", {1, 1, 1, 1, 1}},
    {"Pop-Up Center", {1, 1, 1, 1, 0}},
    {"Pop-Up Right", {1, 1, 1, 1, 0}},
    {"Pop-Up Right 2", {1, 1, 1, 1, 0}},
    {"Pop-Up Left", {1, 1, 1, 1, 0}},
    {"Pop-Up Left 2", {1, 1, 1, 1, 0}},
    {"Blossom Fade", {1, 1, 1, 1, 1}},
    {"Flower Fade", {1, 1, 1, 1, 1}},
    {"Grow Fade", {1, 1, 1, 1, 1}},
    {"Spread Fade", {1, 1, 1, 1, 1}},
    {"Blossom", {1, 1, 1, 1, 0}},
    {"Flower", {1, 1, 1, 1, 0}},
    {"Grow", {1, 1, 1, 1, 0}},
    {"Spread", {1, 1, 1, 1, 0}},
    {"Spring Fade", {1, 1, 1, 1, 1}},
    {"Spring", {1, 1, 1, 1, 0}},
    {"Twirl Fade", {1, 1, 1, 1, 1}},
    {"Twirl", {1, 1, 1, 1, 0}},
    {"Wipe", {1, 0, 1, 1, 0}},
    {"Curtains", {1, 0, 1, 1, 0}},
    {"Wave Fade", {1, 0, 1, 1, 0}},
    {"Wave", {1, 1, 1, 1, 0}},
    {"Scatter Fade", {1, 1, 0, 1, 1}},
    {"Scatter", {1, 1, 0, 1, 0}},
    {"Perspective Fade", {1, 1, 1, 1, 1}},
    {"Perspective", {1, 1, 1, 1, 0}},
    {"Sun and Moon Fade", {1, 1, 1, 1, 1}},
    {"Twist Left Fade", {1, 1, 1, 1, 1}},
    {"Pinch Fade", {1, 1, 1, 1, 1}},
    {"Twist Right Fade", {1, 1, 1, 1, 1}},
    {"Sun and Moon", {1, 1, 1, 1, 0}},
    {"Twist Left", {1, 1, 1, 1, 0}},
    {"Pinch", {1, 1, 1, 1, 0}},
    {"Twist Right", {1, 1, 1, 1, 0}},
    {"Sphere Fade", {1, 1, 1, 1, 1}},
    {"Sphere", {1, 1, 1, 1, 0}},
    {"Sphere Wave Fade", {1, 1, 1, 1, 1}},
    {"Sphere Wave", {1, 1, 1, 1, 0}},
    {"Blur", {0, 0, 1, 1, 0}},
    {"Core", {1, 1, 1, 1, 0}},
};

const uint8_t* Bytes() { return reinterpret_cast<const uint8_t*>(AnimList()); }

TEST(CatalogTest, WalkingToTheFirstEmptyNameGives53Effects) {
    const AnimCatalogEntry* e = AnimList();
    std::vector<std::string> names;
    while (e->name[0] != '\0') {
        names.push_back(e->name);
        ++e;
    }
    // This stops the test on a mismatch because front and back are undefined on an empty vector.
    // The walk left e on the terminator, whose flags are read below.
    ASSERT_EQ(names.size(), 53u);
    EXPECT_EQ(names.front(), "No Animation");
    EXPECT_EQ(names.back(), "Core");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->flags[i], 0) << "terminator flag " << i;
    }
}

TEST(CatalogTest, RecordsArePacked69BytesApart) {
    const uint8_t* base = Bytes();
    for (int k = 0; k <= kCatalogEffects; ++k) {
        // A record is 64 name bytes plus 5 flag bytes, so entry 2 starts at byte 138 and the
        // terminator at 69 * 53 = 3657.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&AnimList()[k]), base + 69 * k);
    }
    // Entry 1's name starts right after entry 0's five flag bytes.
    EXPECT_EQ(std::memcmp(base + 69, "Stream Fade", 12), 0);
    // Bytes 64 and 65 are flags 0 and 1 of "No Animation", whose row begins 0, 1.
    EXPECT_EQ(base[64], 0);
    EXPECT_EQ(base[65], 1);
}

TEST(CatalogTest, NamesAndFlagsAreTheTable) {
    const AnimCatalogEntry* e = AnimList();
    for (int k = 0; k < kCatalogEffects; ++k) {
        EXPECT_STREQ(e[k].name, kExpected[k].name) << "entry " << k;
        for (int f = 0; f < 5; ++f) {
            EXPECT_EQ(e[k].flags[f], kExpected[k].flags[f]) << "entry " << k << " flag " << f;
        }
    }
}

TEST(CatalogTest, EveryByteAfterANameIsZero) {
    const AnimCatalogEntry* e = AnimList();
    for (int k = 0; k <= kCatalogEffects; ++k) {
        // The search is bounded by the field, so a name without a terminator is reported instead
        // of being read past its end.
        const void* nul = std::memchr(e[k].name, '\0', sizeof e[k].name);
        ASSERT_NE(nul, nullptr) << "entry " << k << " is not terminated";
        size_t len = static_cast<size_t>(static_cast<const char*>(nul) - e[k].name);
        // For "Core" len is 4, so bytes 4 to 63 must be zero.
        for (size_t i = len; i < sizeof e[k].name; ++i) {
            ASSERT_EQ(e[k].name[i], '\0') << "entry " << k << " byte " << i;
        }
    }
    const uint8_t* terminator = Bytes() + 69 * kCatalogEffects;
    for (int i = 0; i < 69; ++i) {
        EXPECT_EQ(terminator[i], 0) << "terminator byte " << i;
    }
}

TEST(CatalogTest, FlagObservationsHold) {
    const AnimCatalogEntry* e = AnimList();
    int fadeNamed = 0;
    for (int k = 0; k < kCatalogEffects; ++k) {
        std::string n = e[k].name;
        // Two endings count, since "Pop-Up Right Fade 2" carries a number after the word. The size
        // checks keep the unsigned subtraction from wrapping on short names.
        bool endsInFade = (n.size() > 5 && n.compare(n.size() - 5, 5, " Fade") == 0) ||
                          (n.size() > 7 && n.compare(n.size() - 7, 7, " Fade 2") == 0);
        fadeNamed += endsInFade ? 1 : 0;
        EXPECT_EQ(e[k].flags[3], 1) << n;
        // Flag 4 follows the name except for "Wave Fade", so 23 of the 24 fade names have it set.
        EXPECT_EQ(e[k].flags[4] == 1, endsInFade && n != "Wave Fade") << n;
        EXPECT_EQ(e[k].flags[2] == 0, n == "Scatter" || n == "Scatter Fade") << n;
        EXPECT_EQ(e[k].flags[1] == 0,
                  n == "Wipe" || n == "Curtains" || n == "Wave Fade" || n == "Blur")
            << n;
        EXPECT_EQ(e[k].flags[0] == 0, n == "No Animation" || n == "Blur") << n;
        for (int f = 0; f < 5; ++f) {
            // The tests of flags 0 to 2 only tell zero from nonzero; this one rules out values
            // such as 2.
            EXPECT_LE(e[k].flags[f], 1) << n;
        }
    }
    EXPECT_EQ(fadeNamed, 24);
}

TEST(CatalogTest, AnimListAlwaysGivesTheSameConstantTable) {
    const AnimCatalogEntry* first = AnimList();
    EXPECT_EQ(AnimList(), first);
    // Comparing addresses shows that callers get the shared table itself and not a copy.
    EXPECT_EQ(first, &kAnimCatalog[0]);
}

} // namespace
