/*
 * Checks the factory that turns an effect name into an animator object. kRowsExpected restates the
 * catalogue by hand in the same order, so index k means the same effect in that table, in
 * kAnimCatalog and in SampleIndexOfEntry. Make passes a name and flags to CreateAnimator with one
 * small scene and takes ownership of the result, and the tests read the class, direction, fade
 * value and preview fields from it. HostFaults supplies failing allocations and live counts. The
 * tests at the end look at the sample texts without building an animator.
 */
#include "plugin/Factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/TxAnimator.h"
#include "effects/BlurInAnimator.h"
#include "effects/BraskAnimator.h"
#include "effects/FlipAnimator.h"
#include "effects/LineAnimator.h"
#include "effects/PerspectiveAnimator.h"
#include "effects/PopAnimator.h"
#include "effects/PopupAnimator.h"
#include "effects/RunAnimator.h"
#include "effects/SphereAnimator.h"
#include "effects/SpreadEnter.h"
#include "effects/SpringAnimator.h"
#include "effects/WaveAnimator.h"
#include "effects/WipeAndCurtains.h"
#include "host/HostFaults.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Exactly that class, not merely something derived from it.
template <class T> bool IsA(const CAnimator* a) { return a != nullptr && typeid(*a) == typeid(T); }

// What one catalogue entry must produce. A row holds its class as a pointer to an IsA instance, so
// the loops can check the type without a switch.
struct Row {
    const char* name;
    bool (*isClass)(const CAnimator*);
    // Selects the result column of FadeCase: with the name deciding, true gives a fade value of 1
    // and false gives 0.
    bool fadeRule;
    float dirX;
    float dirY;
    // Index into kSampleText, or -1 for the entry that has no sample text.
    int sample;
};

// Must stay in catalogue order, since the tests use one index for both. Too many rows do not
// compile, but too few would leave zeroed rows with a null name at the end.
const Row kRowsExpected[kCatalogEffects] = {
    {"No Animation", &IsA<CTxAnimator>, false, 0.0f, 0.0f, -1},
    {"Stream Fade", &IsA<CBraskAnimator>, true, 0.25f, 0.25f, 0},
    {"Strut Fade", &IsA<CBraskAnimator>, true, 0.25f, -0.25f, 0},
    {"Swagger Fade", &IsA<CBraskAnimator>, true, -0.25f, 0.25f, 0},
    {"Parade Fade", &IsA<CBraskAnimator>, true, -0.25f, -0.25f, 0},
    {"Stream", &IsA<CBraskAnimator>, false, 0.25f, 0.25f, 1},
    {"Strut", &IsA<CBraskAnimator>, false, 0.25f, -0.25f, 2},
    {"Swagger", &IsA<CBraskAnimator>, false, -0.25f, 0.25f, 3},
    {"Parade", &IsA<CBraskAnimator>, false, -0.25f, -0.25f, 4},
    {"Pop-Up Center Fade", &IsA<CPopAnimator>, true, 0.0f, 0.0f, 8},
    {"Pop-Up Right Fade", &IsA<CPopAnimator>, true, 0.1f, 0.1f, 9},
    {"Pop-Up Right Fade 2", &IsA<CPopAnimator>, true, 0.1f, -0.1f, 10},
    {"Pop-Up Left Fade", &IsA<CPopAnimator>, true, -0.1f, 0.1f, 11},
    {"Pop-Up Left Fade 2", &IsA<CPopAnimator>, true, -0.1f, -0.1f, 12},
    {"Pop-Up Center", &IsA<CPopAnimator>, false, 0.0f, 0.0f, 5},
    {"Pop-Up Right", &IsA<CPopAnimator>, false, 0.1f, 0.1f, 6},
    {"Pop-Up Right 2", &IsA<CPopAnimator>, false, 0.1f, -0.1f, 7},
    {"Pop-Up Left", &IsA<CPopAnimator>, false, -0.1f, 0.1f, 8},
    {"Pop-Up Left 2", &IsA<CPopAnimator>, false, -0.1f, -0.1f, 9},
    {"Blossom Fade", &IsA<CFlipAnimator>, true, 0.25f, 0.25f, 0},
    {"Flower Fade", &IsA<CFlipAnimator>, true, 0.25f, -0.25f, 0},
    {"Grow Fade", &IsA<CFlipAnimator>, true, -0.25f, 0.25f, 0},
    {"Spread Fade", &IsA<CFlipAnimator>, true, -0.25f, -0.25f, 0},
    {"Blossom", &IsA<CFlipAnimator>, false, 0.25f, 0.25f, 10},
    {"Flower", &IsA<CFlipAnimator>, false, 0.25f, -0.25f, 11},
    {"Grow", &IsA<CFlipAnimator>, false, -0.25f, 0.25f, 12},
    {"Spread", &IsA<CFlipAnimator>, false, -0.25f, -0.25f, 13},
    {"Spring Fade", &IsA<CSpringAnimator>, true, 0.0f, 0.0f, 14},
    {"Spring", &IsA<CSpringAnimator>, false, 0.0f, 0.0f, 15},
    {"Twirl Fade", &IsA<CPopupAnimator>, true, 0.0f, 0.0f, 16},
    {"Twirl", &IsA<CPopupAnimator>, false, 0.0f, 0.0f, 17},
    {"Wipe", &IsA<CFadeUpAnimator>, true, 0.0f, 0.0f, 18},
    {"Curtains", &IsA<CFadeInAnimator>, true, 0.0f, 0.0f, 19},
    {"Wave Fade", &IsA<CFadeWaveAnimator>, true, 0.0f, 0.0f, 0},
    {"Wave", &IsA<CWaveAnimator>, false, 0.0f, 0.0f, 20},
    {"Scatter Fade", &IsA<CRunAnimator>, true, 0.0f, 0.0f, 0},
    {"Scatter", &IsA<CRunAnimator>, false, 0.0f, 0.0f, 21},
    {"Perspective Fade", &IsA<CPerspectiveAnimator>, true, 0.0f, 0.0f, 0},
    {"Perspective", &IsA<CPerspectiveAnimator>, false, 0.0f, 0.0f, 22},
    {"Sun and Moon Fade", &IsA<CLineAnimator>, true, 0.0f, 1.0f, 0},
    {"Twist Left Fade", &IsA<CLineAnimator>, true, 0.5f, -0.5f, 0},
    {"Pinch Fade", &IsA<CLineAnimator>, true, 1.0f, 0.0f, 0},
    {"Twist Right Fade", &IsA<CLineAnimator>, true, 0.5f, 0.5f, 0},
    {"Sun and Moon", &IsA<CLineAnimator>, false, 0.0f, 1.0f, 23},
    {"Twist Left", &IsA<CLineAnimator>, false, 0.5f, -0.5f, 24},
    {"Pinch", &IsA<CLineAnimator>, false, 1.0f, 0.0f, 25},
    {"Twist Right", &IsA<CLineAnimator>, false, 0.5f, 0.5f, 26},
    {"Sphere Fade", &IsA<CSphereAnimator>, true, 0.0f, 0.0f, 0},
    {"Sphere", &IsA<CSphereAnimator>, false, 0.0f, 0.0f, 1},
    {"Sphere Wave Fade", &IsA<CSphere3Animator>, true, 0.0f, 0.0f, 0},
    {"Sphere Wave", &IsA<CSphere3Animator>, false, 0.0f, 0.0f, 2},
    {"Blur", &IsA<CBlurInAnimator>, true, 0.0f, 0.0f, 3},
    {"Core", &IsA<CSpreadEnter>, true, 0.0f, 0.0f, 3},
};

struct AnimatorDeleter {
    void operator()(CAnimator* a) const { delete a; }
};
using AnimatorPtr = std::unique_ptr<CAnimator, AnimatorDeleter>;

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostFaults::Reset();
        // Lines of two and one glyphs, so an animator on this scene reports 3 glyphs.
        scene.AddLines({2, 1}, 0.0f, 0.0f, 9.0f, 12.0f, fixture::LetterF(8, 10, 1, 0xFF80A0C0u));
    }
    void TearDown() override { HostFaults::Reset(); }

    // nameDecidesFade is the third flag here but the last argument of CreateAnimator, so tests can
    // leave out the two ignored values. A null result stays an empty pointer that compares equal
    // to nullptr.
    AnimatorPtr Make(const char* name, uint32_t directionFlag = 1, uint32_t fadeFlag = 0,
                     uint32_t nameDecidesFade = 0, float ignoredValue = 1.0f,
                     int32_t ignoredFlag = 0) {
        return AnimatorPtr(CreateAnimator(name, scene.Target(), scene.Layout(), directionFlag,
                                          fadeFlag, ignoredValue, ignoredFlag, nameDecidesFade));
    }

    // Gives null for an empty pointer or for an object that is not a CTxAnimator, so a caller must
    // know the build succeeded before it reads a field.
    static const CTxAnimator* Text(const AnimatorPtr& a) {
        return dynamic_cast<const CTxAnimator*>(a.get());
    }

    fixture::Scene scene{64, 48};
};

TEST_F(FactoryTest, EveryRowBuildsItsClassWithItsDirectionAndSample) {
    for (int k = 0; k < kCatalogEffects; ++k) {
        const Row& row = kRowsExpected[k];
        SCOPED_TRACE(row.name);
        // Stops the test at the first name out of order, because the later check of
        // SampleIndexOfEntry(k) only means something if row k is entry k.
        ASSERT_STREQ(kAnimCatalog[k].name, row.name) << "rows follow the catalogue";
        AnimatorPtr a = Make(row.name, 1, 0, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(row.isClass(a.get())) << "built " << typeid(*a).name();
        const CTxAnimator* t = Text(a);
        ASSERT_NE(t, nullptr);
        // Exact compares work because 0.25, 0.5 and 1 have exact binary forms and 0.1f is the same
        // rounded float on both sides.
        EXPECT_EQ(t->direction.x, row.dirX);
        EXPECT_EQ(t->direction.y, row.dirY);
        EXPECT_EQ(t->constructed, 1);
        EXPECT_EQ(t->GlyphCount(), 3u);
        EXPECT_EQ(SampleIndexOfEntry(k), row.sample);
        // Only entry 0 has no sample: its text is empty and its third preview value is 30. The
        // others show 35, which is also the size stored with each sample text.
        if (row.sample < 0) {
            EXPECT_EQ(t->sampleText[0], '\0');
            EXPECT_EQ(t->preview[2], 30.0f);
        } else {
            EXPECT_STREQ(t->sampleText, kSampleText[row.sample].text);
            EXPECT_EQ(t->preview[2], 35.0f);
        }
        EXPECT_EQ(t->preview[0], 0.5f);
        EXPECT_EQ(t->preview[1], 0.5f);
        EXPECT_EQ(t->preview[3], 1.0f);
        EXPECT_EQ(t->preview[4], 1.0f);
    }
}

TEST_F(FactoryTest, ThePopUpConstantsAreTheNearestFloats) {
    AnimatorPtr a = Make("Pop-Up Left Fade 2");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Text(a)->direction.x, static_cast<float>(-0.1));
    EXPECT_EQ(Text(a)->direction.y, static_cast<float>(-0.1));
}

// Results of one pair of arguments for a row with fadeRule and for one without. If the low byte of
// nameDecidesFade is zero, both get the low byte of fadeFlag: 0x101 gives 1. Otherwise fadeFlag is
// ignored and the row's rule gives 1 or 0: 0x201 has the low byte 1, and 0x80 also counts, since
// any nonzero byte will do.
struct FadeCase {
    uint32_t fadeFlag;
    uint32_t nameDecidesFade;
    uint8_t fadeRuleResult;
    uint8_t plainRuleResult;
};

// Only the low bytes of both arguments count.
const FadeCase kFadeCases[] = {
    {0, 0, 0, 0},     {1, 0, 1, 1},   {2, 0, 2, 2},     {0xFF, 0, 0xFF, 0xFF},
    {0x101, 0, 1, 1}, {0, 1, 1, 0},   {1, 1, 1, 0},     {2, 1, 1, 0},
    {0, 256, 0, 0},   {1, 256, 1, 1}, {0, 0x201, 1, 0}, {0x100, 0x80, 1, 0},
};

TEST_F(FactoryTest, FadeValueFollowsTheRowsRule) {
    for (int k = 0; k < kCatalogEffects; ++k) {
        const Row& row = kRowsExpected[k];
        for (const FadeCase& c : kFadeCases) {
            SCOPED_TRACE(::testing::Message() << row.name << " fadeFlag " << c.fadeFlag
                                              << " nameDecidesFade " << c.nameDecidesFade);
            AnimatorPtr a = Make(row.name, 1, c.fadeFlag, c.nameDecidesFade);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(Text(a)->fadeFlag, row.fadeRule ? c.fadeRuleResult : c.plainRuleResult);
        }
    }
}

TEST_F(FactoryTest, RowsWithoutFadeInTheNameCanStillFollowTheFadeRule) {
    // The first four names do not contain the word Fade, so the rule has to come from the
    // catalogue row and not from searching the name.
    const char* fadeRuled[] = {"Blur",     "Core",        "Wipe",
                               "Curtains", "Stream Fade", "Pop-Up Right Fade 2"};
    for (const char* name : fadeRuled) {
        AnimatorPtr a = Make(name, 1, 0, 1);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(Text(a)->fadeFlag, 1) << name;
    }
    AnimatorPtr stream = Make("Stream", 1, 1, 1);
    EXPECT_EQ(Text(stream)->fadeFlag, 0);
    int fadeRows = 0;
    for (const Row& row : kRowsExpected) {
        fadeRows += row.fadeRule ? 1 : 0;
    }
    // 24 names with Fade in them plus Blur, Core, Wipe and Curtains.
    EXPECT_EQ(fadeRows, 28);
}

// Narrowing to a byte can turn a nonzero flag into zero: 0x100 is kept as 0, 0x201 as 1.
TEST_F(FactoryTest, DirectionFlagIsHandedOnAndKeptAsItsLowByte) {
    const struct {
        uint32_t in;
        uint8_t kept;
    } cases[] = {{0, 0}, {1, 1}, {0x100, 0}, {0x201, 1}, {0xFFFFFFFF, 0xFF}};
    for (const auto& c : cases) {
        AnimatorPtr a = Make("Stream", c.in);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Text(a)->directionFlag, c.kept) << c.in;
    }
}

TEST_F(FactoryTest, NoAnimationIsAPlainTextAnimator) {
    AnimatorPtr a = Make("No Animation", 1, 1, 0);
    ASSERT_TRUE(IsA<CTxAnimator>(a.get()));
    const CTxAnimator* t = Text(a);
    EXPECT_EQ(t->directionFlag, 1);
    EXPECT_EQ(t->fadeFlag, 1);
    EXPECT_EQ(t->direction, C2Vector(0.0f, 0.0f));
    EXPECT_EQ(t->sampleText[0], '\0');
    EXPECT_EQ(t->preview[2], 30.0f);
}

// Near misses in case, spacing, length and punctuation. Each must give null instead of the closest
// row, so the compare covers the whole string including its end.
TEST_F(FactoryTest, OnlyTheExactNameMatches) {
    const char* misses[] = {"no animation",
                            "NO ANIMATION",
                            "Stream ",
                            " Stream",
                            "Streams",
                            "Stream Fade ",
                            "Stream\t",
                            "Pop-up Right",
                            "PopUp Right",
                            "Pop-Up Right 3",
                            "Pop-Up Righ",
                            "Sphere Wav",
                            "Core!",
                            "None",
                            "Fade",
                            "Blur\r",
                            ""};
    for (const char* name : misses) {
        EXPECT_EQ(Make(name), nullptr) << "'" << name << "'";
    }
    EXPECT_EQ(Make(nullptr), nullptr);
}

TEST_F(FactoryTest, NamesThatArePrefixesOfOthersAreDistinctRows) {
    const struct {
        const char* shorter;
        const char* longer;
    } pairs[] = {{"Pop-Up Right", "Pop-Up Right 2"},
                 {"Sphere", "Sphere Wave"},
                 {"Stream", "Stream Fade"},
                 {"Pop-Up Left Fade", "Pop-Up Left Fade 2"},
                 {"Sphere Wave", "Sphere Wave Fade"}};
    for (const auto& p : pairs) {
        AnimatorPtr a = Make(p.shorter);
        AnimatorPtr b = Make(p.longer);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // One difference is enough, as the pairs differ in different ways: Sphere and Sphere Wave
        // in class, Pop-Up Right and Pop-Up Right 2 in direction.y, Stream and Stream Fade only in
        // the sample text, 1 against 0.
        bool differs = typeid(*a) != typeid(*b) || Text(a)->direction.y != Text(b)->direction.y ||
                       std::strcmp(Text(a)->sampleText, Text(b)->sampleText) != 0;
        EXPECT_TRUE(differs) << p.shorter << " / " << p.longer;
    }
    AnimatorPtr right = Make("Pop-Up Right");
    AnimatorPtr right2 = Make("Pop-Up Right 2");
    EXPECT_EQ(Text(right)->direction.y, 0.1f);
    EXPECT_EQ(Text(right2)->direction.y, -0.1f);
    EXPECT_STREQ(Text(right)->sampleText, kSampleText[6].text);
    EXPECT_STREQ(Text(right2)->sampleText, kSampleText[7].text);
    // The temporary pointer lives until the end of the full expression, so the raw pointer from
    // get() is still valid inside IsA.
    EXPECT_TRUE(IsA<CSphereAnimator>(Make("Sphere").get()));
    EXPECT_TRUE(IsA<CSphere3Animator>(Make("Sphere Wave").get()));
}

TEST_F(FactoryTest, IgnoredArgumentsChangeNothing) {
    for (int k = 0; k < kCatalogEffects; ++k) {
        const char* name = kRowsExpected[k].name;
        AnimatorPtr a = Make(name, 1, 2, 0, 1.0f, 0);
        // NaN carries through arithmetic, so a direction or preview value computed from it would
        // no longer match the one built with 1.0.
        AnimatorPtr b = Make(name, 1, 2, 0, std::nanf(""), INT32_MIN);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(typeid(*a), typeid(*b)) << name;
        EXPECT_EQ(Text(a)->fadeFlag, Text(b)->fadeFlag) << name;
        EXPECT_EQ(Text(a)->direction, Text(b)->direction) << name;
        EXPECT_STREQ(Text(a)->sampleText, Text(b)->sampleText) << name;
        EXPECT_EQ(std::memcmp(Text(a)->preview, Text(b)->preview, sizeof Text(a)->preview), 0)
            << name;
    }
}

TEST_F(FactoryTest, FailedAllocationGivesNullAndLeaksNothing) {
    // Read after SetUp has built the scene, so only what the loop leaves behind can change these
    // counts.
    int32_t objects = HostFaults::LiveObjects();
    int32_t storage = HostFaults::LiveStorage();
    for (int k = 0; k < kCatalogEffects; ++k) {
        HostFaults::Reset();
        // The plan is set again for each row, so the first allocation made while building that
        // effect fails.
        HostFaults::FailAllocation(1);
        EXPECT_EQ(Make(kRowsExpected[k].name), nullptr) << kRowsExpected[k].name;
    }
    HostFaults::Reset();
    EXPECT_EQ(HostFaults::LiveObjects(), objects);
    EXPECT_EQ(HostFaults::LiveStorage(), storage);
}

TEST_F(FactoryTest, ConstructorHandsEveryArgumentOn) {
    // 0x103 is kept as 3 because nameDecidesFade, the last argument, is 0. The direction flag is
    // 0, unlike Make's default of 1, so a fixed value would be noticed.
    AnimatorPtr a(Constructor("Twist Left", scene.Target(), scene.Layout(), 0, 0x103, 0.0f, 7, 0));
    ASSERT_TRUE(IsA<CLineAnimator>(a.get()));
    const CTxAnimator* t = Text(a);
    EXPECT_EQ(t->directionFlag, 0);
    EXPECT_EQ(t->fadeFlag, 3);
    EXPECT_EQ(t->textTarget, scene.Target());
    EXPECT_EQ(t->layout, scene.Layout());
    EXPECT_EQ(t->direction, C2Vector(0.5f, -0.5f));
}

// The engine asked for no particular effect: no animator, like any unknown name.
TEST_F(FactoryTest, ConstructorGivesNullForANullOrEmptyName) {
    int32_t objects = HostFaults::LiveObjects();
    EXPECT_EQ(Constructor(nullptr, scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 0), nullptr);
    EXPECT_EQ(Constructor("", scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 0), nullptr);
    // The empty name is turned down even with no target and no layout, so neither is needed for
    // the null result.
    EXPECT_EQ(Constructor("", nullptr, nullptr, 1, 1, 1.0f, 0, 1), nullptr);
    EXPECT_EQ(HostFaults::LiveObjects(), objects);
}

// For {2, 42} a text has one carriage return, which makes two lines, and 42 characters with that
// return counted.
struct SampleForm {
    int lines;
    size_t chars;
};

// Lines (the attribution included) and characters (carriage returns
// included) of every sample text.
const SampleForm kSampleForms[kSampleTexts] = {
    {2, 42}, {3, 41}, {2, 45}, {3, 61}, {2, 30}, {2, 44}, {2, 53}, {4, 77}, {3, 66},
    {3, 79}, {2, 38}, {3, 42}, {2, 41}, {3, 74}, {2, 51}, {3, 51}, {2, 45}, {4, 55},
    {3, 73}, {4, 79}, {3, 58}, {3, 67}, {3, 45}, {2, 36}, {3, 52}, {3, 60}, {3, 52},
};

TEST(SampleTextTest, EveryTextHasItsLineAndCharacterCounts) {
    for (int i = 0; i < kSampleTexts; ++i) {
        SCOPED_TRACE(::testing::Message() << "sample " << i);
        const SampleText& s = kSampleText[i];
        EXPECT_EQ(s.size, 35.0f);
        ASSERT_NE(s.text, nullptr);
        std::string text = s.text;
        EXPECT_EQ(text.size(), kSampleForms[i].chars);
        EXPECT_LT(text.size(), 256u);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        std::vector<std::string> lines;
        size_t start = 0;
        // Each step searches from start, which the body has just moved past the last return. Two
        // returns in a row would give an empty line, which the check below rejects.
        for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
            lines.push_back(text.substr(start, cr - start));
            start = cr + 1;
        }
        lines.push_back(text.substr(start));
        ASSERT_EQ(static_cast<int>(lines.size()), kSampleForms[i].lines);
        for (const std::string& line : lines) {
            EXPECT_FALSE(line.empty()) << "a single carriage return between lines";
        }
        // Makes the [0] below valid and asks for at least one character after the dash.
        ASSERT_GT(lines.back().size(), 1u);
        EXPECT_EQ(lines.back()[0], '-') << "attribution last";
    }
}

TEST(SampleTextTest, EntriesUseTheirSampleText) {
    // Sample index -> the catalogue entries that use it.
    const std::vector<std::vector<int>> users = {
        {1, 2, 3, 4, 19, 20, 21, 22, 33, 35, 37, 39, 40, 41, 42, 47, 49},
        {5, 48},
        {6, 50},
        {7, 51, 52},
        {8},
        {14},
        {15},
        {16},
        {9, 17},
        {10, 18},
        {11, 23},
        {12, 24},
        {13, 25},
        {26},
        {27},
        {28},
        {29},
        {30},
        {31},
        {32},
        {34},
        {36},
        {38},
        {43},
        {44},
        {45},
        {46}};
    ASSERT_EQ(users.size(), static_cast<size_t>(kSampleTexts));
    int covered = 0;
    for (int index = 0; index < kSampleTexts; ++index) {
        for (int entry : users[index]) {
            EXPECT_EQ(SampleIndexOfEntry(entry), index) << "entry " << entry;
            ++covered;
        }
    }
    // The 53 entries less entry 0, which has no sample. An entry listed under two samples would
    // already have failed one of the compares above.
    EXPECT_EQ(covered, 52);
    EXPECT_EQ(SampleIndexOfEntry(0), -1);
    EXPECT_EQ(SampleIndexOfEntry(-1), -1);
    // kCatalogEffects is one past the last entry; an index outside the table gives the same -1 as
    // an entry without a sample.
    EXPECT_EQ(SampleIndexOfEntry(kCatalogEffects), -1);
}

} // namespace
