#include "effects/BlurInAnimator.h"

#include <algorithm>

#include "core/SafeConvert.h"
#include "glyph/BlurKernel.h"
#include "host/CAppl.h"
#include "host/CNavigator.h"
#include "host/CStateSaver.h"
#include "motion/Interpolator.h"

namespace {

// Largest pixel storage of a text image, as for every scratch image.
constexpr uint32_t kMaxImageBytes = 0x3fffffff;

// No opacity factor beyond "unchanged"; a progress outside 0..1 must not
// brighten the text or wrap the channel sums.
constexpr int32_t kFactorOne = 256;

int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// Lays glyph pixel g under text pixel p: the coverage g adds is what p still
// lacks, so earlier glyphs stay on top and colour accumulates premultiplied.
void Accumulate(CImVector& p, const CImVector& g) {
    const uint32_t alpha = 255u - (((255u - g.a) * (255u - p.a)) >> 8);
    const uint32_t added = alpha - p.a;
    const auto channel = [added](uint8_t text, uint8_t glyph) {
        return static_cast<uint8_t>(text + ((glyph * added) >> 8));
    };
    p.Set(static_cast<uint8_t>(alpha), channel(p.c2, g.c2), channel(p.c1, g.c1),
          channel(p.c0, g.c0));
}

// A new, valid, zeroed image of w by h pixels, or null.
CImage* NewTextImage(uint32_t w, uint32_t h) {
    CImParms parms(0, CImResRef(kCImageResType, 0, 1), CSmRef(-1, -1), &CImage::StorageP,
                   &CSpoolSys::SSCFProc, kMaxImageBytes);
    CImage* image = new CImage(CImCreation(CAppl::Appl()->spoolSys, w, h), parms);
    if (image == nullptr) {
        return nullptr;
    }
    if (image->ready == 0 || !CSpoolMem::IsValid(image)) {
        delete image;
        return nullptr;
    }
    image->SetIVs(0);
    return image;
}

} // namespace

CBlurInAnimator::CBlurInAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                                 uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                                 const char* sampleText)
    : CTxAnimator(target, layout, directionFlag, fadeFlag, dirX, dirY) {
    SetSample(sampleSize, sampleText);
    textImage = nullptr;
    textImageBuilt = 0;
}

CBlurInAnimator::~CBlurInAnimator() {
    if (textImage != nullptr) {
        delete textImage;
        textImage = nullptr;
    }
}

int32_t CBlurInAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (destGrid == nullptr || GlyphCount() == 0) {
        return 0;
    }
    if (textImageBuilt == 0) {
        BuildTextImage(destGrid);
    }
    // A text image that could not be made is not asked for again: the
    // effect then draws and reports nothing for the rest of its life.
    if (textImage == nullptr) {
        return 0;
    }
    const CInterpSmooth smooth;
    const float tp = directionFlag == 1 ? 1.0f - t : t;
    const float s = static_cast<float>(smooth.Evaluate(tp));
    int32_t factor = kFactorOne;
    if (fadeFlag == 1) {
        factor = TruncSaturate((1.0f - s) * 255.0f);
        factor = factor < 0 ? 0 : (factor > kFactorOne ? kFactorOne : factor);
    }
    const int32_t width = TruncSaturate(s * 100.0f) | 1;
    BlurKernel kernel;
    kernel.Configure(width, static_cast<uint32_t>(factor));

    // The band runs from the target's top row to the destination's bottom,
    // clipped to the destination; text row i stays on destination row top + i,
    // so rows above the destination are skipped.
    const int32_t top = textTarget != nullptr ? textTarget->rect.top : 0;
    const CiRect total = destGrid->TotalArea();
    const CiRect band(top > 0 ? top : 0, 0, total.bottom, total.right);
    if (band.IsEmpty()) {
        return 0;
    }
    // The filter reads the text image through its active area: starting that
    // area at the first row inside the destination skips the rows above. The
    // image holds the text from row textFirstRow on; should the target have
    // moved up since it was built, that row lands lower in the band.
    const int64_t skipped = static_cast<int64_t>(band.top) - top - textFirstRow;
    CiRect drawn = band;
    if (skipped < 0) {
        drawn.top = ClampToInt32(static_cast<int64_t>(band.top) - skipped);
    }
    const CiRect source = textImage->TotalArea();
    destGrid->SetActiveArea(drawn);
    textImage->SetActiveArea(
        CiRect(ClampToInt32(skipped > 0 ? skipped : 0), source.left, source.bottom, source.right));
    kernel.BlurImage(destGrid, textImage);
    textImage->SetActiveArea(source);
    destGrid->SetActiveArea(total);
    if (dirtyRects != nullptr) {
        dirtyRects->Append(&band, 1);
    }
    return 0;
}

void CBlurInAnimator::BuildTextImage(CSpoolGrid* destGrid) {
    textImageBuilt = 1;
    const int64_t height = static_cast<int64_t>(glyphBounds.bottom) - glyphBounds.top;
    if (height < 0 || height > UINT32_MAX) {
        return;
    }
    // Text row i lands on destination row top + i, so only the rows from -top
    // to the destination's height - top can ever be seen. Keeping just those
    // bounds the image by the destination (it is as wide as this destination
    // already) however far off the layout or the target lies.
    const int64_t top = textTarget != nullptr ? textTarget->rect.top : 0;
    const int64_t first = std::clamp<int64_t>(-top, 0, height);
    const int64_t last =
        std::clamp<int64_t>(static_cast<int64_t>(destGrid->height) - top, first, height);
    textFirstRow = static_cast<uint32_t>(first);
    textImage = NewTextImage(destGrid->width, static_cast<uint32_t>(last - first));
    if (textImage == nullptr) {
        return;
    }
    const int32_t left = textTarget != nullptr ? textTarget->rect.left : 0;
    // Never past the engine's count: it may have shortened its list since.
    for (uint32_t i = 0; i < GlyphCount() && i < glyphs->Count(); ++i) {
        const LayoutGlyph* g = (*glyphs)[i];
        CSpoolGrid* grid = g != nullptr ? g->glyphGrid : nullptr;
        if (grid == nullptr) {
            continue;
        }
        // The target's top is not added: row 0 of the text image is drawn on
        // the target's top row.
        const int32_t x = TruncSaturate(g->x + static_cast<float>(left) + 0.5f);
        const int32_t y = TruncSaturate(g->y + 0.5f);
        CImStSaver saver(grid, grid->LogicalOrigin(), 1);
        grid->originX = ClampToInt32(static_cast<int64_t>(x) + saver.savedOriginX);
        grid->originY = ClampToInt32(static_cast<int64_t>(y) + saver.savedOriginY - first);
        CiRect textArea;
        CiRect glyphArea;
        if (!CSpoolGrid::SetupAreas(textImage, grid, &textArea, &glyphArea)) {
            continue;
        }
        CImNavigator glyphNav(grid, &glyphArea, 0, 0, nullptr);
        CImNavigator textNav(textImage, &textArea, 1, 0, nullptr);
        if (!glyphNav.IsValid() || !textNav.IsValid()) {
            continue;
        }
        const uint32_t rows = glyphNav.height < textNav.height ? glyphNav.height : textNav.height;
        const uint32_t columns = glyphNav.width < textNav.width ? glyphNav.width : textNav.width;
        for (uint32_t r = 0; r < rows; ++r) {
            const auto* from =
                reinterpret_cast<const CImVector*>(glyphNav.Row(static_cast<int32_t>(r)));
            auto* to = reinterpret_cast<CImVector*>(textNav.Row(static_cast<int32_t>(r)));
            for (uint32_t k = 0; k < columns; ++k) {
                Accumulate(to[k], from[k]);
            }
        }
    }
}
