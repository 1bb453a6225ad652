/*
 * Renders one effect at a given time into an RGBA picture, on a solid colour or with recovered
 * transparency. Text should come from LayOutFor with the same backdrop, because the transparent
 * path reads coverage from white glyphs drawn over black. Text with colour glyphs cannot be read
 * that way, so it is drawn over black and over white and alpha is worked out from the difference.
 * The destination image and the damage list are reused, and each Draw clears both, so they
 * describe the latest frame.
 */
#include "FrameRenderer.h"

#include <algorithm>
#include <cstdlib>

#include "HostText.h"
#include "ToolError.h"
#include "host/CImage.h"

namespace tool {

namespace {

// Coverage c drawn over black by the module's blend is floor(255 * a / 256)
// for a coverage a below 255, and 255 for an opaque pixel; this inverts it.
uint8_t CoverageOf(uint8_t c) {
    // For example a = 128 was stored as floor(127.5) = 127, and (127 * 256 + 254) / 255 gives 128
    // again. An input of 255 comes out as 256, hence the clamp.
    unsigned a = (static_cast<unsigned>(c) * 256 + 254) / 255;
    return static_cast<uint8_t>(a > 255 ? 255 : a);
}

} // namespace

uint32_t GlyphColour(const Backdrop& backdrop, uint32_t textColour) {
    return backdrop.transparent ? 0xFFFFFF : textColour;
}

std::unique_ptr<CHostText> LayOutFor(const Backdrop& backdrop, CFont& font, const std::string& text,
                                     const TextStyle& style) {
    // Whether colour glyphs occur is known only after a layout, so plain text on a transparent
    // backdrop is laid out twice, the second time in white. Text with colour glyphs keeps its own
    // colour.
    std::unique_ptr<CHostText> laid = LayOutText(font, text, style);
    if (backdrop.transparent && !laid->HasColourGlyphs()) {
        TextStyle white = style;
        white.colour = GlyphColour(backdrop, style.colour);
        laid = LayOutText(font, text, white);
    }
    return laid;
}

CFrameRenderer::CFrameRenderer(const CModuleHost& module, const std::string& effectName,
                               CHostText& text, const Backdrop& backdropIn, uint32_t textColourIn,
                               const Playback& playback)
    : effect(effectName), backdrop(backdropIn), textColour(textColourIn),
      twoBackdrops(backdropIn.transparent && text.HasColourGlyphs()) {
    dest =
        CImage::New(static_cast<uint32_t>(backdrop.width), static_cast<uint32_t>(backdrop.height));
    damage = new DirtyRectList();
    if (dest == nullptr || damage == nullptr) {
        // The destructor does not run when the constructor throws, so both objects are freed by
        // hand here and below.
        delete dest;
        delete damage;
        throw ToolError(kExitInternal, "the engine could not allocate a destination image");
    }
    animator = module.Construct(effect, text.Target(), text.Layout(), playback.directionFlag,
                                playback.fadeFlag, playback.nameDecidesFade);
    if (animator == nullptr) {
        delete dest;
        delete damage;
        throw ToolError(kExitInternal, "the module built no animator for '" + effect + "'");
    }
}

CFrameRenderer::~CFrameRenderer() {
    // Reset explicitly, since as a member it would otherwise outlive the image and the damage list
    // it rendered into.
    animator.reset();
    delete damage;
    delete dest;
}

void CFrameRenderer::Draw(float t, uint32_t clear) {
    dest->SetIVs(clear);
    if (damage->Count() != 0) {
        damage->Remove(0, damage->Count());
    }
    int32_t status = animator->Render(dest, t, damage);
    if (status != 0) {
        throw ToolError(kExitInternal, "'" + effect +
                                           "' failed to render at t = " + std::to_string(t) +
                                           " (status " + std::to_string(status) + ")");
    }
}

void CFrameRenderer::Render(float t, RgbaImage* frame) {
    // A frame that already has the right size keeps its buffer, so one picture can serve a whole
    // animation.
    if (frame->width != backdrop.width || frame->height != backdrop.height) {
        *frame = RgbaImage(backdrop.width, backdrop.height);
    }
    if (twoBackdrops) {
        ReadOverBlackAndWhite(t, frame);
        return;
    }
    const uint32_t bg = backdrop.colour;
    // Colour bytes 0..2 are R, G, B; the alpha byte is ignored by the blend.
    Draw(t, backdrop.transparent
                ? 0
                : 0xFF000000u | (bg >> 16 & 0xFF) | (bg & 0xFF00) | (bg & 0xFF) << 16);
    if (backdrop.transparent) {
        ReadCoverage(frame);
        return;
    }
    for (int y = 0; y < backdrop.height; ++y) {
        const uint32_t* src = dest->PixelAt(0, y);
        uint32_t* out = reinterpret_cast<uint32_t*>(frame->At(0, y));
        for (int x = 0; x < backdrop.width; ++x) {
            // The alpha byte in the destination carries no meaning after blending, so the picture
            // is made opaque here.
            out[x] = src[x] | 0xFF000000u;
        }
    }
}

void CFrameRenderer::ReadCoverage(RgbaImage* frame) const {
    // Colour bytes 0..2 are R, G, B in both pictures, so a pixel is one word.
    const uint32_t textWord =
        (textColour >> 16 & 0xFF) | (textColour & 0xFF00) | (textColour & 0xFF) << 16;
    for (int y = 0; y < backdrop.height; ++y) {
        const uint32_t* src = dest->PixelAt(0, y);
        uint32_t* out = reinterpret_cast<uint32_t*>(frame->At(0, y));
        for (int x = 0; x < backdrop.width; ++x) {
            uint32_t coverage = src[x] >> 8 & 0xFF; // byte 1: all three colour bytes agree
            // Alpha comes from the coverage and the colour from textWord, not premultiplied: a
            // stored 127 becomes alpha 128 with the full text colour. Untouched pixels become zero
            // in all four bytes.
            out[x] = coverage == 0
                         ? 0
                         : static_cast<uint32_t>(CoverageOf(static_cast<uint8_t>(coverage))) << 24 |
                               textWord;
        }
    }
}

void CFrameRenderer::ReadOverBlackAndWhite(float t, RgbaImage* frame) {
    // The damage reported is that of the first draw.
    DirtyRectList first;
    Draw(t, 0);
    // The second draw overwrites the destination, so the first picture has to be copied out.
    overBlack.resize(static_cast<size_t>(backdrop.width) * backdrop.height);
    for (int y = 0; y < backdrop.height; ++y) {
        const uint32_t* src = dest->PixelAt(0, y);
        std::copy(src, src + backdrop.width, &overBlack[static_cast<size_t>(y) * backdrop.width]);
    }
    for (uint32_t i = 0; i < damage->Count(); ++i) {
        first.Append(&(*damage)[i], 1);
    }
    Draw(t, 0x00FFFFFF);
    damage->Remove(0, damage->Count());
    for (uint32_t i = 0; i < first.Count(); ++i) {
        damage->Append(&first[i], 1);
    }
    for (int y = 0; y < backdrop.height; ++y) {
        const uint32_t* white = dest->PixelAt(0, y);
        const uint32_t* black = &overBlack[static_cast<size_t>(y) * backdrop.width];
        uint8_t* out = frame->At(0, y);
        for (int x = 0; x < backdrop.width; ++x, out += 4) {
            // Over black a channel becomes c * a, over white 1 - (1 - c) * a:
            // their difference is 1 - a, whatever c.
            int gap = 0;
            for (int ch = 0; ch < 3; ++ch) {
                gap += static_cast<int>(white[x] >> (8 * ch) & 0xFF) -
                       static_cast<int>(black[x] >> (8 * ch) & 0xFF);
            }
            // gap sums three channels, so (gap + 1) / 3 is their average rounded to nearest.
            // Half-covered red is (127, 0, 0) over black and (255, 128, 128) over white: the gap
            // of 384 averages 128, which leaves covered at 127.
            const int covered = std::max(0, std::min(255, 255 - (gap + 1) / 3));
            const uint8_t a = covered == 255 ? 255 : CoverageOf(static_cast<uint8_t>(covered));
            for (int ch = 0; ch < 3; ++ch) {
                const unsigned c = black[x] >> (8 * ch) & 0xFF;
                // Dividing by covered undoes the premultiplication: red 127 with covered 127 gives
                // 255. Zero coverage is handled first to avoid dividing by zero, and the limit
                // catches a channel that rounding left above covered.
                out[ch] =
                    covered == 0
                        ? 0
                        : static_cast<uint8_t>(std::min(255u, (c * 255 + covered / 2) /
                                                                  static_cast<unsigned>(covered)));
            }
            out[3] = covered == 0 ? 0 : a;
        }
    }
}

// Draws on the finished picture and not on the engine's destination, so the outlines do not feed
// into a later frame.
void DrawDamage(RgbaImage* frame, const DirtyRectList& damage, uint32_t colour) {
    for (uint32_t i = 0; i < damage.Count(); ++i) {
        const CiRect& r = damage[i];
        Outline(*frame, r.top, r.left, r.bottom, r.right, colour);
    }
}

// Picks the candidate whose nearer distance to the two colours is largest. For black and white,
// FF00FF scores min(510, 255) = 255 and FF3030 scores min(351, 414) = 351, so FF3030 wins; 30FF30
// ties with it, and the earlier entry is kept.
uint32_t ContrastColour(uint32_t background, uint32_t text) {
    static const uint32_t kCandidates[] = {0xFF00FF, 0x00FFFF, 0xFFFF00, 0xFF3030, 0x30FF30};
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int s = 0; s <= 16; s += 8) {
            d += std::abs(static_cast<int>(a >> s & 0xFF) - static_cast<int>(b >> s & 0xFF));
        }
        return d;
    };
    uint32_t best = kCandidates[0];
    int bestScore = -1;
    for (uint32_t c : kCandidates) {
        int score = std::min(distance(c, background), distance(c, text));
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

} // namespace tool
