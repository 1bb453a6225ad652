// Every catalogue entry, built through the exported Constructor, renders at
// the start, middle and end of both directions with and without fade, carries
// its sample text and frees everything it took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/TxAnimator.h"
#include "effects/BlurInAnimator.h"
#include "glyph/DImage.h"
#include "host/HostFaults.h"
#include "motion/RandomTable.h"
#include "plugin/Exports.h"
#include "plugin/Factory.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Keeps catalogue order, so an index into the result is also the entry number that
// SampleIndexOfEntry takes. The walk has no other bound than the empty name at the end of the
// table.
std::vector<std::string> CatalogueNames() {
    std::vector<std::string> names;
    for (const AnimCatalogEntry* e = AnimList(); e->name[0] != '\0'; ++e) {
        names.emplace_back(e->name);
    }
    return names;
}

// Two lines of 4 and 3 glyphs give the 7 glyphs the render test expects. The target rectangle is
// given as top, left, bottom, right, so it runs from row 6 and column 4 to the far edges of a 64
// by 48 scene.
void BuildSmallScene(fixture::Scene& scene) {
    scene.SetTarget(CiRect(6, 4, 48, 64));
    scene.AddLines({4, 3}, 2.0f, 3.0f, 9.0f, 18.0f, fixture::LetterFMulti(7, 9, 1));
}

struct GridOrigin {
    int32_t x;
    int32_t y;
};

// A glyph without a grid still adds an entry, (0, 0), so that positions in the result stay equal
// to glyph indices.
std::vector<GridOrigin> GlyphOrigins(fixture::Scene& scene) {
    std::vector<GridOrigin> out;
    for (uint32_t i = 0; i < scene.GlyphCount(); ++i) {
        const CSpoolGrid* grid = scene.Glyph(i)->glyphGrid;
        out.push_back(grid != nullptr ? GridOrigin{grid->originX, grid->originY}
                                      : GridOrigin{0, 0});
    }
    return out;
}

TEST(CatalogueRender, EveryEntryBuildsRendersAndFreesItself) {
    const std::vector<std::string> names = CatalogueNames();
    ASSERT_EQ(names.size(), static_cast<size_t>(kCatalogEffects));
    // Leaks are checked at two levels: liveBefore covers one animator while its scene is alive,
    // and this count covers the scenes as well once they are all gone.
    const int32_t liveAtStart = HostFaults::LiveObjects();
    for (int entry = 0; entry < kCatalogEffects; ++entry) {
        const char* name = names[static_cast<size_t>(entry)].c_str();
        for (uint32_t direction : {0u, 1u}) {
            for (uint32_t fade : {0u, 1u}) {
                SCOPED_TRACE(std::string(name) + " direction " + std::to_string(direction) +
                             " fade " + std::to_string(fade));
                // A fresh scene for each combination keeps one effect's changes to the glyphs from
                // reaching the next. It is built before liveBefore is taken, so its own objects
                // belong to the baseline.
                fixture::Scene scene(64, 48);
                BuildSmallScene(scene);
                const std::vector<GridOrigin> origins = GlyphOrigins(scene);
                const int32_t liveBefore = HostFaults::LiveObjects();

                CAnimator* anim =
                    Constructor(name, scene.Target(), scene.Layout(), direction, fade, 0.0f, 0, 0);
                ASSERT_NE(anim, nullptr);
                EXPECT_EQ(anim->constructed, 1);
                const CTxAnimator* text = dynamic_cast<const CTxAnimator*>(anim);
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(text->directionFlag, direction);
                EXPECT_EQ(text->fadeFlag, fade);
                EXPECT_EQ(text->GlyphCount(), 7u);

                const int sample = SampleIndexOfEntry(entry);
                // Entry 0 has no sample: its index is -1, its text is empty and its preview size
                // is fixed at 30. The other entries take both text and size from kSampleText.
                if (entry == 0) {
                    EXPECT_EQ(sample, -1);
                    EXPECT_STREQ(anim->sampleText, "");
                    EXPECT_EQ(anim->preview[2], 30.0f);
                } else {
                    // These two must stop the test, because sample indexes kSampleText right
                    // after.
                    ASSERT_GE(sample, 0);
                    ASSERT_LT(sample, kSampleTexts);
                    EXPECT_STREQ(anim->sampleText, kSampleText[sample].text);
                    EXPECT_EQ(anim->preview[2], kSampleText[sample].size);
                }
                EXPECT_EQ(anim->preview[0], 0.5f);
                EXPECT_EQ(anim->preview[1], 0.5f);
                EXPECT_EQ(anim->preview[3], 1.0f);
                EXPECT_EQ(anim->preview[4], 1.0f);

                for (float t : {0.0f, 0.5f, 1.0f}) {
                    scene.ClearDest(0xFF101820);
                    // Emptying the damage first means the count below comes from this frame alone.
                    // Each frame must report some, even the ends of a fade.
                    scene.ClearDamage();
                    EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0) << "t " << t;
                    EXPECT_GT(scene.Damage()->Count(), 0u) << "t " << t;
                    EXPECT_EQ(scene.Dest()->ActiveArea(), scene.Dest()->TotalArea());
                    // The origins were recorded before the animator was built, so neither
                    // construction nor a frame may leave a glyph grid shifted.
                    const std::vector<GridOrigin> now = GlyphOrigins(scene);
                    for (size_t i = 0; i < now.size(); ++i) {
                        EXPECT_EQ(now[i].x, origins[i].x);
                        EXPECT_EQ(now[i].y, origins[i].y);
                    }
                }
                EXPECT_EQ(anim->Spare(), 0);
                delete anim;
                // The scene is still alive, so the count must return exactly to its earlier value.
                // A higher one means a leak, a lower one that the animator deleted something it
                // was only lent.
                EXPECT_EQ(HostFaults::LiveObjects(), liveBefore);
            }
        }
    }
    EXPECT_EQ(HostFaults::LiveObjects(), liveAtStart);
}

// Inputs an engine may hand over that the per-effect tests do not reach for
// every family: nothing may be read or written outside an image, no
// non-number may reach an integer conversion (the sanitizer builds watch).
struct AwkwardScene {
    const char* what;
    uint32_t width;
    uint32_t height;
    // Fills the scene before the animator is constructed, so the effect sees the awkward state
    // from its first step.
    std::function<void(fixture::Scene&)> build;
    // Passes a null layout to Constructor in place of the scene's own; the target is still passed.
    bool nullLayout;
};

std::vector<AwkwardScene> AwkwardScenes() {
    // The lambdas capture this bitmap by value because they run after this function has returned.
    const fixture::Bitmap f = fixture::LetterFMulti(7, 9, 1);
    return {
        {"empty destination", 0, 0,
         [f](fixture::Scene& s) {
             s.AddLines({3, 2}, 2, 3, 9, 18, f);
         },
         false},
        {"glyphs far outside", 40, 30,
         [f](fixture::Scene& s) {
             // The left edge, 90000, lies beyond the right edge, 40, so the target is inverted as
             // well as far away.
             s.SetTarget(CiRect(-5000, 90000, 30, 40));
             s.AddLines({2, 2}, -1.0e7f, 1.0e7f, 3.0e6f, 5.0e6f, f);
         },
         false},
        {"one glyph at the centre", 40, 30,
         [](fixture::Scene& s) {
             fixture::GlyphSpec spec;
             spec.bitmap = fixture::Box(4, 4, 0xFFFFFFFF);
             spec.x = 17.5f;
             spec.y = 12.5f;
             s.AddGlyph(spec);
         },
         false},
        {"last glyph at x 0", 40, 30,
         [f](fixture::Scene& s) {
             // The second line holds a single glyph, which starts at x 0 and is also the last
             // glyph of the scene.
             s.AddLines({3, 1}, 0.0f, 2.0f, 9.0f, 12.0f, f);
         },
         false},
        {"transparent glyphs", 40, 30,
         [](fixture::Scene& s) {
             s.AddLines({2, 2}, 1.0f, 1.0f, 9.0f, 12.0f, fixture::Transparent(6, 6));
         },
         false},
        {"no glyphs", 40, 30, [](fixture::Scene&) {}, false},
        {"no layout", 40, 30, [](fixture::Scene&) {}, true},
    };
}

// Pixels are not compared here. An entry passes if it constructs, returns 0 from each call and
// gives back what it took.
TEST(CatalogueRender, AwkwardInputsAreSurvivedByEveryEntry) {
    const std::vector<std::string> names = CatalogueNames();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const AwkwardScene& awkward : AwkwardScenes()) {
        for (const std::string& name : names) {
            for (uint32_t direction : {0u, 1u}) {
                SCOPED_TRACE(std::string(awkward.what) + ": " + name + " direction " +
                             std::to_string(direction));
                fixture::Scene scene(awkward.width, awkward.height);
                awkward.build(scene);
                const int32_t liveBefore = HostFaults::LiveObjects();
                CAnimator* anim = Constructor(name.c_str(), scene.Target(),
                                              awkward.nullLayout ? nullptr : scene.Layout(),
                                              direction, 1, 0.0f, 0, 0);
                ASSERT_NE(anim, nullptr);
                // The same animator plays all these times in turn, going below 0, above 1 and
                // ending on a non-number.
                for (float t : {0.0f, 0.5f, 1.0f, -0.5f, 1.5f, nan}) {
                    scene.ClearDamage();
                    EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0) << "t " << t;
                }
                // Invalidating and then drawing an ordinary frame shows that the non-number has
                // not left the animator unable to draw.
                EXPECT_EQ(anim->Invalidate(), 0);
                EXPECT_EQ(anim->Render(scene.Dest(), 0.25f, scene.Damage()), 0);
                delete anim;
                EXPECT_EQ(HostFaults::LiveObjects(), liveBefore);
            }
        }
    }
}

} // namespace

// A host draws every frame: once an animator has drawn each of its frames
// once (every scratch image it needs made, at its size), playing them again
// takes no storage from the engine at all, neither a new object or block nor
// a resize, whatever the opacities, scales and positions do between frames.
// This holds for the flip entries too, which rebuild a path for every glyph
// on every frame: the path's tables keep their storage.
TEST(CatalogueRender, PlayingAgainTakesNoStorage) {
    const std::vector<std::string> names = CatalogueNames();
    std::vector<float> times;
    for (int k = 0; k <= 20; ++k) {
        times.push_back(static_cast<float>(k) / 20.0f);
    }
    for (const std::string& name : names) {
        for (uint32_t fade : {0u, 1u}) {
            SCOPED_TRACE(name + " fade " + std::to_string(fade));
            fixture::Scene scene(64, 48);
            BuildSmallScene(scene);
            CAnimator* anim =
                Constructor(name.c_str(), scene.Target(), scene.Layout(), 0, fade, 0.0f, 0, 0);
            ASSERT_NE(anim, nullptr);
            for (float t : times) {
                ASSERT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
                scene.ClearDamage();
            }
            HostFaults::Reset();
            for (float t : times) {
                ASSERT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
                scene.ClearDamage();
            }
            EXPECT_EQ(HostFaults::Allocations(), 0u);
            EXPECT_EQ(HostFaults::Resizes(), 0u);
            delete anim;
        }
    }
}

// An effect may set a glyph's scale and rotation without recomputing its
// bounds as long as a later setter of the same frame does: after every frame
// each glyph's bounds are those of the transform it was left with, in both
// directions, plain and fading. ("Blur" draws one image of the whole text,
// never the glyph images, and leaves them as they are.)
TEST(CatalogueRender, EveryFrameLeavesTheBoundsOfTheFinalTransform) {
    // The spring and scatter entries draw from the module's shared random
    // tables; they are put back, even after a failed assertion, so that
    // later tests see them as they were.
    struct KeptRandomTables {
        CRandomTable scatter = scatterRandom;
        CRandomTable spring = springRandom;
        ~KeptRandomTables() {
            scatterRandom = scatter;
            springRandom = spring;
        }
    } const kept;
    const std::vector<std::string> names = CatalogueNames();
    for (const std::string& name : names) {
        for (uint32_t direction : {0u, 1u}) {
            for (uint32_t fade : {0u, 1u}) {
                SCOPED_TRACE(name + " direction " + std::to_string(direction) + " fade " +
                             std::to_string(fade));
                fixture::Scene scene(64, 48);
                BuildSmallScene(scene);
                std::unique_ptr<CAnimator> anim(Constructor(
                    name.c_str(), scene.Target(), scene.Layout(), direction, fade, 0.0f, 0, 0));
                ASSERT_NE(anim, nullptr);
                const CTxAnimator* text = dynamic_cast<const CTxAnimator*>(anim.get());
                ASSERT_NE(text, nullptr);
                if (dynamic_cast<const CBlurInAnimator*>(text) != nullptr) {
                    continue;
                }
                for (float t : {0.0f, 0.2f, 0.45f, 0.7f, 0.95f, 1.0f, 0.3f}) {
                    scene.ClearDamage();
                    ASSERT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0) << "t " << t;
                    for (uint32_t i = 0; i < text->GlyphCount(); ++i) {
                        CDImage* image = text->images[i];
                        const CiRect left = image->bounds;
                        image->UpdateBounds();
                        EXPECT_TRUE(left == image->bounds) << "glyph " << i << " at t " << t;
                    }
                }
            }
        }
    }
}
