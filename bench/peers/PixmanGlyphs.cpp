// Glyph frames with pixman: OVER with a bilinear filter and the glyph's
// affine matrix, one pixman_image_composite32 per glyph over the rectangle
// the filtered glyph can reach. Premultiplied copies of the glyphs are made
// before timing.
#include <pixman.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/Workloads.h"

namespace bench {
namespace {

// Pixman takes 16.16 fixed point: 1.5 becomes 98304. Values must stay within about ±32768 to fit.
pixman_fixed_t Fixed(double v) { return pixman_double_to_fixed(v); }

// Scales each colour byte by alpha, rounding to nearest through the added 127. For 0x80FF0000,
// alpha is 128 and red gives (255 * 128 + 127) / 255 = 128, so the result is 0x80800000.
uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    uint32_t out = a << 24;
    for (int j = 0; j < 3; ++j) {
        out |= ((((p >> (8 * j)) & 255u) * a + 127u) / 255u) << (8 * j);
    }
    return out;
}

class PixmanScene {
public:
    explicit PixmanScene(const GlyphWorkload& w) {
        // Sized once, before the image is created over it: pixman keeps the pointer, so a later
        // resize would leave dest dangling.
        destPixels.resize(static_cast<size_t>(kDestWidth) * kDestHeight);
        for (uint32_t y = 0; y < kDestHeight; ++y) {
            for (uint32_t x = 0; x < kDestWidth; ++x) {
                destPixels[static_cast<size_t>(y) * kDestWidth + x] = DestinationPixel(x, y);
            }
        }
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDestWidth, kDestHeight, destPixels.data(),
                                        kDestWidth * 4);
        const std::vector<ReferenceGlyph>& shapes = ShapesOf(w);
        const std::vector<GlyphPlacement>& placements = PlacementsOf(w);
        for (size_t i = 0; i < shapes.size(); ++i) {
            const ReferenceGlyph& g = shapes[i];
            Glyph out;
            out.pixels.resize(g.pixels.size());
            for (size_t k = 0; k < g.pixels.size(); ++k) {
                out.pixels[k] = Premultiply(g.pixels[k]);
            }
            out.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, g.width, g.height,
                                                 out.pixels.data(), g.width * 4);
            pixman_image_set_filter(out.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            // Pixman maps destination positions back to source positions, so it needs the inverse
            // matrix here.
            const Affine m = InverseAffine(g, placements[i]);
            pixman_transform_t t = {{{Fixed(m.xx), Fixed(m.xy), Fixed(m.x0)},
                                     {Fixed(m.yx), Fixed(m.yy), Fixed(m.y0)},
                                     {0, 0, pixman_fixed_1}}};
            out.transform = t;
            out.box = CoverBox(g, placements[i]);
            // Moving the vector keeps its heap buffer, so the pointer held by out.image stays
            // valid, also when glyphs reallocates. A copy would leave the image on freed pixels.
            glyphs.push_back(std::move(out));
        }
    }
    // The images go first; the pixel vectors they point into are freed after this body.
    ~PixmanScene() {
        for (Glyph& g : glyphs) {
            pixman_image_unref(g.image);
        }
        pixman_image_unref(dest);
    }
    PixmanScene(const PixmanScene&) = delete;
    PixmanScene& operator=(const PixmanScene&) = delete;

    // The destination is not restored between frames, so each frame blends over the result of the
    // one before.
    void DrawFrame() {
        for (Glyph& g : glyphs) {
            if (g.box.Empty()) {
                continue;
            }
            // Set per draw, as a host would whose transforms change every frame.
            pixman_image_set_transform(g.image, &g.transform);
            // The box corner is passed as source origin too, so the transform receives destination
            // coordinates. With box.left 10, the first column is sampled from x = 10, not from 0.
            pixman_image_composite32(PIXMAN_OP_OVER, g.image, nullptr, dest, g.box.left, g.box.top,
                                     0, 0, g.box.left, g.box.top, g.box.right - g.box.left,
                                     g.box.bottom - g.box.top);
        }
    }

private:
    struct Glyph {
        std::vector<uint32_t> pixels;
        pixman_image_t* image = nullptr;
        pixman_transform_t transform;
        PixelBox box;
    };
    std::vector<uint32_t> destPixels;
    pixman_image_t* dest = nullptr;
    std::vector<Glyph> glyphs;
};

void DrawPixman(const GlyphWorkload* w) {
    // Scenes are keyed by the workload's address and live until exit. The first call for a
    // workload builds its scene; later calls only draw.
    static std::map<const GlyphWorkload*, std::unique_ptr<PixmanScene>> scenes;
    std::unique_ptr<PixmanScene>& scene = scenes[w];
    if (!scene) {
        scene.reset(new PixmanScene(*w));
    }
    scene->DrawFrame();
}

const bool kRegistered = [] {
    RegisterGlyphEngine("pixman", DrawPixman);
    return true;
}();

} // namespace
} // namespace bench
