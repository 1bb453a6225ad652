// "Wave" (a size wobble) and "Wave Fade" (an opacity wobble) sweeping left to right.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CWaveAnimator plays "Wave".
class CWaveAnimator : public CTxAnimator {
public:
    explicit CWaveAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};

// CFadeWaveAnimator plays "Wave Fade".
class CFadeWaveAnimator : public CTxAnimator {
public:
    explicit CFadeWaveAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
