// The engine may shorten its glyph list after an animator was built (the
// draw step reads the count again for every glyph). No effect may then read
// a slot past the new count: the engine can have freed or reused the records
// those slots pointed to. Here those slots point at a decoy record that an
// effect would draw and write its damage into (a null slot would be
// skipped like a missing record, hiding the read), and under the address
// sanitizer they cannot be read at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>
#include <string>

#include "core/TxAnimator.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/EntryName.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

class ShortenedLayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(ShortenedLayoutTest, NoSlotPastTheCountIsRead) {
    const char* name = kAnimCatalog[GetParam()].name;
    for (uint32_t direction : {0u, 1u}) {
        fixture::Scene scene(64, 48);
        scene.SetTarget(CiRect(4, 3, 44, 60));
        scene.AddLines({4, 2}, 2.0f, 3.0f, 10.0f, 18.0f, fixture::LetterFMulti(7, 9, 1));
        CAnimator* anim =
            Constructor(name, scene.Target(), scene.Layout(), direction, 1, 0.0f, 0, 0);
        ASSERT_NE(anim, nullptr) << name;
        const auto* text = dynamic_cast<const CTxAnimator*>(anim);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->GlyphCount(), 6u);
        // A first frame with the whole list, so that set-up done on first use
        // has happened, then the engine drops the last two glyphs.
        EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
        scene.Text().Shrink(2);
        ASSERT_EQ(scene.Layout()->glyphList->Count(), 4u);
        scene.Text().PoisonSlotsPastCount();
        for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
            scene.ClearDamage();
            EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0) << name;
            EXPECT_LE(scene.Damage()->Count(), 4u) << name << " t " << t;
            EXPECT_TRUE(scene.Text().DecoyUntouched()) << name << " t " << t;
        }
        EXPECT_EQ(anim->Invalidate(), 0);
        EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0) << name;
        EXPECT_TRUE(scene.Text().DecoyUntouched()) << name;
        delete anim;
        // The scene deletes its records through its own list of them.
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ShortenedLayoutTest, testing::Range(0, kCatalogEffects),
                         fixture::EntryName);

// A list shortened before the first frame, when the Blur effect composes its
// text: only the glyphs still listed are composed. The slots past the count
// point at a decoy record here, so that composing one would show.
TEST(ShortenedLayoutTest, BlurComposesOnlyListedGlyphs) {
    fixture::Scene scene(64, 48);
    scene.AddLines({3}, 2.0f, 3.0f, 12.0f, 18.0f, fixture::Box(8, 8, 0xFFFFFFFFu));
    fixture::Scene decoys(64, 48);
    decoys.AddLines({1}, 40.0f, 3.0f, 12.0f, 18.0f, fixture::Box(8, 8, 0xFFFFFFFFu));
    CAnimator* anim = Constructor("Blur", scene.Target(), scene.Layout(), 1, 0, 0.0f, 0, 0);
    ASSERT_NE(anim, nullptr);
    GlyphList* list = scene.Layout()->glyphList;
    list->Remove(1, 2);
    list->Data()[1] = decoys.Glyph(0);
    list->Data()[2] = decoys.Glyph(0);
    scene.ClearDest(0);
    // Progress 1 as an entrance: no blur, the text exactly as composed.
    EXPECT_EQ(anim->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
    // Glyph 0 covers columns 2..9, the decoy would cover 40..47.
    EXPECT_NE(*scene.Dest()->PixelAt(5, 6), 0u);
    EXPECT_EQ(*scene.Dest()->PixelAt(17, 6), 0u);
    EXPECT_EQ(*scene.Dest()->PixelAt(43, 6), 0u);
    delete anim;
}

// The engine's line count can disagree with the lines the glyphs show. A
// count below them must not keep the later lines from their rest: every
// effect that staggers its lines ends an entrance with the text at rest,
// exactly as with the true count.
struct LineCountCase {
    const char* entry;
    int32_t lineCount;
};

void PrintTo(const LineCountCase& c, std::ostream* os) { *os << c.entry << " " << c.lineCount; }

class LineCountTest : public ::testing::TestWithParam<LineCountCase> {};

uint32_t FrameAtEnd(const char* name, int32_t lineCount) {
    fixture::Scene scene(80, 70);
    scene.SetTarget(CiRect(2, 3, 70, 80));
    scene.AddLines({3, 4, 2}, 4.0f, 6.0f, 12.0f, 19.0f, fixture::LetterFMulti(9, 11, 1));
    EXPECT_EQ(scene.Layout()->lineCount, 3);
    scene.SetLineCount(lineCount);
    scene.ClearDest(0xFF102030u);
    CAnimator* anim = Constructor(name, scene.Target(), scene.Layout(), 1, 1, 0.0f, 0, 0);
    EXPECT_NE(anim, nullptr) << name;
    if (anim == nullptr) {
        return 0;
    }
    EXPECT_EQ(anim->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
    delete anim;
    return scene.DestCrc();
}

TEST_P(LineCountTest, TheEntranceEndsAtRest) {
    const LineCountCase& c = GetParam();
    EXPECT_EQ(FrameAtEnd(c.entry, c.lineCount), FrameAtEnd("No Animation", 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCountTest,
    ::testing::ValuesIn([] {
        std::vector<LineCountCase> cases;
        for (const char* entry : {"Curtains", "Perspective", "Perspective Fade", "Sun and Moon"}) {
            for (int32_t count : {3, 0, -1, 1, 2, INT32_MIN}) {
                cases.push_back(LineCountCase{entry, count});
            }
        }
        return cases;
    }()));

} // namespace
