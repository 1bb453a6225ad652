// "Perspective": the text comes out of the vanishing point, line after line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CPerspectiveAnimator : public CTxAnimator {
public:
    CPerspectiveAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                         uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                         const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
