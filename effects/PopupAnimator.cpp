#include "effects/PopupAnimator.h"

#include "glyph/DImage.h"
#include "host/CMath.h"

namespace {

float ClampUnit(float v) {
    if (!(v >= 0.0f)) {
        return 0.0f;
    }
    return v > 1.0f ? 1.0f : v;
}

} // namespace

CPopupAnimator::CPopupAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                               uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                               const char* sampleText)
    : CTxAnimator(target, layout, directionFlag, fadeFlag, dirX, dirY) {
    spring = CInterpHookeSpring(0.25, 0.4, 1.0, 0.01);
    SetSample(sampleSize, sampleText);
}

int32_t CPopupAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = directionFlag != 0 ? t : 1.0f - t;
    const bool single = GlyphCount() == 1;
    const float lastX = LastGlyphPosition().x;
    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        CDImage* image = images[i];
        // Left to right by layout x; a last glyph at x 0 gives an infinite or
        // undefined share, which the clamp turns into 0.
        float g = tp;
        if (!single) {
            g = static_cast<float>(1.5 * tp - 0.5f * ((*glyphs)[i]->x / lastX));
        }
        g = ClampUnit(g);
        const float v = static_cast<float>(spring.Evaluate(g));
        image->SetRotation(static_cast<float>(2.0 * CMath::pi_ * v), true);
        image->SetPosition(origin + restPositions[i], 0);
        image->SetScale(v, true);
        if (fadeFlag == 1) {
            image->SetOpacity(tp, 0);
        }
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return 0;
}
