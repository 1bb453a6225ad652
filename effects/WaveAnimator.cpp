#include "effects/WaveAnimator.h"

#include "glyph/DImage.h"
#include "motion/Interpolator.h"

namespace {

float ClampUnit(float v) {
    if (!(v >= 0.0f)) {
        return 0.0f;
    }
    return v > 1.0f ? 1.0f : v;
}

// The wave reaches a glyph by its share of the last glyph's layout x and
// takes two thirds of the animation to pass it. A last glyph at x 0 makes the
// share infinite or not a number, which the clamp turns into 0.
float WaveProgress(const CTxAnimator& anim, uint32_t i, float tp) {
    if (anim.GlyphCount() == 1) {
        return ClampUnit(tp);
    }
    const float share = (*anim.glyphs)[i]->x / anim.LastGlyphPosition().x;
    return ClampUnit(static_cast<float>(1.5 * tp - 0.5f * share));
}

} // namespace

CWaveAnimator::CWaveAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                             uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                             const char* sampleText)
    : CTxAnimator(target, layout, directionFlag, fadeFlag, dirX, dirY) {
    SetSample(sampleSize, sampleText);
}

int32_t CWaveAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpWave wave;
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = directionFlag != 0 ? t : 1.0f - t;
    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        CDImage* image = images[i];
        const float g = WaveProgress(*this, i, tp);
        image->SetPosition(origin + restPositions[i], 0);
        image->SetScale(static_cast<float>(wave.Evaluate(g)), true);
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return 0;
}

CFadeWaveAnimator::CFadeWaveAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                                     uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                                     const char* sampleText)
    : CTxAnimator(target, layout, directionFlag, fadeFlag, dirX, dirY) {
    SetSample(sampleSize, sampleText);
}

int32_t CFadeWaveAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpWave wave;
    if (GlyphCount() == 0) {
        return 0;
    }
    const float tp = directionFlag != 0 ? t : 1.0f - t;
    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        CDImage* image = images[i];
        const float g = WaveProgress(*this, i, tp);
        image->SetPosition(origin + restPositions[i], 0);
        // The wobble drives the opacity whatever the fade flag holds.
        image->SetOpacity(static_cast<float>(wave.Evaluate(g)), 0);
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return 0;
}
