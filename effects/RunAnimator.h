// "Scatter": glyphs fly apart with random constant accelerations while they shrink.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CRunAnimator : public CTxAnimator {
public:
    CRunAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                 float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
    int32_t Invalidate() override;

    // Semi-implicit Euler step of the motion kept in the glyph record.
    static void StepMotion(LayoutGlyph* g, float dt);

    int32_t prepared = 0;
    float lastProgress = 0.0f;

private:
    // Glyph record i, or null when the engine's list no longer reaches it.
    LayoutGlyph* Record(uint32_t i) const;
};
