// "Stream", "Strut", "Swagger", "Parade": glyphs march in single file along one
// curved path into their line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "motion/SplinePath.h"

class CBraskAnimator : public CTxAnimator {
public:
    CBraskAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                   uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                   const char* sampleText);
    int32_t Prepare(CSpoolGrid* destGrid, float t) override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CSplinePath motionPath;
    CSplinePath scalePath;
    int32_t prepared = 0;
    C2Vector textMin;
    C2Vector textMax;

private:
    int32_t BuildPaths(CSpoolGrid* destGrid);
    // AddPoint with its status recorded in the engine's error word.
    static int32_t AddPoint(CSplinePath& path, const C2Vector& point, const C2Vector& tangent);

    bool built = false;      // the paths were built (or their building failed)
    int32_t buildStatus = 0; // status of that one building
};
