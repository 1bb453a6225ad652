// When the engine's damage list cannot grow, a rectangle the module meant to
// report is lost. The frame that lost it must say so (a non-zero status),
// and the next frame must report that area again, so that a host which
// repaints its screen only inside the reported rectangles ends up showing
// exactly the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "core/TxAnimator.h"
#include "host/HostFaults.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/EntryName.h"
#include "tests/fixture/Golden.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

using fixture::Pixels;
using fixture::RepaintInside;
using fixture::Scene;

constexpr uint32_t kBackground = 0xFF204060u;
constexpr uint32_t kWidth = 56;
constexpr uint32_t kHeight = 44;

// A (y, x) pixel of the screen that differs from the frame, or "".
std::string FirstStale(const std::vector<uint32_t>& screen, const std::vector<uint32_t>& frame) {
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] != frame[i]) {
            return "(" + std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) + ")";
        }
    }
    return "";
}

constexpr int kFrames = 8;

struct Play {
    bool built = false;
    uint32_t glyphs = 0;
    uint32_t resizes = 0;
    uint32_t rects[kFrames] = {};
    int32_t status[kFrames] = {};
};

// Eight frames of an entry on twelve glyphs, the damage list never emptied
// (so that it grows three times), with resize k of the engine failing
// (0: none). The host clears the destination before every frame and
// repaints its screen only inside the rectangles reported; after every
// frame that succeeded the screen must be the frame. Every play starts from
// the random generators' state at load, so that the effects that draw from
// them move alike in each play whatever ran before.
Play PlayFrames(const char* name, uint32_t k) {
    const fixture::LoadStateGenerators generators;
    Play play;
    Scene scene(kWidth, kHeight);
    scene.SetTarget(CiRect(3, 2, 40, 52));
    scene.AddLines({5, 4, 3}, 2.3f, 2.6f, 9.2f, 12.4f, fixture::LetterFMulti(7, 9, 1));
    HostFaults::Reset();
    if (k != 0) {
        HostFaults::FailResize(k);
    }
    std::unique_ptr<CAnimator> anim(
        Constructor(name, scene.Target(), scene.Layout(), 1, 1, 0.0f, 0, 0));
    if (anim == nullptr) {
        HostFaults::Reset();
        return play;
    }
    play.built = true;
    play.glyphs = dynamic_cast<const CTxAnimator&>(*anim).GlyphCount();
    std::vector<uint32_t> screen;
    for (int f = 0; f < kFrames; ++f) {
        scene.ClearDest(kBackground);
        const uint32_t before = scene.Damage()->Count();
        play.status[f] =
            anim->Render(scene.Dest(), static_cast<float>(f) / (kFrames - 1), scene.Damage());
        play.rects[f] = scene.Damage()->Count() - before;
        const std::vector<uint32_t> frame = Pixels(*scene.Dest());
        if (f == 0) {
            screen = frame; // the host shows the first frame whole
            continue;
        }
        RepaintInside(screen, frame, kWidth, kHeight, scene.Damage()->Data() + before,
                      play.rects[f]);
        if (play.status[f] == kStatusOk) {
            EXPECT_EQ(FirstStale(screen, frame), "")
                << name << ", resize " << k << " failing: stale pixel in frame " << f;
        }
    }
    anim.reset();
    play.resizes = HostFaults::Resizes();
    HostFaults::Reset();
    return play;
}

class DamageListFailureTest : public testing::TestWithParam<int> {};

TEST_P(DamageListFailureTest, ALostRectangleFailsItsFrameAndIsReportedByTheNext) {
    const char* name = kAnimCatalog[GetParam()].name;
    const Play clean = PlayFrames(name, 0);
    ASSERT_TRUE(clean.built);
    uint32_t total = 0;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_EQ(clean.status[f], kStatusOk) << name << " frame " << f;
        total += clean.rects[f];
    }
    // The list grows by 32 rectangles at a time: every growth is one of the
    // resizes swept below.
    const uint32_t growths = (total + 31) / 32;
    uint32_t lostFrames = 0;
    for (uint32_t k = 1; k <= clean.resizes; ++k) {
        const Play play = PlayFrames(name, k);
        if (!play.built || play.glyphs != clean.glyphs) {
            continue; // the failure hit construction
        }
        // A frame that reported fewer rectangles than the clean one, while a
        // later frame reports them all again, lost an append. (An effect may
        // also stop drawing for good when an image of its own cannot be
        // had; it then reports nothing, and says nothing, from then on.)
        for (int f = 0; f < kFrames; ++f) {
            bool laterWhole = false;
            for (int later = f + 1; later < kFrames; ++later) {
                laterWhole = laterWhole ||
                             (play.rects[later] == clean.rects[later] && clean.rects[later] > 0);
            }
            if (play.rects[f] < clean.rects[f] && laterWhole) {
                ++lostFrames;
                EXPECT_NE(play.status[f], kStatusOk)
                    << name << ", resize " << k << ": frame " << f << " lost "
                    << clean.rects[f] - play.rects[f] << " rectangle(s) and returned 0";
            }
        }
    }
    // Text that reports anything grows the list, and each growth failed once.
    if (total > 0) {
        EXPECT_GE(lostFrames, growths) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DamageListFailureTest, testing::Range(0, kCatalogEffects),
                         fixture::EntryName);

} // namespace
