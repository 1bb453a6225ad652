/*
 * Checks the state the base animator sets up, its virtual operations and its sample text, by way
 * of a small Probe class. Each test builds a Probe, with a target or with null, and reads its
 * public members directly. MakeTarget turns the table's rectangles and tags into targets, and
 * Probe makes SetSample public so that the tests can call it.
 */
#include "core/Animator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/TxAnimator.h"

namespace {

// The plain text animator is the smallest concrete animator; without a
// layout only the base state is built.
class Probe : public CTxAnimator {
public:
    explicit Probe(AnimTarget* target) : CTxAnimator(target, nullptr, 1, 0, 0.0f, 0.0f) {}
    using CAnimator::SetSample;
};

// tagBytes counts the terminator, so "None" takes 5. It must exceed neither the size of the
// literal nor that of modeTag, since the bytes are copied unchecked.
AnimTarget MakeTarget(const CiRect& rect, const char* tag, size_t tagBytes) {
    AnimTarget t;
    t.rect = rect;
    std::memcpy(t.modeTag, tag, tagBytes);
    return t;
}

struct BoundsCase {
    const char* label;
    CiRect rect;
    const char* tag;
    size_t tagBytes; // bytes copied into the tag, so a tag without a NUL can be made
    CiRect expected;
};

class TargetBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// For the two tags, top and left become at most 0 and bottom and right at least 0: {10, 20, 110,
// 220} becomes {0, 0, 110, 220}. The other tags in the table give an all-zero rectangle, not the
// target's own.
TEST_P(TargetBoundsTest, WidenedToTheOriginOnlyForNoneAndFade) {
    const BoundsCase& c = GetParam();
    AnimTarget target = MakeTarget(c.rect, c.tag, c.tagBytes);
    Probe a(&target);
    EXPECT_EQ(a.targetBounds, c.expected) << c.label;
    EXPECT_EQ(a.target, &target);
    EXPECT_EQ(a.constructed, 1);
}

// "Nonee" and "Faded" show that the whole tag is compared, not just its first four letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetBoundsTest,
    ::testing::Values(
        BoundsCase{"None", {10, 20, 110, 220}, "None", 5, {0, 0, 110, 220}},
        BoundsCase{"Fade", {10, 20, 110, 220}, "Fade", 5, {0, 0, 110, 220}},
        BoundsCase{"other tag", {10, 20, 110, 220}, "Slide", 6, {0, 0, 0, 0}},
        BoundsCase{"lower case", {10, 20, 110, 220}, "none", 5, {0, 0, 0, 0}},
        BoundsCase{"empty tag", {10, 20, 110, 220}, "", 1, {0, 0, 0, 0}},
        BoundsCase{"longer tag", {10, 20, 110, 220}, "Nonee", 6, {0, 0, 0, 0}},
        BoundsCase{"longer Fade", {10, 20, 110, 220}, "Faded", 6, {0, 0, 0, 0}},
        BoundsCase{"negative corner kept", {-5, -7, 30, 40}, "None", 5, {-5, -7, 30, 40}},
        BoundsCase{"all beyond the origin", {5, 7, -30, -40}, "None", 5, {0, 0, 0, 0}},
        BoundsCase{"extreme values",
                   {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
                   "Fade",
                   5,
                   {INT32_MIN, 0, INT32_MAX, 0}}));

TEST(AnimatorTest, NullTargetLeavesTheBoundsZero) {
    Probe a(nullptr);
    EXPECT_EQ(a.targetBounds, CiRect(0, 0, 0, 0));
    EXPECT_EQ(a.target, nullptr);
    EXPECT_EQ(a.constructed, 1);
}

TEST(AnimatorTest, DefaultsForTheEngine) {
    AnimTarget target = MakeTarget({1, 2, 3, 4}, "None", 5);
    Probe a(&target);
    EXPECT_EQ(a.sampleText[0], '\0');
    const float expected[5] = {0.5f, 0.5f, 30.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.preview[i], expected[i]) << "preview " << i;
    }
    EXPECT_EQ(a.reservedRect, CiRect(0, 0, 0, 0));
}

TEST(AnimatorTest, VirtualOperationsOfThePlainAnimatorReturnZero) {
    Probe a(nullptr);
    // The calls go through the base class, so they are dispatched virtually as a caller holding a
    // CAnimator would see them.
    CAnimator& base = a;
    EXPECT_EQ(base.Spare(), 0);
    EXPECT_EQ(base.Invalidate(), 0);
    EXPECT_EQ(base.Prepare(nullptr, 0.5f), 0);
    EXPECT_EQ(base.Spare(), 0) << "Spare stays 0 after the other operations";
}

TEST(AnimatorTest, SampleCopiesTheTextAndSetsThePreviewSize) {
    Probe a(nullptr);
    a.SetSample(35.0f, "One\rTwo\r-Three");
    EXPECT_STREQ(a.sampleText, "One\rTwo\r-Three");
    // Just element 2 follows the size given; the others keep the constructor's values.
    const float expected[5] = {0.5f, 0.5f, 35.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.preview[i], expected[i]) << "preview " << i;
    }
    // A shorter text replaces a longer one completely.
    a.SetSample(12.0f, "x");
    EXPECT_STREQ(a.sampleText, "x");
    EXPECT_EQ(a.preview[2], 12.0f);
}

TEST(AnimatorTest, OverlongSampleIsCutToTheBuffer) {
    Probe a(nullptr);
    // The text must be at least as long as the buffer less one, or the length check below would
    // fail. That check also shows that the cut text is terminated.
    std::string text(400, 'a');
    a.SetSample(35.0f, text.c_str());
    EXPECT_EQ(std::strlen(a.sampleText), sizeof a.sampleText - 1);
    EXPECT_EQ(a.preview[2], 35.0f);
}

} // namespace
