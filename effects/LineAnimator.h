// "Sun and Moon", "Twist Left", "Twist Right", "Pinch": the text unfolds from a
// line through the centre, line after line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CLineAnimator plays "Sun and Moon Fade", "Twist Left Fade", "Pinch Fade", "Twist Right Fade",
// "Sun and Moon", "Twist Left", "Pinch", "Twist Right".
class CLineAnimator : public CTxAnimator {
public:
    explicit CLineAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
