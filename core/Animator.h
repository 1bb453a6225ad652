// The animator interface the engine drives, and the fields it reads back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CBaseObject.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"
#include "host/Records.h"

class CAnimator : public CBaseObject {
public:
    // target may be null.
    explicit CAnimator(AnimTarget* target);
    ~CAnimator() override;

    // Per-layout set-up that depends on the destination. 0 = success.
    virtual int32_t Prepare(CSpoolGrid* destGrid, float t) = 0;
    // Draws the frame at progress t and appends the damaged rectangles.
    virtual int32_t Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) = 0;
    virtual int32_t Invalidate() = 0;
    // Always 0.
    virtual int32_t Spare() = 0;

    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    // Filled for the engine; the module never reads them back.
    uint8_t constructed = 0;
    AnimTarget* target = nullptr;
    CiRect targetBounds;
    CiRect reservedRect;
    char sampleText[256] = {};
    float preview[5] = {0.5f, 0.5f, 30.0f, 1.0f, 1.0f};

protected:
    // The tail every effect constructor ends with: its sample text and preview size.
    void SetSample(float size, const char* text);
};
