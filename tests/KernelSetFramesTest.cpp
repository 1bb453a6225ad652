// Every entry's frames drawn with each kernel set the machine runs are the
// plain kernels' frames. The golden tables pin the plain kernels' pixels;
// this carries that guard over to the vector sets on the transforms the
// effects really make, with text as a text rasteriser hands it over: one
// colour with soft edges, the colour kept in the transparent pixels. That
// is the text the widest sets draw from their plane of alpha quads, which
// the golden scene's glyphs (transparent black around a stroke) never get.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glyph/RasterKernels.h"
#include "plugin/Catalog.h"
#include "tests/fixture/Golden.h"

namespace {

const float kTimes[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f};

// The letter with a soft edge: alpha 255 on the stroke, 0x70 on the pixels
// beside it, 0 elsewhere, every pixel in the colour.
fixture::Bitmap SoftLetter(uint32_t colour) {
    fixture::Bitmap b = fixture::LetterF(11, 15, 2, 0xFF000000u | colour);
    const auto stroke = [&b](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < b.width && y < b.height &&
               b.pixels[static_cast<size_t>(y * b.width + x)] >> 24 == 0xFFu;
    };
    std::vector<uint32_t> soft(b.pixels.size());
    for (int64_t y = 0; y < b.height; ++y) {
        for (int64_t x = 0; x < b.width; ++x) {
            const bool edge =
                stroke(x - 1, y) || stroke(x + 1, y) || stroke(x, y - 1) || stroke(x, y + 1);
            const uint32_t alpha = stroke(x, y) ? 0xFFu : (edge ? 0x70u : 0u);
            soft[static_cast<size_t>(y * b.width + x)] = alpha << 24 | colour;
        }
    }
    b.pixels = soft;
    return b;
}

void BuildTextScene(fixture::Scene& scene) {
    scene.SetTarget(CiRect(18, 14, 108, 148), "None");
    const fixture::Bitmap letters[] = {SoftLetter(0xF0D060u), SoftLetter(0x60E0F0u),
                                       fixture::LetterF(11, 15, 2, 0x90A0FF60u)};
    // Whole and fractional positions, as the golden scene has them.
    for (int line = 0; line < 3; ++line) {
        const float indent = line == 1 ? 7.25f : 1.0f + 9.5f * static_cast<float>(line);
        for (int k = 0; k < 9 - 2 * line; ++k) {
            fixture::GlyphSpec spec;
            spec.bitmap = letters[(k + line) % 3];
            spec.x = indent + 13.0f * static_cast<float>(k);
            spec.y = 24.0f * static_cast<float>(line);
            spec.cellWidth = 13;
            spec.cellHeight = 22;
            spec.cellX = -1;
            spec.cellY = -4;
            scene.AddGlyph(spec);
        }
    }
}

// The frames of one entry's run on the text scene, the shared generators
// at their load state, so that every set's run draws the same random starts.
std::vector<uint32_t> RunEntry(const char* name, uint32_t direction) {
    fixture::LoadStateGenerators generators;
    return fixture::RunScene(name, direction, BuildTextScene, kTimes,
                             sizeof kTimes / sizeof kTimes[0])
        .frameCrcs;
}

// A set's own kernels, counting the glyph draws and the planes made, so
// that the test knows the planes were drawn from.
const raster::KernelSet* counted = nullptr;
int glyphDraws = 0;
int planesMade = 0;
void CountingRows(const raster::GlyphRows& job, const raster::ScratchView& src) {
    ++glyphDraws;
    counted->drawRows(job, src);
}
bool CountingFill(const raster::QuadFill& job, uint32_t* colour) {
    const bool made = counted->fillQuads(job, colour);
    planesMade += made ? 1 : 0;
    return made;
}

TEST(KernelSetFrames, EveryEntryDrawsThePlainKernelsFramesWithEverySet) {
    const raster::KernelSet* sets[8];
    const int n = raster::AvailableKernelSets(sets, 8);
    if (n < 2) {
        GTEST_SKIP() << "only the plain kernels run here";
    }
    bool anyPlanes = false;
    for (int entry = 0; entry < kCatalogEffects; ++entry) {
        const char* name = kAnimCatalog[static_cast<size_t>(entry)].name;
        for (uint32_t direction : {0u, 1u}) {
            raster::UseKernelSet(sets[0]);
            const std::vector<uint32_t> want = RunEntry(name, direction);
            ASSERT_EQ(want.size(), sizeof kTimes / sizeof kTimes[0]) << name;
            for (int s = 1; s < n; ++s) {
                raster::KernelSet set = *sets[s];
                counted = sets[s];
                set.drawRows = CountingRows;
                if (set.fillQuads != nullptr) {
                    set.fillQuads = CountingFill;
                    anyPlanes = true;
                }
                glyphDraws = 0;
                planesMade = 0;
                raster::UseKernelSet(&set);
                const std::vector<uint32_t> got = RunEntry(name, direction);
                raster::UseKernelSet(nullptr);
                EXPECT_EQ(got, want)
                    << name << ", direction " << direction << ", set " << sets[s]->name;
                if (set.fillQuads != nullptr && glyphDraws > 0) {
                    // Two of the three letters are one colour ("Blur"
                    // composes its text itself and draws no glyph image).
                    EXPECT_GT(planesMade, 0) << name << ", direction " << direction;
                }
            }
        }
    }
    raster::UseKernelSet(nullptr);
    if (!anyPlanes) {
        std::printf("no set here draws from planes of quads: compared without them\n");
    }
}

} // namespace
