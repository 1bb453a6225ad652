// "Perspective": the text comes out of the vanishing point, line after line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CPerspectiveAnimator plays "Perspective Fade", "Perspective".
class CPerspectiveAnimator : public CTxAnimator {
public:
    explicit CPerspectiveAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
