// "Sphere" (glyphs burst out of the centre) and "Sphere Wave" (a size wobble
// running outwards), both timed by distance from the centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

// CSphereAnimator plays "Sphere Fade", "Sphere".
class CSphereAnimator : public CTxAnimator {
public:
    explicit CSphereAnimator(const EffectArgs& args);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    float maxDistance = 0.0f;
};

// CSphere3Animator plays "Sphere Wave Fade", "Sphere Wave".
class CSphere3Animator : public CTxAnimator {
public:
    explicit CSphere3Animator(const EffectArgs& args);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    float maxDistance = 0.0f;
};
