// The left-to-right sweeps ("Wave", "Wave Fade", "Wipe", "Twirl", "Twirl
// Fade") must leave every glyph at rest when an entrance ends and take it
// from rest when an exit starts, on any layout: lines longer than the last
// one, centred lines, a column of glyphs that all sit at x 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "effects/PopupAnimator.h"
#include "glyph/DImage.h"
#include "plugin/Exports.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr float kSpringAtOne = 1.0042938f; // the twirl's spring at g = 1

struct LayoutCase {
    const char* label;
    std::function<void(fixture::Scene&)> build;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

const fixture::Bitmap& Glyph() {
    static const fixture::Bitmap bitmap = fixture::LetterFMulti(8, 10, 1);
    return bitmap;
}

void AddAt(fixture::Scene& scene, float x, float y) {
    fixture::GlyphSpec spec;
    spec.bitmap = Glyph();
    spec.x = x;
    spec.y = y;
    scene.AddGlyph(spec);
}

const LayoutCase kLayouts[] = {
    {"first line longer",
     [](fixture::Scene& s) {
         s.AddLines({9, 3}, 2.0f, 2.0f, 11.0f, 16.0f, Glyph());
     }},
    {"centred three lines",
     [](fixture::Scene& s) {
         const int counts[] = {5, 9, 2};
         for (int line = 0; line < 3; ++line) {
             const float start = 55.0f - 5.5f * static_cast<float>(counts[line]);
             for (int k = 0; k < counts[line]; ++k) {
                 AddAt(s, start + 11.0f * static_cast<float>(k), 2.0f + 16.0f * line);
             }
         }
     }},
    {"column at x 0",
     [](fixture::Scene& s) {
         s.AddLines({1, 1, 1, 1}, 0.0f, 1.0f, 11.0f, 13.0f, Glyph());
     }},
};

class SweepAtRest : public ::testing::TestWithParam<LayoutCase> {
protected:
    // The frame of effect name at t in a fresh scene, cleared beforehand.
    uint32_t Frame(const char* name, uint32_t directionFlag, float t,
                   std::unique_ptr<CAnimator>* keep = nullptr) {
        scene.reset(new fixture::Scene(120, 64));
        scene->SetTarget(CiRect(0, 4, 64, 120));
        GetParam().build(*scene);
        std::unique_ptr<CAnimator> anim(
            Constructor(name, scene->Target(), scene->Layout(), directionFlag, 0, 1.0f, 0, 1));
        EXPECT_NE(anim, nullptr) << name;
        if (anim == nullptr) {
            return 0;
        }
        scene->ClearDest(0xFF102030u);
        EXPECT_EQ(anim->Render(scene->Dest(), t, scene->Damage()), 0);
        if (keep != nullptr) {
            *keep = std::move(anim);
        }
        return scene->DestCrc();
    }
    std::unique_ptr<fixture::Scene> scene;
};

// Wave ends at scale or opacity exactly 1 and Wipe's opacity is clamped to
// 1, so their rest frames are the plain text's to the pixel.
TEST_P(SweepAtRest, WaveAndWipeEndAndStartExactlyAtRest) {
    const uint32_t rest = Frame("No Animation", 1, 0.0f);
    for (const char* name : {"Wave", "Wave Fade", "Wipe"}) {
        EXPECT_EQ(Frame(name, 1, 1.0f), rest) << name << " entrance at t 1";
        EXPECT_EQ(Frame(name, 0, 0.0f), rest) << name << " exit at t 0";
    }
}

// The twirl's spring ends just past a full turn at slightly above full
// size: every glyph must reach that same end, the single glyph's.
TEST_P(SweepAtRest, TwirlEndsWithEveryGlyphAtTheSpringsEnd) {
    for (const char* name : {"Twirl", "Twirl Fade"}) {
        for (const auto& [directionFlag, t] : {std::pair{1u, 1.0f}, std::pair{0u, 0.0f}}) {
            std::unique_ptr<CAnimator> anim;
            Frame(name, directionFlag, t, &anim);
            const auto* twirl = dynamic_cast<const CPopupAnimator*>(anim.get());
            ASSERT_NE(twirl, nullptr);
            for (uint32_t i = 0; i < twirl->GlyphCount(); ++i) {
                EXPECT_NEAR(twirl->images[i]->scale, kSpringAtOne, 1e-6)
                    << name << " glyph " << i << " direction " << directionFlag;
                EXPECT_EQ(twirl->images[i]->rotation, twirl->images[0]->rotation);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SweepAtRest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::to_string(info.index); });

} // namespace
