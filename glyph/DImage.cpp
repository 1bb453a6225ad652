// Glyph image state: the setters, the one-time measurement of the visible
// pixels (a box with its corners cut at 45 degrees) and the transform of that
// octagon into destination bounds.
#include "glyph/DImage.h"

#include <algorithm>
#include <cstring>

#include "base/Status.h"
#include "host/CNavigator.h"

namespace {

// Start values of the running extrema: far outside any glyph, so the first
// visible pixel replaces them.
constexpr int32_t kExtentMin = 65535;
constexpr int32_t kExtentMax = -65535;
constexpr float kBoundsMin = 65535.0f;
constexpr float kBoundsMax = -65535.0f;

// Any alpha byte other than 0 makes a pixel visible.
constexpr uint32_t kFirstVisible = 0x01000000u;

const uint32_t* PixelRow(const CNavigator& nav, int32_t r) {
    return reinterpret_cast<const uint32_t*>(nav.Row(r));
}

// Columns of the first and last visible pixel of a row of count pixels;
// false when the row has none.
bool VisibleSpan(const uint32_t* row, int32_t count, int32_t* first, int32_t* last) {
    int32_t k = 0;
    while (k < count && row[k] < kFirstVisible) {
        ++k;
    }
    if (k == count) {
        return false;
    }
    int32_t j = count - 1;
    while (row[j] < kFirstVisible) {
        --j;
    }
    *first = k;
    *last = j;
    return true;
}

// The grids' sizes are unsigned members; the bounds work on signed values.
int64_t Extent(uint32_t size) { return static_cast<int64_t>(size); }

// Floor or ceiling as a 32-bit integer with a defined result for any input:
// a non-number gives 0, a value beyond the range its nearest end. Worked on
// the float itself: every float strictly between -2^31 and 2^31 truncates to
// an integer that converts back exactly, and none lies between 2^31 - 128
// and 2^31, so the range tests need no double.
//
// TruncateInRange gives the truncated value and true, or the result for a
// value outside the range and false.
bool TruncateInRange(float v, int32_t* out) {
    // The common case first: the bounds of a glyph on or near the
    // destination.
    if (v > -2147483648.0f && v < 2147483648.0f) {
        *out = static_cast<int32_t>(v);
        return true;
    }
    if (!(v == v)) {
        *out = 0;
        return false;
    }
    if (v >= 2147483648.0f) {
        *out = INT32_MAX;
        return false;
    }
    if (v <= -2147483648.0f) {
        *out = INT32_MIN;
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}
int32_t FloorToInt(float v) {
    int32_t t;
    return TruncateInRange(v, &t) && static_cast<float>(t) > v ? t - 1 : t;
}
int32_t CeilToInt(float v) {
    int32_t t;
    return TruncateInRange(v, &t) && static_cast<float>(t) < v ? t + 1 : t;
}
// FloorToInt and CeilToInt for a value known to truncate in range.
int32_t PlainFloor(float v) {
    const int32_t t = static_cast<int32_t>(v);
    return static_cast<float>(t) > v ? t - 1 : t;
}
int32_t PlainCeil(float v) {
    const int32_t t = static_cast<int32_t>(v);
    return static_cast<float>(t) < v ? t + 1 : t;
}


} // namespace

CDImage::CDImage() = default;

CDImage::~CDImage() {
    EndSharing();
    delete scratch;
    scratch = nullptr;
    delete quads;
    quads = nullptr;
}

int32_t CDImage::SetImage(CSpoolGrid* img, uint8_t /*tag*/, bool deletePrevious,
                          uint32_t /*reserved*/) {
    if (img == image) {
        return kStatusOk;
    }
    if (deletePrevious && image != nullptr) {
        delete image;
    }
    image = img;
    pixelsDirty = 1;
    EndSharing();
    severalColours = false;
    DetectEmpty();
    MeasureExtents(); // a failed scan leaves bounds that cover everything; the draw stays safe
    return kStatusOk;
}

int32_t CDImage::SetOpacity(float v, uint32_t /*reserved*/) {
    float clamped = v;
    if (!(clamped >= 0.0f)) {
        clamped = 0.0f;
    } else if (clamped > 1.0f) {
        clamped = 1.0f;
    }
    if (clamped == opacity) {
        return kStatusOk;
    }
    opacity = clamped;
    pixelsDirty = 1;
    EndSharing();
    return kStatusOk;
}

int32_t CDImage::SetScale(float v, bool recompute) {
    float clamped = v;
    // A non-number collapses the glyph like 0 rather than poisoning the bounds.
    if (!(clamped >= 0.0f)) {
        clamped = 0.0f;
    } else if (clamped > 256.0f) {
        clamped = 256.0f;
    }
    if (clamped == scale) {
        return kStatusOk;
    }
    scale = clamped;
    return recompute ? UpdateBounds() : kStatusOk;
}

int32_t CDImage::SetRotation(float radians, bool recompute) {
    if (radians == rotation) {
        return kStatusOk;
    }
    rotation = radians;
    return recompute ? UpdateBounds() : kStatusOk;
}

int32_t CDImage::SetPosition(const C2Vector& p, uint32_t /*reserved*/) {
    position = p;
    return UpdateBounds();
}

int32_t CDImage::SetAnchor(const C2Vector& a, const C2Vector& offset, bool recompute,
                           uint32_t /*reserved*/) {
    anchor = a;
    anchorOffset = offset;
    return recompute ? UpdateBounds() : kStatusOk;
}

int32_t CDImage::UpdateBounds() {
    if (image == nullptr) {
        return kStatusOk;
    }
    const CfRect r = TransformedBounds();
    if (WithinPlainConversion(r)) {
        bounds = CiRect(PlainFloor(r.top), PlainFloor(r.left), PlainCeil(r.bottom),
                        PlainCeil(r.right));
        return kStatusOk;
    }
    bounds = CiRect(FloorToInt(r.top), FloorToInt(r.left), CeilToInt(r.bottom), CeilToInt(r.right));
    return kStatusOk;
}

void CDImage::DetectEmpty() {
    empty = 1;
    if (image == nullptr) {
        return;
    }
    CImNavigator nav(image, nullptr, 0, 0, nullptr);
    if (!nav.IsValid()) {
        return;
    }
    const int32_t w = static_cast<int32_t>(nav.width);
    const int32_t h = static_cast<int32_t>(nav.height);
    for (int32_t i = 0; i < h; ++i) {
        const uint32_t* row = PixelRow(nav, i);
        for (int32_t k = 0; k < w; ++k) {
            if (row[k] >= kFirstVisible) {
                empty = 0;
                return;
            }
        }
    }
}

int32_t CDImage::MeasureExtents() {
    if (empty) {
        return kStatusOk;
    }
    cutTopLeft = cutTopRight = cutBottomLeft = cutBottomRight = 0;
    if (image == nullptr) {
        return kStatusOk;
    }
    firstRow = firstColumn = kExtentMin;
    lastRow = lastColumn = kExtentMax;
    int32_t minTopLeft = kExtentMin;
    int32_t minTopRight = kExtentMin;
    int32_t minBottomLeft = kExtentMin;
    int32_t minBottomRight = kExtentMin;

    CImNavigator nav(image, nullptr, 0, 0, nullptr);
    if (!nav.IsValid()) {
        return kStatusImageFailure;
    }
    const int32_t w1 = nav.lastColumn;
    const int32_t h1 = nav.lastRow;
    // Within a row every running minimum is reached at the row's first or its
    // last visible column, so only those two are needed.
    for (int32_t i = 0; i <= h1; ++i) {
        int32_t k0 = 0;
        int32_t k1 = 0;
        if (!VisibleSpan(PixelRow(nav, i), w1 + 1, &k0, &k1)) {
            continue;
        }
        if (i < firstRow) {
            firstRow = i;
        }
        if (i > lastRow) {
            lastRow = i;
        }
        if (k0 < firstColumn) {
            firstColumn = k0;
        }
        if (k1 > lastColumn) {
            lastColumn = k1;
        }
        minTopLeft = std::min(minTopLeft, i + k0);
        minTopRight = std::min(minTopRight, i + (w1 - k1));
        minBottomLeft = std::min(minBottomLeft, (h1 - i) + k0);
        minBottomRight = std::min(minBottomRight, (h1 - i) + (w1 - k1));
    }
    cutTopLeft = minTopLeft;
    cutTopRight = minTopRight;
    cutBottomLeft = minBottomLeft;
    cutBottomRight = minBottomRight;
    return kStatusOk;
}

const CDImage::Shape& CDImage::NewShape(const CSpoolGrid& img) const {
    int i = 0;
    VisitShapeInputs(img, [&](uint64_t word) { shapeKey.word[i++] = word; });
    const int64_t w1 = Extent(img.width) - 1;
    const int64_t h1 = Extent(img.height) - 1;
    const float fw1 = static_cast<float>(w1);
    const float fh1 = static_cast<float>(h1);
    const float s = scale;
    double cosTheta = 0.0;
    double sinTheta = 0.0;
    RotationCosSin(&cosTheta, &sinTheta);
    const float kc = s * cosTheta;
    const float ks = s * sinTheta;

    const float ccx = 0.5f * fw1;
    const float ccy = 0.5f * fh1;
    const float apx = anchor.x * fw1 + anchorOffset.x;
    const float apy = anchor.y * fh1 + anchorOffset.y;
    const float dax = apx - ccx;
    const float day = apy - ccy;

    // Box widened by one pixel on every side, diagonals moved out by 2 to match.
    const int64_t r0 = firstRow;
    const int64_t c0 = firstColumn;
    const int64_t r1 = lastRow;
    const int64_t c1 = lastColumn;
    const int64_t d0 = cutTopLeft;
    const int64_t d1 = cutTopRight;
    const int64_t d2 = cutBottomLeft;
    const int64_t d3 = cutBottomRight;
    const int64_t vertices[8][2] = {
        {h1 + w1 - r1 - d3 + 1, r1 + 1}, {c1 + 1, h1 + w1 - c1 - d3 + 1},
        {r0 + w1 - d1 + 1, r0 - 1},      {c1 + 1, d1 - w1 + c1 - 1},
        {d2 - h1 + r1 - 1, r1 + 1},      {c0 - 1, c0 + h1 - d2 + 1},
        {d0 - r0 - 1, r0 - 1},           {c0 - 1, d0 - c0 - 1},
    };

    float minX = kBoundsMin;
    float minY = kBoundsMin;
    float maxX = kBoundsMax;
    float maxY = kBoundsMax;
    for (const auto& vertex : vertices) {
        const float dx = static_cast<float>(vertex[0]) - ccx;
        const float dy = static_cast<float>(vertex[1]) - ccy;
        const float tx = kc * dx - ks * dy;
        const float ty = ks * dx + kc * dy;
        if (tx < minX) {
            minX = tx;
        }
        if (tx > maxX) {
            maxX = tx;
        }
        if (ty < minY) {
            minY = ty;
        }
        if (ty > maxY) {
            maxY = ty;
        }
    }
    shape = Shape{kc * dax - ks * day, ks * dax + kc * day, minX, minY, maxX, maxY};
    shapeValid = true;
    return shape;
}
