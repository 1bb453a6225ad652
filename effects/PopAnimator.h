// "Pop-Up" entries: the text pops to full size with an overshoot while the
// block slides in from the row's direction.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CPopAnimator plays the ten "Pop-Up" entries ("Pop-Up Center", "Pop-Up Right 2", ...),
// not "Twirl", which CPopupAnimator plays.
class CPopAnimator : public CTxAnimator {
public:
    explicit CPopAnimator(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
