// Glyph frames, our engine and the floor. Ours draws every glyph the way the
// effects do: SetScale, SetRotation and SetPosition, then Draw. The floor
// reads, modifies and writes exactly the destination pixels each glyph
// covers, which no engine can beat.
#include <emmintrin.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/Workloads.h"
#include "glyph/DImage.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"

namespace bench {
namespace {

// The scene of one workload: a destination with the fixed content, and one
// glyph image per glyph of the set, built once and kept for the whole run.
class OurScene {
public:
    explicit OurScene(const GlyphWorkload& w) : placements(PlacementsOf(w)) {
        dest = CImage::New(kDestWidth, kDestHeight);
        if (dest == nullptr) {
            return;
        }
        for (uint32_t y = 0; y < kDestHeight; ++y) {
            for (uint32_t x = 0; x < kDestWidth; ++x) {
                *dest->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                    DestinationPixel(x, y);
            }
        }
        for (const ReferenceGlyph& g : ShapesOf(w)) {
            CImage* img = NewGlyphImage(g);
            CDImage* glyph = new CDImage;
            if (img == nullptr || glyph == nullptr) {
                delete img;
                delete glyph;
                return;
            }
            glyph->SetImage(img, 0, false, 0);
            images.push_back(img);
            glyphs.push_back(glyph);
        }
        ready = true;
    }
    ~OurScene() {
        for (CDImage* glyph : glyphs) {
            delete glyph;
        }
        for (CImage* img : images) {
            delete img;
        }
        delete dest;
    }
    OurScene(const OurScene&) = delete;
    OurScene& operator=(const OurScene&) = delete;

    void DrawFrame() {
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const GlyphPlacement& p = placements[i];
            CDImage* glyph = glyphs[i];
            glyph->SetScale(p.scale, true);
            glyph->SetRotation(p.rotation, true);
            glyph->SetPosition(C2Vector(p.x, p.y), 0);
            glyph->Draw(1, dest);
        }
    }

    bool ready = false;

private:
    const std::vector<GlyphPlacement>& placements;
    CImage* dest = nullptr;
    std::vector<CImage*> images;
    std::vector<CDImage*> glyphs;
};

OurScene& SceneOf(const GlyphWorkload* w) {
    static std::map<const GlyphWorkload*, std::unique_ptr<OurScene>> scenes;
    std::unique_ptr<OurScene>& scene = scenes[w];
    if (!scene) {
        scene.reset(new OurScene(*w));
        scene->DrawFrame(); // builds the scratch images, as the first frame does
    }
    return *scene;
}

// Ours with the kernels the machine chooses (the widest it runs). A scene
// whose images could not be made draws nothing (and the figure shows it).
void DrawOurs(const GlyphWorkload* w) {
    OurScene& scene = SceneOf(w);
    if (scene.ready) {
        scene.DrawFrame();
    }
}

// Ours with the plain reference kernels and with the SSE2 ones: what the
// vector variants buy.
void DrawOursWith(const GlyphWorkload* w, const raster::KernelSet& set) {
    raster::UseKernelSet(&set);
    DrawOurs(w);
    raster::UseKernelSet(nullptr);
}
void DrawOursScalar(const GlyphWorkload* w) { DrawOursWith(w, raster::ScalarKernels()); }
void DrawOursSse2(const GlyphWorkload* w) { DrawOursWith(w, raster::Sse2Kernels()); }

// Every covered pixel read, changed and written back, four at a time.
void TouchSpan(uint32_t* p, int32_t n) {
    const __m128i one = _mm_set1_epi32(0x00010101);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), one));
    }
    for (; i < n; ++i) {
        p[i] += 0x00010101u;
    }
}

struct FloorScene {
    std::vector<uint32_t> dest;
    std::vector<std::vector<Span>> spans; // per glyph
};

// Aligned to a cache line so that its loop sits where it sits in every
// build: otherwise a change anywhere in the binary can move it across a
// line and the floor, the yardstick of every ratio, swings by a fifth.
__attribute__((aligned(64))) void DrawFloor(const GlyphWorkload* w) {
    static std::map<const GlyphWorkload*, std::unique_ptr<FloorScene>> scenes;
    std::unique_ptr<FloorScene>& scene = scenes[w];
    if (!scene) {
        scene.reset(new FloorScene);
        scene->dest.resize(static_cast<size_t>(kDestWidth) * kDestHeight);
        for (uint32_t y = 0; y < kDestHeight; ++y) {
            for (uint32_t x = 0; x < kDestWidth; ++x) {
                scene->dest[static_cast<size_t>(y) * kDestWidth + x] = DestinationPixel(x, y);
            }
        }
        const std::vector<ReferenceGlyph>& shapes = ShapesOf(*w);
        const std::vector<GlyphPlacement>& placements = PlacementsOf(*w);
        for (size_t i = 0; i < shapes.size(); ++i) {
            scene->spans.push_back(CoveredSpans(shapes[i], placements[i]));
        }
    }
    uint32_t* dest = scene->dest.data();
    for (const std::vector<Span>& glyph : scene->spans) {
        for (const Span& s : glyph) {
            TouchSpan(dest + static_cast<size_t>(s.y) * kDestWidth + s.x0, s.x1 - s.x0);
        }
    }
}

const bool kRegistered = [] {
    RegisterGlyphEngine("ours", DrawOurs);
    RegisterGlyphEngine("ours-scalar", DrawOursScalar);
    if (raster::Avx2Supported()) {
        RegisterGlyphEngine("ours-sse2", DrawOursSse2);
    }
    RegisterGlyphEngine("floor", DrawFloor);
    return true;
}();

} // namespace
} // namespace bench
