// The per-glyph drawable: a glyph's host image with opacity, scale, rotation
// and position, its measured visible extent, its transformed bounds, and the
// rasteriser that draws it into a destination grid.
#pragma once

#include <cstdint>

#include "glyph/FloatRect.h"
#include "host/C2Vector.h"
#include "host/CBaseObject.h"
#include "host/CImage.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

class CNavigator;

class CDImage : public CBaseObject {
public:
    CDImage();
    // Deletes the scratch image; never the glyph's host image.
    ~CDImage() override;

    // Draws into destGrid when plane equals `plane`. 0, or 9 when the scratch
    // image cannot be made.
    virtual int32_t Draw(uint32_t planeNumber, CSpoolGrid* destGrid);

    int32_t SetImage(CSpoolGrid* img, uint8_t tag, bool deletePrevious, uint32_t reserved);
    int32_t SetOpacity(float v, uint32_t reserved);
    int32_t SetScale(float v, bool recompute);
    int32_t SetRotation(float radians, bool recompute);
    int32_t SetPosition(const C2Vector& p, uint32_t reserved);
    int32_t SetAnchor(const C2Vector& a, const C2Vector& offset, bool recompute, uint32_t reserved);
    int32_t UpdateBounds();
    CfRect TransformedBounds() const;

    CDImage(const CDImage&) = delete;
    CDImage& operator=(const CDImage&) = delete;

    CiRect bounds;
    int32_t firstRow = 0;
    int32_t firstColumn = 0;
    int32_t lastRow = 0;
    int32_t lastColumn = 0;
    CSpoolGrid* image = nullptr;
    CImage* scratch = nullptr;
    uint32_t plane = 1;
    C2Vector anchor{0.5f, 0.5f};
    C2Vector anchorOffset;
    C2Vector position;
    int32_t cutTopLeft = 0;
    int32_t cutTopRight = 0;
    int32_t cutBottomLeft = 0;
    int32_t cutBottomRight = 0;
    float opacity = 1.0f;
    float scale = 1.0f;
    float rotation = 0.0f;
    uint8_t pixelsDirty = 1;
    uint8_t empty = 1;

private:
    void DetectEmpty();
    int32_t MeasureExtents();
    int32_t BuildScratch();
    void CopyWithOpacity(const CNavigator& glyph, const CNavigator& scratchNav) const;
    int32_t DrawTransformed(CSpoolGrid* destGrid);
};
