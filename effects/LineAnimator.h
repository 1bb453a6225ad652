// "Sun and Moon", "Twist Left", "Twist Right", "Pinch": the text unfolds from a
// line through the centre, line after line.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"

class CLineAnimator : public CTxAnimator {
public:
    CLineAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag, uint32_t fadeFlag,
                  float dirX, float dirY, float sampleSize, const char* sampleText);
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

private:
    // The line count L the progress is stretched by (needs a glyph).
    double StretchedLines() const;
};
