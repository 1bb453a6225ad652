// "Wipe" (a soft spring front sweeping left to right) and "Curtains" (line by
// line linear fade): opacity-only effects.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/Interpolator.h"

class CFadeUpAnimator : public CTxAnimator {
public:
    CFadeUpAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                    uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                    const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CInterpHookeSpring spring;
};

class CFadeInAnimator : public CTxAnimator {
public:
    CFadeInAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                    uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                    const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
