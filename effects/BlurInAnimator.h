// "Blur": the text, composed once, comes into focus out of a wide horizontal blur.
#pragma once

#include <cstdint>

#include "core/TxAnimator.h"
#include "host/CImage.h"

// CBlurInAnimator plays "Blur".
class CBlurInAnimator : public CTxAnimator {
public:
    explicit CBlurInAnimator(const EffectArgs& args);
    ~CBlurInAnimator() override;
    int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) override;

    CImage* textImage = nullptr;
    int32_t textImageBuilt = 0;
    // The text row that row 0 of textImage holds. Only rows that can land on
    // the destination are composed, each on the first frame that needs it.
    uint32_t textFirstRow = 0;

private:
    void BuildTextImage(CSpoolGrid* destGrid, int64_t first, int64_t last);
    void HoldRows(int64_t first, int64_t last, uint32_t destHeight);
    void ComposeRows(CImage* image, uint32_t imageFirst, int64_t from, int64_t to) const;

    // Rows of the whole composed text (glyphBounds bottom - top).
    int64_t textHeight = 0;
    // The band reported last frame: the host repaints it again, as the rows it
    // left now show what lies under the text.
    CiRect lastBand;
    bool hasLastBand = false;
};
