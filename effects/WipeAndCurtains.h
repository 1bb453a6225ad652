// "Wipe" (a soft spring front sweeping left to right) and "Curtains" (line by
// line linear fade): opacity-only effects.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/Interpolator.h"

// CFadeUpAnimator plays "Wipe".
class CFadeUpAnimator : public CTxAnimator {
public:
    explicit CFadeUpAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CInterpHookeSpring spring;
};

// CFadeInAnimator plays "Curtains".
class CFadeInAnimator : public CTxAnimator {
public:
    explicit CFadeInAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
