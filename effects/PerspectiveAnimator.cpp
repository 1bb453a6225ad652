#include "effects/PerspectiveAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "motion/Interpolator.h"

namespace {

// Lines start 0.1 apart. Stretched progress and line offsets are formed in
// double: in float the last line of 4, 9, 12, ... lines ends one unit in the
// last place short of 1, and the faded text would never become opaque.
constexpr float kLineDelay = 0.1f;

} // namespace

CPerspectiveAnimator::CPerspectiveAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CPerspectiveAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpHermiteSpline ease(2.0, 0.0);
    if (destGrid == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const float halfW = static_cast<float>(destGrid->width) / 2.0f;
    const float halfH = static_cast<float>(destGrid->height) / 2.0f;
    const double lines = LinesShown();
    const float tp = DirectedProgress(t);
    const double stretched = tp * (1.0 + kLineDelay * (lines - 1.0));
    const float reach = HalfDiagonal(destGrid);
    const C2Vector focus = C2Vector(halfW, halfH) + reach * direction;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const double line = static_cast<double>(lineIndices[i]);
        const float g = ClampProgress(static_cast<float>(stretched - kLineDelay * line));
        const float e = static_cast<float>(ease.Evaluate(g));
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetRotation(0.0f, false);
        image->SetScale(e, false);
        image->SetPosition(focus + e * ((origin + restPositions[i]) - focus), 0);
        if (FadesOnOne()) {
            image->SetOpacity(g, 0);
        }
    });
    return TakeDrawStatus();
}
