/*
 * Turns and grows each glyph in place: one spring value, read at the glyph's own sweep progress,
 * sets both its angle and its scale.
 */
#include "effects/PopupAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "host/CMath.h"

CPopupAnimator::CPopupAnimator(const EffectArgs& args)
    : CTxAnimator(args) {
    spring = CInterpHookeSpring(0.25, 0.4, 1.0, 0.01);
}

int32_t CPopupAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    const float extent = SweepExtent();
    CEvaluationMemo swing(spring);
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const float g = SweepProgress(i, tp, extent);
        // v counts turns as well as size: 0.5 is half a turn at half size, 1 a full turn at full
        // size.
        const float v = static_cast<float>(swing.Evaluate(g));
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetRotation(static_cast<float>(2.0 * CMath::pi_ * v), false);
        image->SetScale(v, false);
        image->SetPosition(origin + restPositions[i], 0);
        if (FadesOnOne()) {
            // Opacity follows tp, not g, so the glyphs share one fade while their sweeps differ.
            image->SetOpacity(tp, 0);
        }
    });
    return TakeDrawStatus();
}
