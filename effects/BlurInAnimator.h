// "Blur": the text, composed once, comes into focus out of a wide horizontal blur.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "host/CImage.h"

class CBlurInAnimator : public CTxAnimator {
public:
    CBlurInAnimator(AnimTarget* target, TextLayout* layout, uint32_t directionFlag,
                    uint32_t fadeFlag, float dirX, float dirY, float sampleSize,
                    const char* sampleText);
    ~CBlurInAnimator() override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CImage* textImage = nullptr;
    int32_t textImageBuilt = 0;
    // The text row that row 0 of textImage holds: only the rows that can land
    // on the destination are kept.
    uint32_t textFirstRow = 0;

private:
    void BuildTextImage(CSpoolGrid* destGrid);
};
