// Line transforms: every glyph's distance from the centre along one axis is
// scaled by its line's eased progress; lines start one after another.
#include "effects/LineAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "motion/Interpolator.h"

namespace {

// Delay between the starts of consecutive lines, in units of progress.
constexpr float kLineDelay = 0.1f;

} // namespace

CLineAnimator::CLineAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CLineAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpHermiteSpline ease(2.0, 0.0);
    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const C2Vector centre(w / 2.0f, h / 2.0f);
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const double lines = LinesShown();

    const float squared = direction.x * direction.x + direction.y * direction.y;
    if (squared == 0.0f) {
        direction = C2Vector(0.0f, 1.0f);
    } else {
        const float len = CMath::sqrt_(squared);
        direction = C2Vector(direction.x / len, direction.y / len);
    }
    const C2Vector u = direction;
    const C2Vector across(-u.y, u.x);

    const float tp = DirectedProgress(t);
    // In double, so that the last line reaches exactly 1 at the end whatever
    // the number of lines.
    const double stretched =
        static_cast<double>(tp) * (1.0 + static_cast<double>(kLineDelay) * (lines - 1.0));

    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const double line = static_cast<double>(lineIndices[i]);
        const float g = ClampProgress(stretched - static_cast<double>(kLineDelay) * line);
        const float e = static_cast<float>(ease.Evaluate(static_cast<double>(g)));

        const C2Vector& rest = restPositions[i];
        const float dx = (origin.x + rest.x) - centre.x;
        const float dy = (origin.y + rest.y) - centre.y;
        const float along = u.x * dx + u.y * dy;
        const float off = across.x * dx + across.y * dy;
        const float ae = along * e;
        const C2Vector q((centre.x + ae * u.x) + off * across.x,
                         (centre.y + ae * u.y) + off * across.y);

        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetRotation(0.0f, false);
        image->SetScale(e, false);
        image->SetPosition(q, 0);
        if (FadesOnOne()) {
            image->SetOpacity(g, 0);
        }
    });
    return TakeDrawStatus();
}
