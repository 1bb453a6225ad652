// "Core": the text block spreads from and gathers to its own centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CSpreadEnter : public CTxAnimator {
public:
    CSpreadEnter(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                 float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
