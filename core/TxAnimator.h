// The text animator: per-glyph state built once from the engine's layout, the
// common per-glyph draw step, and the plain "No Animation" frame.
#pragma once

#include <cstdint>

#include "core/Animator.h"
#include "core/DrawMargin.h"
#include "glyph/PlaneStore.h"
#include "host/C2Vector.h"
#include "host/DynTable.h"

class CDImage;

// What the factory hands every effect: the engine's target and layout, the
// caller's two flags, the row's direction and its sample text (null for an
// entry without one).
struct EffectArgs {
    AnimTarget* target;
    TextLayout* layout;
    uint32_t directionFlag;
    uint32_t fadeFlag;
    float dirX;
    float dirY;
    float sampleSize;
    const char* sampleText;
};

class CTxAnimator : public CAnimator {
public:
    // Only the low bytes of the two flags are kept. A non-null layout needs a
    // non-null target (its rectangle is read).
    CTxAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                float dirX, float dirY);
    // The same, then the sample text and preview values of an effect.
    explicit CTxAnimator(const EffectArgs& args);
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
    // appends its damage rectangle. kStatusImageFailure when the damage list
    // could not grow: the rectangle is lost, and the glyph's previous damage
    // keeps it so that the next frame reports that area again. The failure
    // is also kept for TakeDrawStatus.
    int32_t DrawGlyph(uint32_t index, CSpoolGrid* destGrid, DirtyRectList* dirtyRects);
    // Sets up glyphs 0 .. n-1 with place(i), which calls glyph i's setters,
    // and draws each with DrawGlyph. A run of glyphs is set up before any of
    // it is drawn: a glyph's setters end in a long dependent chain (its new
    // bounds, through a cosine and sine where it turned) that the processor
    // overlaps with the next glyph's only when no draw stands between them.
    // place must read nothing a draw changes; each glyph is still set up
    // before it is drawn.
    template <typename Place>
    void PlaceAndDraw(uint32_t n, CSpoolGrid* destGrid, DirtyRectList* dirtyRects, Place place) {
        constexpr uint32_t kRun = 16;
        for (uint32_t first = 0; first < n; first += kRun) {
            const uint32_t end = n - first < kRun ? n : first + kRun;
            for (uint32_t i = first; i < end; ++i) {
                place(i);
            }
            for (uint32_t i = first; i < end; ++i) {
                DrawGlyph(i, destGrid, dirtyRects);
            }
        }
    }
    // What a Render returns: status when it is not 0, else the failure of any
    // DrawGlyph since the last call, so that a host whose damage list could
    // not take a rectangle learns that it must repaint more. Clears that
    // failure.
    int32_t TakeDrawStatus(int32_t status = 0);

    // The line count effects stagger their lines by: the layout's, raised to
    // the lines the glyphs show when it is lower. A count below them would
    // leave the later lines short of their rest at the end of an entrance.
    // Needs a glyph (GlyphCount() > 0); in double, any count fits.
    double LinesShown() const;

    // t for an entrance (directionFlag non-zero), 1 - t for an exit.
    float DirectedProgress(float t) const { return directionFlag != 0 ? t : 1.0f - t; }
    // "Blur" and "Core" count only the value 1 as their entrance (their
    // progress runs backwards for it); every other family takes any non-zero
    // directionFlag, through DirectedProgress.
    bool EntranceIsOne() const { return directionFlag == 1; }
    // Fading only for the value 1, as the factory's fade rule writes it: the
    // marching, pop-up, twirl, scatter, line, sphere, perspective and blur
    // families. A host's other non-zero values leave their opacity alone.
    bool FadesOnOne() const { return fadeFlag == 1; }
    // Fading for any non-zero value: the flip and spring families test it
    // this way, so a host's 2 fades them too.
    bool FadesOnNonZero() const { return fadeFlag != 0; }

    // Calls Prepare on the first frame only (or again after `prepared` is
    // cleared) and writes its status to the engine's error word: the families
    // that build paths or tables from the first destination (marching,
    // scatter, sphere). A preparation that fails is not repeated. The spring
    // family tests `prepared` itself, as it leaves the error word alone.
    int32_t PrepareOnce(CSpoolGrid* destGrid, float t);
    // Half the destination's diagonal, the distance the moving families
    // reach from its centre; 0 without a destination.
    static float HalfDiagonal(const CSpoolGrid* destGrid);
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
    int32_t prepared = 0;

private:
    // Asks for the memory of the glyphs that follow index, staged by
    // distance, while index is drawn: glyphs are drawn in order, and each
    // one's objects would otherwise be waited for one after another.
    void PrefetchAfter(uint32_t index) const;

    int32_t drawStatus = 0;
    // Where DrawGlyph keeps the margin pixels of the glyph it draws; last, so
    // that the fields read for every glyph stay together ahead of it.
    DrawMargin::Store marginPixels;
    // Where this text's glyph images find one another's equal planes; it
    // outlives them (the destructor deletes them first).
    PlaneStore planes;
    // The storage of every glyph image, images[i] at imageBlock + i; the
    // images are made and ended in place, and the block is given back once
    // they are all gone. Null without glyphs.
    CDImage* imageBlock = nullptr;
};
