/*
 * Runs a wave through the text by letting every glyph read the same curve at its own sweep
 * progress while it stays at its rest position. CWaveAnimator applies the value as scale,
 * CFadeWaveAnimator as opacity. Both take the sweep's extent once per frame and hand it to each
 * SweepProgress call, so all glyphs are timed against the same span.
 */
#include "effects/WaveAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "motion/Interpolator.h"

CWaveAnimator::CWaveAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CWaveAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpWave wave;
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    const float extent = SweepExtent();
    CEvaluationMemo swing(wave);
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const float g = SweepProgress(i, tp, extent);
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetScale(static_cast<float>(swing.Evaluate(g)), false);
        // Opacity is left alone here, and the fade flag is not consulted.
        image->SetPosition(origin + restPositions[i], 0);
    });
    return TakeDrawStatus();
}

CFadeWaveAnimator::CFadeWaveAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CFadeWaveAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpWave wave;
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    const float extent = SweepExtent();
    CEvaluationMemo swing(wave);
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const float g = SweepProgress(i, tp, extent);
        // No scale is set in this class: the glyph keeps the one its image already has.
        image->SetPosition(origin + restPositions[i], 0);
        // The wobble drives the opacity whatever the fade flag holds.
        image->SetOpacity(static_cast<float>(swing.Evaluate(g)), 0);
    });
    return TakeDrawStatus();
}
