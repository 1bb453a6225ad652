// Pop-up: one scale curve and one displacement per frame, shared by every glyph.
#include "effects/PopAnimator.h"

#include "glyph/DImage.h"
#include "host/CMath.h"

CPopAnimator::CPopAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                           uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                           const char* sampleText)
    : CTxAnimator(target, layout, directionFlag, fadeFlag, dirX, dirY) {
    SetSample(sampleSize, sampleText);
}

int32_t CPopAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    // 7t - 11t^2 + 5t^3: reaches 1 at 0.2, overshoots to about 1.379, settles
    // at 1 with zero slope.
    const float s = ((5.0f * tp - 11.0f) * tp + 7.0f) * tp;

    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const float hw = w / 2.0f;
    const float hh = h / 2.0f;
    const float reach = CMath::sqrt_(hw * hw + hh * hh);
    const float pull = (1.0f - s) * reach;
    const C2Vector shift(pull * direction.x, pull * direction.y);

    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        CDImage* image = images[i];
        const C2Vector& rest = restPositions[i];
        image->SetPosition(C2Vector((origin.x + rest.x) + shift.x, (origin.y + rest.y) + shift.y),
                           0);
        image->SetScale(s, true);
        if (fadeFlag == 1) {
            image->SetOpacity(tp, 0);
        }
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return 0;
}
