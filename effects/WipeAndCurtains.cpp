#include "effects/WipeAndCurtains.h"

#include "base/SafeConvert.h"
#include "core/ClampProgress.h"
#include "glyph/DImage.h"

namespace {

// Consecutive curtain lines start this far apart in the stretched progress.
constexpr float kLineDelay = 0.3f;

} // namespace

CFadeUpAnimator::CFadeUpAnimator(const EffectArgs& args)
    : CTxAnimator(args) {
    spring = CInterpHookeSpring(0.25, 0.4, 1.0, 0.01);
}

int32_t CFadeUpAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    const float extent = SweepExtent();
    CEvaluationMemo swing(spring);
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const float g = SweepProgress(i, tp, extent);
        const float v = static_cast<float>(swing.Evaluate(g));
        image->SetPosition(origin + restPositions[i], 0);
        image->SetOpacity(v, 0);
    });
    return TakeDrawStatus();
}

CFadeInAnimator::CFadeInAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CFadeInAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (GlyphCount() == 0) {
        return 0;
    }
    const float lines = static_cast<float>(LinesShown());
    const bool entrance = directionFlag != 0;
    const float tp = entrance ? t : 1.0f - t;
    const double stretched = (static_cast<double>(lines) - 1.0) * tp;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const uint32_t line = lineIndices[i];
        // On exit the last line leads, so that as t' falls the first line
        // is again the first to go. The engine's line count need not match
        // the glyphs' lines, so the order is saturated, not wrapped.
        const double order = entrance ? static_cast<double>(line)
                                      : TruncSaturate(lines - 1.0f - static_cast<float>(line));
        const double o = tp + kLineDelay * (stretched - order);
        image->SetPosition(origin + restPositions[i], 0);
        image->SetOpacity(ClampProgress(o), 0);
    });
    return TakeDrawStatus();
}
