// Pop-up: one scale curve and one displacement per frame, shared by every glyph.
#include "effects/PopAnimator.h"

#include "glyph/DImage.h"
#include "host/CMath.h"

CPopAnimator::CPopAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CPopAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    // 7t - 11t^2 + 5t^3: reaches 1 at 0.2, overshoots to about 1.379, settles
    // at 1 with zero slope.
    const float s = ((5.0f * tp - 11.0f) * tp + 7.0f) * tp;

    const float reach = HalfDiagonal(destGrid);
    const float pull = (1.0f - s) * reach;
    const C2Vector shift(pull * direction.x, pull * direction.y);

    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const C2Vector& rest = restPositions[i];
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetScale(s, false);
        image->SetPosition(C2Vector((origin.x + rest.x) + shift.x, (origin.y + rest.y) + shift.y),
                           0);
        if (FadesOnOne()) {
            image->SetOpacity(tp, 0);
        }
    });
    return TakeDrawStatus();
}
