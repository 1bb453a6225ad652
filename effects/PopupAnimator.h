// "Twirl": each glyph spins a full turn and grows on a damped spring, left to right.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/Interpolator.h"

// CPopupAnimator plays "Twirl Fade", "Twirl" (not the "Pop-Up" entries: CPopAnimator).
class CPopupAnimator : public CTxAnimator {
public:
    explicit CPopupAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CInterpHookeSpring spring;
};
