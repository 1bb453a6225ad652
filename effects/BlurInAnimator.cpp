#include "effects/BlurInAnimator.h"

#include <algorithm>

#include "base/SafeConvert.h"
#include "base/Status.h"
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

CBlurInAnimator::CBlurInAnimator(const EffectArgs& args) : CTxAnimator(args) {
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
    // Text row i lands on destination row top + i, so the rows from -top to
    // the destination's height - top are the ones this frame can show.
    const int32_t top = textTarget != nullptr ? textTarget->rect.top : 0;
    const auto visible = [&](int64_t row) {
        return std::clamp<int64_t>(row, 0, textHeight < 0 ? 0 : textHeight);
    };
    if (textImageBuilt == 0) {
        textHeight = static_cast<int64_t>(glyphBounds.bottom) - glyphBounds.top;
    }
    const int64_t first = visible(-static_cast<int64_t>(top));
    const int64_t last = std::max(first, visible(static_cast<int64_t>(destGrid->height) - top));
    if (textImageBuilt == 0) {
        BuildTextImage(destGrid, first, last);
    }
    // A text image that could not be made is not asked for again: the
    // effect then draws and reports nothing for the rest of its life.
    if (textImage == nullptr) {
        return 0;
    }
    HoldRows(first, last, destGrid->height);

    const CInterpSmooth smooth;
    const float tp = EntranceIsOne() ? 1.0f - t : t;
    const float s = static_cast<float>(smooth.Evaluate(tp));
    int32_t factor = kFactorOne;
    if (FadesOnOne()) {
        factor = TruncSaturate((1.0f - s) * 255.0f);
        factor = factor < 0 ? 0 : (factor > kFactorOne ? kFactorOne : factor);
    }
    const int32_t width = TruncSaturate(s * 100.0f) | 1;
    BlurKernel kernel;
    kernel.Configure(width, static_cast<uint32_t>(factor));

    // The band runs from the target's top row to the destination's bottom,
    // clipped to the destination; rows above the destination are skipped.
    const CiRect total = destGrid->TotalArea();
    const CiRect band(top > 0 ? top : 0, 0, total.bottom, total.right);
    if (!band.IsEmpty()) {
        // The filter reads the text image through its active area: starting
        // that area at the first row inside the destination skips the rows
        // above. Should the image lack rows that this band shows (it could
        // not grow), the rows it holds still land where they belong.
        const int64_t skipped = static_cast<int64_t>(band.top) - top - textFirstRow;
        CiRect drawn = band;
        if (skipped < 0) {
            drawn.top = ClampToInt32(static_cast<int64_t>(band.top) - skipped);
        }
        const CiRect source = textImage->TotalArea();
        destGrid->SetActiveArea(drawn);
        textImage->SetActiveArea(CiRect(ClampToInt32(skipped > 0 ? skipped : 0), source.left,
                                        source.bottom, source.right));
        kernel.BlurImage(destGrid, textImage);
        textImage->SetActiveArea(source);
        destGrid->SetActiveArea(total);
    }
    // This frame's band and the last one's: where the band moved away, the
    // destination no longer shows text.
    CiRect damage = band;
    if (hasLastBand) {
        damage = band.IsEmpty() ? lastBand : Union(lastBand, band);
    }
    lastBand = band;
    hasLastBand = !band.IsEmpty();
    if (dirtyRects != nullptr && !damage.IsEmpty() && !dirtyRects->Append(&damage, 1)) {
        // The host never learns of this rectangle: the next one covers it.
        lastBand = damage;
        hasLastBand = true;
        return kStatusImageFailure;
    }
    return 0;
}

void CBlurInAnimator::BuildTextImage(CSpoolGrid* destGrid, int64_t first, int64_t last) {
    textImageBuilt = 1;
    if (textHeight < 0 || textHeight > UINT32_MAX) {
        return;
    }
    // The image is as wide as this first destination for the effect's whole
    // life; its rows follow what the destination can show.
    textFirstRow = static_cast<uint32_t>(first);
    textImage = NewTextImage(destGrid->width, static_cast<uint32_t>(last - first));
    if (textImage != nullptr) {
        ComposeRows(textImage, textFirstRow, first, last);
    }
}

void CBlurInAnimator::HoldRows(int64_t first, int64_t last, uint32_t destHeight) {
    const int64_t heldFirst = textFirstRow;
    const int64_t heldLast = heldFirst + textImage->height;
    if (first >= last || (first >= heldFirst && last <= heldLast)) {
        return;
    }
    // Rows already composed are kept while the span that holds them and the
    // new ones stays within two destinations; beyond that only the rows
    // needed now are kept, so memory follows the destination, not the text.
    int64_t newFirst = first;
    int64_t newLast = last;
    const int64_t hullFirst = std::min(first, heldFirst);
    const int64_t hullLast = std::max(last, heldLast);
    if (heldLast > heldFirst && hullLast - hullFirst <= 2 * static_cast<int64_t>(destHeight)) {
        newFirst = hullFirst;
        newLast = hullLast;
    }
    CImage* image = NewTextImage(textImage->width, static_cast<uint32_t>(newLast - newFirst));
    if (image == nullptr) {
        return; // the rows held still draw; the next frame tries again
    }
    const int64_t keepFirst = std::max(newFirst, heldFirst);
    const int64_t keepLast = std::min(newLast, heldLast);
    for (int64_t row = keepFirst; image->width != 0 && row < keepLast; ++row) {
        const uint32_t* from = textImage->PixelAt(0, static_cast<int32_t>(row - heldFirst));
        uint32_t* to = image->PixelAt(0, static_cast<int32_t>(row - newFirst));
        std::copy(from, from + image->width, to);
    }
    // What is not kept is composed: the rows above the held ones and those
    // below (all of them when none are kept).
    ComposeRows(image, static_cast<uint32_t>(newFirst), newFirst, std::min(newLast, heldFirst));
    ComposeRows(image, static_cast<uint32_t>(newFirst),
                keepLast > keepFirst ? std::max(newFirst, heldLast) : newFirst, newLast);
    delete textImage;
    textImage = image;
    textFirstRow = static_cast<uint32_t>(newFirst);
}

// Composes text rows from..to into image, whose row 0 holds text row
// imageFirst. Each row depends only on the glyphs over it, taken in list
// order, so rows composed on different frames match one composition.
void CBlurInAnimator::ComposeRows(CImage* image, uint32_t imageFirst, int64_t from,
                                  int64_t to) const {
    if (from >= to) {
        return;
    }
    const int32_t rowLo = static_cast<int32_t>(from - imageFirst);
    const int32_t rowHi = static_cast<int32_t>(to - imageFirst);
    const int32_t left = textTarget != nullptr ? textTarget->rect.left : 0;
    // Never past the engine's count: it may have shortened its list since.
    for (uint32_t i = 0; i < GlyphCount() && i < glyphs->Count(); ++i) {
        const LayoutGlyph* g = (*glyphs)[i];
        CSpoolGrid* grid = g != nullptr ? g->glyphGrid : nullptr;
        if (grid == nullptr) {
            continue;
        }
        // The target's top is not added: row 0 of the text is drawn on the
        // target's top row.
        const int32_t x = TruncSaturate(g->x + static_cast<float>(left) + 0.5f);
        const int32_t y = TruncSaturate(g->y + 0.5f);
        CImStSaver saver(grid, grid->LogicalOrigin(), 1);
        grid->originX = ClampToInt32(static_cast<int64_t>(x) + saver.savedOriginX);
        grid->originY =
            ClampToInt32(static_cast<int64_t>(y) + saver.savedOriginY - int64_t{imageFirst});
        CiRect textArea;
        CiRect glyphArea;
        if (!CSpoolGrid::SetupAreas(image, grid, &textArea, &glyphArea)) {
            continue;
        }
        // Only the rows asked for; the glyph's rectangle follows row for row.
        if (textArea.top < rowLo) {
            glyphArea.top += rowLo - textArea.top;
            textArea.top = rowLo;
        }
        if (textArea.bottom > rowHi) {
            glyphArea.bottom -= textArea.bottom - rowHi;
            textArea.bottom = rowHi;
        }
        if (textArea.bottom <= textArea.top) {
            continue;
        }
        CImNavigator glyphNav(grid, &glyphArea, 0, 0, nullptr);
        CImNavigator textNav(image, &textArea, 1, 0, nullptr);
        if (!glyphNav.IsValid() || !textNav.IsValid()) {
            continue;
        }
        const uint32_t rows = glyphNav.height < textNav.height ? glyphNav.height : textNav.height;
        const uint32_t columns = glyphNav.width < textNav.width ? glyphNav.width : textNav.width;
        for (uint32_t r = 0; r < rows; ++r) {
            const auto* src =
                reinterpret_cast<const CImVector*>(glyphNav.Row(static_cast<int32_t>(r)));
            auto* dst = reinterpret_cast<CImVector*>(textNav.Row(static_cast<int32_t>(r)));
            for (uint32_t k = 0; k < columns; ++k) {
                Accumulate(dst[k], src[k]);
            }
        }
    }
}
