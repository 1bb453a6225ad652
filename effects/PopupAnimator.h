// "Twirl": each glyph spins a full turn and grows on a damped spring, left to right.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/Interpolator.h"

class CPopupAnimator : public CTxAnimator {
public:
    CPopupAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                   uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                   const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CInterpHookeSpring spring;
};
