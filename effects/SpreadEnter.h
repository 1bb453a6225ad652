// "Core": the text block spreads from and gathers to its own centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CSpreadEnter plays "Core".
class CSpreadEnter : public CTxAnimator {
public:
    explicit CSpreadEnter(const EffectArgs& args);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;
};
