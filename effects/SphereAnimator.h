// "Sphere" (glyphs burst out of the centre) and "Sphere Wave" (a size wobble
// running outwards), both timed by distance from the centre.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CSphereAnimator : public CTxAnimator {
public:
    CSphereAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                    uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                    const char* sampleText);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    int32_t prepared = 0;
    float maxDistance = 0.0f;
};

class CSphere3Animator : public CTxAnimator {
public:
    CSphere3Animator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                     uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                     const char* sampleText);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    int32_t prepared = 0;
    float maxDistance = 0.0f;
};
