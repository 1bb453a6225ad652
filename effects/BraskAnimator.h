// "Stream", "Strut", "Swagger", "Parade": glyphs march in single file along one
// curved path into their line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/SplinePath.h"

// CBraskAnimator plays "Stream Fade", "Strut Fade", "Swagger Fade", "Parade Fade", "Stream",
// "Strut", "Swagger", "Parade".
class CBraskAnimator : public CTxAnimator {
public:
    explicit CBraskAnimator(const EffectArgs& args);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CSplinePath motionPath;
    CSplinePath scalePath;
    C2Vector textMin;
    C2Vector textMax;

private:
    int32_t BuildPaths(CSpoolGrid* destGrid);
    // AddPoint with its status recorded in the engine's error word.
    static int32_t AddPoint(CSplinePath& path, const C2Vector& point, const C2Vector& tangent);

    bool built = false;      // the paths were built (or their building failed)
    int32_t buildStatus = 0; // status of that one building
};
