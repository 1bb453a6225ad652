// The text animator: per-glyph state built once from the engine's layout, the
// common per-glyph draw step, and the plain "No Animation" frame.
#pragma once

#include <cstdint>

#include "core/Animator.h"
#include "core/DynTable.h"
#include "host/C2Vector.h"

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
    // Glyph i's progress in a sweep across the layout from left to right that
    // takes two thirds of the animation per glyph: t' for a single glyph,
    // otherwise 1.5 t' - 0.5 x(i) / x(last) (1.5 t' in double), clamped.
    float SweepProgress(uint32_t i, float tp) const;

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
