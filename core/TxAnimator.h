// The text animator: per-glyph state built once from the engine's layout, the
// common per-glyph draw step, and the plain "No Animation" frame.
#pragma once

#include <cstdint>

#include "core/Animator.h"
#include "host/C2Vector.h"
#include "host/DynTable.h"

class CDImage;

class CTxAnimator : public CAnimator {
public:
    // Only the low bytes of the two flags are kept. A non-null layout needs a
    // non-null target (its rectangle is read).
    CTxAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                float dirX, float dirY);
    ~CTxAnimator() override;

    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    // Draws the whole text at rest, whatever t.
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
    int32_t Invalidate() override;
    int32_t Spare() override;

    // Glyphs the per-glyph tables hold: the glyph list's count, or fewer when
    // construction ran out of memory. Every per-glyph loop runs to this.
    uint32_t GlyphCount() const;
    // Layout x, y of the last glyph of the list, or (0, 0) without glyphs.
    C2Vector LastGlyphPosition() const;
    // Draws glyph index (< GlyphCount()) with its image's current transform and
    // appends its damage rectangle. Always 0.
    int32_t DrawGlyph(uint32_t index, CSpoolGrid* destGrid, DirtyRectList* dirtyRects);

    // t for an entrance (directionFlag non-zero), 1 - t for an exit.
    float DirectedProgress(float t) const { return directionFlag != 0 ? t : 1.0f - t; }
    // The layout x a left-to-right sweep is measured against: the largest x
    // among the glyphs the tables hold. The last glyph's x would leave glyphs
    // right of it (a longer line above, centred lines) unfinished at the end.
    // Taken once per frame.
    float SweepExtent() const;
    // Glyph i's progress in that sweep, taking two thirds of the animation per
    // glyph: 1.5 t' - 0.5 x(i) / extent (1.5 t' in double), clamped; t' for a
    // single glyph and for an extent not above 0, which has no sweep to share.
    float SweepProgress(uint32_t i, float tp, float extent) const;

    AnimTarget* textTarget = nullptr;
    GlyphList* glyphs = nullptr;
    TextLayout* layout = nullptr;
    CDynTable<CDImage*> images;
    CDynTable<C2Vector> restPositions;
    CDynTable<uint32_t> lineIndices;
    uint8_t directionFlag = 0;
    uint8_t fadeFlag = 0;
    C2Vector direction;
    C2Vector meanRest;
    C2Vector origin;
    CiRect glyphBounds;
};
