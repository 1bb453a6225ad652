// "Blossom", "Flower", "Grow", "Spread": glyphs fly in through the point-reflected
// text near the centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/SplinePath.h"

// CFlipAnimator plays "Blossom Fade", "Flower Fade", "Grow Fade", "Spread Fade", "Blossom",
// "Flower", "Grow", "Spread".
class CFlipAnimator : public CTxAnimator {
public:
    explicit CFlipAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    // Each glyph's path of the frame being drawn, emptied before the next
    // glyph: its tables keep their storage from frame to frame.
    CSplinePath path;
};
