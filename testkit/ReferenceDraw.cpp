/*
 * Draws one glyph into a pixel array by the slow, direct route. ReferenceDraw copies the glyph
 * into a bordered scratch image with scaled alpha, clips the transformed bounds to the
 * destination, then walks the rows and maps destination pixels back into the scratch. Sample mixes
 * the four neighbours found there and Blend puts the result over the old pixel. The order of the
 * early returns matters, since it decides the returned value as well as the drawing.
 */
#include "testkit/ReferenceDraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/SafeConvert.h"
#include "base/Trig.h"
#include "glyph/DImage.h"
#include "host/CSpoolGrid.h"

namespace testkit {
namespace {

// The reference's own arithmetic: lerps on two channels at once, and shifts
// of signed values as floor divisions.
constexpr uint32_t kM = 0x00FF00FFu;

// Each channel sits in its own 16-bit lane, so one multiply serves both. The added 0x80 rounds: p
// = 0, q = 0x00FF00FF, f = 128 gives 0x00800080.
uint32_t Lerp2(uint32_t p, uint32_t q, uint32_t f) {
    return (p + ((((q - p) * f) + 0x00800080u) >> 8)) & kM;
}

// Rounds towards minus infinity: -1 gives -1, where a plain division by 256 would give 0.
int32_t Asr8(int32_t v) { return v >= 0 ? v >> 8 : -((-v + 255) >> 8); }

uint32_t Sample(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11,
                                 uint32_t fx, uint32_t fy) {
    if (p00 == p01 && p00 == p10 && p00 == p11) {
        return p00;
    }
    const uint32_t c = 0x00FFFFFFu;
    // With one shared colour just alpha is mixed, and it is rounded down instead of to nearest.
    // Alphas 0 on the left and 255 on the right at fx = 128 give 127 here but 128 through Lerp2,
    // so this case cannot be folded into the general one.
    if ((p00 & c) == (p01 & c) && (p00 & c) == (p10 & c) && (p00 & c) == (p11 & c)) {
        const int32_t a00 = static_cast<int32_t>(p00 >> 24);
        const int32_t a01 = static_cast<int32_t>(p01 >> 24);
        const int32_t a10 = static_cast<int32_t>(p10 >> 24);
        const int32_t a11 = static_cast<int32_t>(p11 >> 24);
        const int32_t top = a00 + Asr8((a01 - a00) * static_cast<int32_t>(fx));
        const int32_t bot = a10 + Asr8((a11 - a10) * static_cast<int32_t>(fx));
        const int32_t alpha = top + Asr8((bot - top) * static_cast<int32_t>(fy));
        return (static_cast<uint32_t>(alpha) << 24) | (p00 & c);
    }
    const uint32_t lo = Lerp2(Lerp2(p00 & kM, p01 & kM, fx), Lerp2(p10 & kM, p11 & kM, fx), fy);
    const uint32_t hi = Lerp2(Lerp2((p00 >> 8) & kM, (p01 >> 8) & kM, fx),
                              Lerp2((p10 >> 8) & kM, (p11 >> 8) & kM, fx), fy);
    return lo | (hi << 8);
}

// A source that is not opaque leaves the top byte of the result 0. At alpha 128 a colour byte
// going from 0 towards 255 becomes (255 * 128) >> 8 = 127.
uint32_t Blend(uint32_t d, uint32_t s) {
    if (s >= 0xFF000000u) {
        return s;
    }
    const uint32_t a = s >> 24;
    return (((d & kM) + ((((s & kM) - (d & kM)) * a) >> 8)) & kM) |
           (((d & 0xFF00u) + ((((s & 0xFF00u) - (d & 0xFF00u)) * a) >> 8)) & 0xFF00u);
}

bool Fixed(float v, int32_t* out) {
    const double scaled = 65536.0 * static_cast<double>(v);
    // The negated test also rejects NaN. The lower bound lies one below INT32_MIN because the cast
    // drops the fraction.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) {
        return false;
    }
    *out = static_cast<int32_t>(scaled);
    return true;
}

} // namespace

bool ReferenceDraw(const CDImage& glyph, uint32_t plane, uint32_t* ref, uint32_t w, uint32_t h) {
    bool passedArea = false;
    const CSpoolGrid* image = glyph.image;
    // This test rounds while m below truncates: opacity 0.003 gives 1 here but m = 0, so such a
    // glyph can pass the area test with no alpha left to draw.
    if (image == nullptr || TruncSaturate(256.0f * glyph.opacity + 0.5f) == 0 ||
        plane != glyph.plane || glyph.empty) {
        return passedArea;
    }
    const uint32_t gw = image->width;
    const uint32_t gh = image->height;
    // Scratch: the glyph with its alpha scaled, and a transparent border that
    // repeats the nearest colour.
    const uint32_t sw = gw + 2;
    const uint32_t sh = gh + 2;
    std::vector<uint32_t> scratch(static_cast<size_t>(sw) * sh, 0u);
    int32_t m = TruncSaturate(glyph.opacity * 256.0f);
    m = std::clamp(m, 0, 256);
    auto at = [&](uint32_t r, uint32_t k) -> uint32_t& {
        return scratch[static_cast<size_t>(r) * sw + k];
    };
    for (uint32_t r = 0; r < gh; ++r) {
        const uint32_t* row = image->PixelAt(0, static_cast<int32_t>(r));
        for (uint32_t k = 0; k < gw; ++k) {
            const uint32_t p = row[k];
            at(r + 1, k + 1) =
                (p & 0x00FFFFFFu) | ((((p >> 24) * static_cast<uint32_t>(m)) >> 8) << 24);
        }
        at(r + 1, 0) = at(r + 1, 1) & 0x00FFFFFFu;
        at(r + 1, gw + 1) = at(r + 1, gw) & 0x00FFFFFFu;
    }
    // Runs after the side columns are filled, because the corners are copied from them.
    for (uint32_t k = 0; k < sw; ++k) {
        at(0, k) = at(1, k) & 0x00FFFFFFu;
        at(gh + 1, k) = at(gh, k) & 0x00FFFFFFu;
    }

    const CfRect r = glyph.TransformedBounds();
    if (!std::isfinite(r.top) || !std::isfinite(r.left) || !std::isfinite(r.bottom) ||
        !std::isfinite(r.right)) {
        return passedArea;
    }
    const int32_t top = std::max(TruncSaturate(r.top - 1.0f), 0);
    const int32_t left = std::max(TruncSaturate(r.left - 1.0f), 0);
    const int32_t bottom = std::min(TruncSaturate(r.bottom + 1.0f), static_cast<int32_t>(h));
    const int32_t right = std::min(TruncSaturate(r.right + 1.0f), static_cast<int32_t>(w));
    if (bottom <= top || right <= left) {
        return passedArea;
    }
    passedArea = true;

    const float s = glyph.scale;
    if (!(s > 0.0f)) {
        return passedArea; // a glyph of no size draws nothing
    }
    // The mapping is inverse, hence the division by the scale: at scale 2 without rotation, one
    // destination step moves half a source pixel.
    const float kc = static_cast<float>(trig::Cos(glyph.rotation) / s);
    const float ks = static_cast<float>(trig::Sin(glyph.rotation) / s);
    const float ax = static_cast<float>(gw) * glyph.anchor.x + glyph.anchorOffset.x;
    const float ay = static_cast<float>(gh) * glyph.anchor.y + glyph.anchorOffset.y;
    const float qx = static_cast<float>(image->originX) + glyph.position.x;
    const float qy = static_cast<float>(image->originY) + glyph.position.y;
    int32_t a, b, e, f;
    if (!Fixed(kc, &a) || !Fixed(ks, &b) || !Fixed(ax - (qy * ks + qx * kc), &e) ||
        !Fixed(ay - (qy * kc - qx * ks), &f)) {
        return passedArea; // coefficients beyond 16.16: smaller than a pixel
    }
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    const uint32_t ue = static_cast<uint32_t>(e) + 65536u;
    const uint32_t uf = static_cast<uint32_t>(f) + 65536u;
    // Keeps su + 1 and sv + 1 inside the scratch: a glyph 4 wide has sw = 6, so su stops at 4.
    // Negative coordinates wrap to large unsigned values and fail the same test.
    const uint32_t umax = (sw - 1) * 65536u - 1u;
    const uint32_t vmax = (sh - 1) * 65536u - 1u;
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t uy = static_cast<uint32_t>(y);
        int32_t x = left;
        uint32_t ux = static_cast<uint32_t>(x);
        uint32_t U = ue + ua * ux + ub * uy + 0x7FFFu;
        uint32_t V = uf + ua * uy - ub * ux + 0x7FFFu;
        // Skips to the first pixel that maps into the scratch; the next loop ends at the first one
        // outside, and the rest of the row is not visited.
        while (x < right && (U > umax || V > vmax)) {
            ++x;
            U += ua;
            V -= ub;
        }
        while (x < right && U <= umax && V <= vmax) {
            const uint32_t su = U >> 16;
            const uint32_t sv = V >> 16;
            const uint32_t p00 = at(sv, su);
            const uint32_t p01 = at(sv, su + 1);
            const uint32_t p10 = at(sv + 1, su);
            const uint32_t p11 = at(sv + 1, su + 1);
            // True when at least one of the four alphas is nonzero. Blending a fully transparent
            // sample would still clear the destination's top byte.
            if ((p00 | p01 | p10 | p11) >= 0x01000000u) {
                uint32_t& d = ref[static_cast<size_t>(y) * w + static_cast<uint32_t>(x)];
                d = Blend(d, Sample(p00, p01, p10, p11, (U >> 8) & 255u, (V >> 8) & 255u));
            }
            ++x;
            U += ua;
            V -= ub;
        }
    }
    return passedArea;
}

} // namespace testkit
