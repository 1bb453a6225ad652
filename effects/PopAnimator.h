// "Pop-Up" entries: the text pops to full size with an overshoot while the
// block slides in from the row's direction.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CPopAnimator : public CTxAnimator {
public:
    CPopAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                 float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
