#include "core/TxAnimator.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/SafeConvert.h"
#include "base/Status.h"
#include "core/ClampProgress.h"
#include "core/DrawMargin.h"
#include "glyph/DImage.h"
#include "glyph/Prefetch.h"
#include "host/CMath.h"
#include "host/CStateSaver.h"
#include "host/ErrorWord.h"

namespace {

// Centre of the glyph's layout cell, relative to the glyph image's top-left:
// the cell's total area moved by its logical origin. Summed in 64 bits so that
// an origin near the end of the integer range cannot overflow.
C2Vector CellCentre(const CSpoolGrid& cell) {
    CiRect area = cell.TotalArea();
    CiRect shift(cell.LogicalOrigin());
    int64_t top = static_cast<int64_t>(area.top) + shift.top;
    int64_t left = static_cast<int64_t>(area.left) + shift.left;
    int64_t bottom = static_cast<int64_t>(area.bottom) + shift.bottom;
    int64_t right = static_cast<int64_t>(area.right) + shift.right;
    double width = static_cast<double>(right - left);
    double height = static_cast<double>(bottom - top);
    return C2Vector(static_cast<float>(static_cast<double>(left) + 0.5 * width),
                    static_cast<float>(static_cast<double>(top) + 0.5 * height));
}

// The glyph's rectangle at rest relative to the text origin, from its grid
// origin members and its truncated layout position.
CiRect RestRect(const LayoutGlyph& g) {
    const CSpoolGrid& grid = *g.glyphGrid;
    int64_t x = static_cast<int64_t>(grid.originX) + TruncSaturate(g.x);
    int64_t y = static_cast<int64_t>(grid.originY) + TruncSaturate(g.y);
    return CiRect(ClampToInt32(y), ClampToInt32(x), ClampToInt32(y + grid.height),
                  ClampToInt32(x + grid.width));
}

// The damage rectangle of a glyph's bounds: truncated toward zero, the far
// sides raised by 0.99 first.
CiRect ReportedRect(const CfRect& b) {
    if (WithinPlainConversion(b)) {
        return CiRect(static_cast<int32_t>(b.top), static_cast<int32_t>(b.left),
                      static_cast<int32_t>(static_cast<double>(b.bottom) + 0.99),
                      static_cast<int32_t>(static_cast<double>(b.right) + 0.99));
    }
    return CiRect(TruncSaturate(b.top), TruncSaturate(b.left),
                  TruncSaturate(static_cast<double>(b.bottom) + 0.99),
                  TruncSaturate(static_cast<double>(b.right) + 0.99));
}

} // namespace

CTxAnimator::CTxAnimator(AnimTarget* target, TextLayout* layoutIn, uint32_t directionFlagIn,
                         uint32_t fadeFlagIn, float dirX, float dirY)
    : CAnimator(target), textTarget(target), layout(layoutIn), images(CDynParms{0, 32, 1.0f}),
      restPositions(CDynParms{0, 32, 1.0f}), lineIndices(CDynParms{0, 32, 1.0f}),
      directionFlag(static_cast<uint8_t>(directionFlagIn & 0xFF)),
      fadeFlag(static_cast<uint8_t>(fadeFlagIn & 0xFF)), direction(dirX, dirY) {
    if (layoutIn == nullptr) {
        constructed = 1;
        return;
    }
    glyphs = layoutIn->glyphList;
    if (target != nullptr) {
        C2iVector topLeft = target->rect.TopLeft();
        origin = C2Vector(static_cast<float>(topLeft.x), static_cast<float>(topLeft.y));
    }
    uint32_t count = 0;
    LayoutGlyph* const* list = nullptr;
    if (glyphs != nullptr && glyphs->Data() != nullptr) {
        count = glyphs->Count();
        list = glyphs->Data();
    }

    // The tables are sized for the whole list at once: grown 32 elements at
    // a time, each growth copying them, building them was quadratic in the
    // glyph count. Should that storage not be had, they grow as they fill.
    if (images.Reserve(count) && restPositions.Reserve(count)) {
        lineIndices.Reserve(count);
    }

    // Every glyph image lives in one block, in glyph order: the frames walk
    // the images in that order, and one block holds them as one run where
    // objects taken one by one carry the heap's bookkeeping between them;
    // construction takes one allocation instead of one per glyph. A block
    // that cannot be had leaves the text without glyphs, as a first image
    // that could not be had did.
    // Widened first: on a 64-bit build the size cannot overflow, and a
    // 32-bit count compared with the limit would be a test always true.
    const size_t blockImages = count;
    if (blockImages > 0 && blockImages <= SIZE_MAX / sizeof(CDImage)) {
        imageBlock =
            static_cast<CDImage*>(CBaseObject::operator new(blockImages * sizeof(CDImage)));
    }
    if (imageBlock == nullptr) {
        count = 0;
    }

    // The three tables stay exactly as long as each other: a glyph whose
    // table element cannot be had, or whose record is missing, ends the
    // walk, and whatever was set up for it is undone.
    uint32_t line = 0;
    float referenceY = count > 0 && list[0] != nullptr ? list[0]->y : 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        LayoutGlyph* g = list[i];
        if (g == nullptr || g->glyphGrid == nullptr || g->cellGrid == nullptr) {
            break;
        }
        CDImage* image = ::new (static_cast<void*>(imageBlock + i)) CDImage();
        C2Vector k = CellCentre(*g->cellGrid);
        if (g->y != referenceY) {
            ++line;
            referenceY = g->y;
        }
        C2Vector rest(g->x + 0.5f + k.x + static_cast<float>(g->glyphGrid->originX),
                      g->y + 0.5f + k.y + static_cast<float>(g->glyphGrid->originY));
        image->SetImage(g->glyphGrid, 0, false, 1);
        image->SetAnchor(C2Vector(0.0f, 0.0f), k, false, 0);
        image->SharePlanesIn(&planes);

        if (!images.Append(&image, 1)) {
            image->~CDImage();
            break;
        }
        if (!restPositions.Append(&rest, 1)) {
            images.Remove(images.Count() - 1, 1);
            image->~CDImage();
            break;
        }
        if (!lineIndices.Append(&line, 1)) {
            restPositions.Remove(restPositions.Count() - 1, 1);
            images.Remove(images.Count() - 1, 1);
            image->~CDImage();
            break;
        }
        meanRest += rest;
        g->prevDamage.bottom = g->prevDamage.top;
        g->prevDamage.right = g->prevDamage.left;
        glyphBounds = Union(glyphBounds, RestRect(*g));
    }
    uint32_t built = images.Count();
    if (built > 0) {
        meanRest.x = meanRest.x / static_cast<float>(built);
        meanRest.y = meanRest.y / static_cast<float>(built);
    }
    constructed = 1;
}

CTxAnimator::~CTxAnimator() {
    // In glyph order, all within the block, which goes last: an image that
    // leaves hands its plane on to another one still in it.
    for (uint32_t i = 0; i < images.Count(); ++i) {
        if (images[i] != nullptr) {
            images[i]->~CDImage();
        }
    }
    if (images.Count() != 0) {
        images.Remove(0, images.Count());
    }
    CBaseObject::operator delete(imageBlock);
    imageBlock = nullptr;
    if (restPositions.Count() != 0) {
        restPositions.Remove(0, restPositions.Count());
    }
    if (lineIndices.Count() != 0) {
        lineIndices.Remove(0, lineIndices.Count());
    }
    constructed = 0;
}

CTxAnimator::CTxAnimator(const EffectArgs& args)
    : CTxAnimator(args.target, args.layout, args.directionFlag, args.fadeFlag, args.dirX,
                  args.dirY) {
    if (args.sampleText != nullptr) {
        SetSample(args.sampleSize, args.sampleText);
    }
}

int32_t CTxAnimator::Prepare(CSpoolGrid*, float) { return 0; }

int32_t CTxAnimator::PrepareOnce(CSpoolGrid* destGrid, float t) {
    if (prepared != 0) {
        return 0;
    }
    prepared = 1;
    const int32_t status = Prepare(destGrid, t);
    err_ = status;
    return status;
}

float CTxAnimator::HalfDiagonal(const CSpoolGrid* destGrid) {
    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const float hw = w / 2.0f;
    const float hh = h / 2.0f;
    return CMath::sqrt_(hw * hw + hh * hh);
}

int32_t CTxAnimator::Invalidate() { return 0; }

int32_t CTxAnimator::Spare() { return 0; }

uint32_t CTxAnimator::GlyphCount() const { return images.Count(); }

double CTxAnimator::LinesShown() const {
    // Line indices never decrease along the list: the last one is the highest.
    const double found = static_cast<double>(lineIndices[GlyphCount() - 1]) + 1.0;
    const double given = layout != nullptr ? static_cast<double>(layout->lineCount) : 0.0;
    return given > found ? given : found;
}

float CTxAnimator::SweepExtent() const {
    float extent = 0.0f;
    if (glyphs == nullptr) {
        return extent;
    }
    // A glyph the engine has since dropped from its list is not read.
    for (uint32_t i = 0; i < GlyphCount() && i < glyphs->Count(); ++i) {
        const LayoutGlyph* g = (*glyphs)[i];
        if (g != nullptr && g->x > extent) {
            extent = g->x;
        }
    }
    return extent;
}

float CTxAnimator::SweepProgress(uint32_t i, float tp, float extent) const {
    if (GlyphCount() == 1 || !(extent > 0.0f)) {
        return ClampProgress(tp);
    }
    // A glyph the engine has since dropped from its list is not drawn; its
    // record may be gone, so it is not read.
    if (glyphs == nullptr || i >= glyphs->Count() || (*glyphs)[i] == nullptr) {
        return ClampProgress(tp);
    }
    const float share = (*glyphs)[i]->x / extent;
    return ClampProgress(static_cast<float>(1.5 * tp - 0.5f * share));
}

C2Vector CTxAnimator::LastGlyphPosition() const {
    uint32_t n = GlyphCount();
    if (glyphs == nullptr || n == 0 || glyphs->Count() < n) {
        return C2Vector(0.0f, 0.0f);
    }
    // The last glyph the tables hold: the whole list unless construction
    // stopped early.
    const LayoutGlyph* g = (*glyphs)[n - 1];
    if (g == nullptr) {
        return C2Vector(0.0f, 0.0f);
    }
    return C2Vector(g->x, g->y);
}

void CTxAnimator::PrefetchAfter(uint32_t index) const {
    // Far enough ahead that a glyph's objects have arrived when the hints
    // for what they point to read them.
    constexpr uint32_t kObjects = 3;
    constexpr uint32_t kImages = 2;
    // Below this many glyphs their memory (some 7 KB each) stays within
    // what the caches and the address translation of a core keep from
    // frame to frame, and the hints would only cost their own issue.
    constexpr uint32_t kHintsFrom = 1024;
    const uint32_t n = std::min(GlyphCount(), glyphs->Count());
    if (n < kHintsFrom) {
        return;
    }
    if (n - index > kObjects) {
        prefetch::Object(images[index + kObjects], true);
        prefetch::Object((*glyphs)[index + kObjects], true);
    }
    if (n - index > kImages && images[index + kImages] != nullptr) {
        images[index + kImages]->PrefetchForDraw();
    }
}

int32_t CTxAnimator::DrawGlyph(uint32_t index, CSpoolGrid* destGrid, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || index >= GlyphCount() || index >= glyphs->Count()) {
        return 0;
    }
    PrefetchAfter(index);
    LayoutGlyph* g = (*glyphs)[index];
    if (g == nullptr) {
        return 0;
    }
    CSpoolGrid* grid = g->glyphGrid;
    CDImage* image = images[index];
    int32_t status = kStatusOk;
    C2iVector gridOrigin;
    if (grid != nullptr) {
        gridOrigin = C2iVector(grid->originX, grid->originY);
    }
    {
        // The rasteriser places the glyph by its image position alone, so the
        // engine's own offset of the grid is taken away while it draws.
        CImStSaver saver(grid, gridOrigin, 1);
        if (grid != nullptr) {
            grid->originX = 0;
            grid->originY = 0;
        }
        // Drawing does not move the glyph, so its bounds can be had first.
        const CfRect b = image->TransformedBounds();
        CiRect now = ReportedRect(b);
        if (destGrid != nullptr) {
            // The area is found once, from the bounds already at hand, and
            // handed to the draw. Where it is empty the draw writes no pixel,
            // so there is no margin to watch, but it still runs for the
            // state it keeps (scratch image, savers, status).
            const CiRect area = CDImage::DrawAreaOf(b, *destGrid);
            if (area.IsEmpty()) {
                image->Draw(1, destGrid, nullptr, &area);
            } else {
                DrawMargin margin(destGrid, area, now, marginPixels);
                image->Draw(1, destGrid, &margin, &area);
                now = margin.Cover(now);
            }
        }
        CiRect before = g->prevDamage;
        // Only a rectangle of neither height nor width means "never drawn"; a
        // line of width still counts as covered area.
        if (before.bottom == before.top && before.right == before.left) {
            before = now;
        }
        const CiRect damage = Union(before, now);
        g->prevDamage = now;
        if (dirtyRects != nullptr && !dirtyRects->Append(&damage, 1)) {
            // The host never learns of this rectangle: the next one the glyph
            // reports covers it as well.
            g->prevDamage = damage;
            status = kStatusImageFailure;
            drawStatus = status;
        }
    }
    return status;
}

int32_t CTxAnimator::TakeDrawStatus(int32_t status) {
    const int32_t drawn = drawStatus;
    drawStatus = kStatusOk;
    return status != kStatusOk ? status : drawn;
}

int32_t CTxAnimator::Render(CSpoolGrid* destGrid, float, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    // The engine's count is read again after every glyph, but never beyond the
    // glyphs the tables hold.
    for (uint32_t i = 0; i < glyphs->Count() && i < GlyphCount(); ++i) {
        const C2Vector& rest = restPositions[i];
        images[i]->SetPosition(C2Vector(origin.x + rest.x, origin.y + rest.y), 1);
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return TakeDrawStatus();
}
