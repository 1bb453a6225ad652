// "Wave" (a size wobble) and "Wave Fade" (an opacity wobble) sweeping left to right.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CWaveAnimator : public CTxAnimator {
public:
    CWaveAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                  float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};

class CFadeWaveAnimator : public CTxAnimator {
public:
    CFadeWaveAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                      uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                      const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
