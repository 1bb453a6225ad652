// "Spring": glyphs shoot in from random far points on a damped spring.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CSpringAnimator plays "Spring Fade", "Spring".
class CSpringAnimator : public CTxAnimator {
public:
    explicit CSpringAnimator(const EffectArgs& args);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
    int32_t Invalidate() override;


private:
    // Start offset (relative to the text origin) for two unit draws on a w by h
    // destination of the given diagonal: on the ray from the centre through
    // the drawn point, the diagonal beyond it.
    static C2Vector StartOffset(float w, float h, float diagonal, float u1, float u2);
    // Glyph record i, or null when the engine's list no longer reaches it.
    LayoutGlyph* Record(uint32_t i) const;
};
