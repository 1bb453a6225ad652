// "Scatter": glyphs fly apart with random constant accelerations while they shrink.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CRunAnimator plays "Scatter Fade", "Scatter".
class CRunAnimator : public CTxAnimator {
public:
    explicit CRunAnimator(const EffectArgs& args);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
    int32_t Invalidate() override;

    // Semi-implicit Euler step of the motion kept in the glyph record.
    static void StepMotion(LayoutGlyph* g, float dt);

    float lastProgress = 0.0f;

private:
    // Glyph record i, or null when the engine's list no longer reaches it.
    LayoutGlyph* Record(uint32_t i) const;
};
