// "Blossom", "Flower", "Grow", "Spread": glyphs fly in through the point-reflected
// text near the centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CFlipAnimator : public CTxAnimator {
public:
    CFlipAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                  float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
