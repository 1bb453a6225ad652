// The per-glyph drawable: a glyph's host image with opacity, scale, rotation
// and position, its measured visible extent, its transformed bounds, and the
// rasteriser that draws it into a destination grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/SafeConvert.h"
#include "base/Trig.h"
#include "glyph/FloatRect.h"
#include "glyph/PlaneStore.h"
#include "host/C2Vector.h"
#include "host/CBaseObject.h"
#include "host/CImage.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

class CNavigator;

class CDImage : public CBaseObject {
public:
    // Told by a draw, once it knows where its rows will sample, when they
    // can write a destination pixel outside `inside`, the rectangle its
    // caller reports as damage anyway: then, and only then, is anything
    // outside it worth keeping to see what changed. Called before any pixel
    // is written, at most once per draw.
    class OutsideWatch {
    public:
        explicit OutsideWatch(const CiRect& r) : inside(r) {}
        virtual void BeforeWritingOutside() = 0;
        const CiRect inside;

    protected:
        ~OutsideWatch() = default;
    };

    CDImage();
    // Deletes the scratch image; never the glyph's host image.
    ~CDImage() override;

    // Draws into destGrid when plane equals `plane`. 0, or 9 when the scratch
    // image cannot be made.
    virtual int32_t Draw(uint32_t planeNumber, CSpoolGrid* destGrid);
    // Draw, telling watch (when not null) before the rows run whether they
    // may write outside its rectangle. A caller that has already found
    // DrawArea(*destGrid) (from the glyph's state as it is now) hands it in
    // as drawArea, so that it is not found again.
    int32_t Draw(uint32_t planeNumber, CSpoolGrid* destGrid, OutsideWatch* watch,
                 const CiRect* drawArea = nullptr);

    int32_t SetImage(CSpoolGrid* img, uint8_t tag, bool deletePrevious, uint32_t reserved);
    int32_t SetOpacity(float v, uint32_t reserved);
    int32_t SetScale(float v, bool recompute);
    int32_t SetRotation(float radians, bool recompute);
    int32_t SetPosition(const C2Vector& p, uint32_t reserved);
    int32_t SetAnchor(const C2Vector& a, const C2Vector& offset, bool recompute, uint32_t reserved);
    int32_t UpdateBounds();
    CfRect TransformedBounds() const;
    // The destination pixels a Draw may write: the transformed bounds widened
    // by one pixel, truncated toward zero and clipped to destGrid; empty for
    // bounds that are not finite. The draw step's damage relies on it.
    CiRect DrawArea(const CSpoolGrid& destGrid) const;
    // DrawArea for bounds as TransformedBounds gives them.
    static CiRect DrawAreaOf(const CfRect& bounds, const CSpoolGrid& destGrid);

    // Hints for a draw of this glyph a few glyphs ahead, so that its memory
    // arrives while the glyphs before it are drawn: the headers of its host
    // image and scratch image, and the pixels the draw samples. It
    // reads only this object's own fields (the caller asks for its lines
    // earlier) and changes nothing.
    void PrefetchForDraw() const;

    // Lets this glyph's draws read a byte-equal plane of another glyph image
    // handed the same store, and theirs its own (null: none). Sharing starts
    // on the second draw from one plane and ends for a glyph, before its
    // next draw, when its plane may change or it is deleted; an owner that
    // leaves hands the plane its sharers read to one of them. store must
    // outlive this image or be taken away first.
    void SharePlanesIn(PlaneStore* store);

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
    // The part of TransformedBounds that does not depend on `position`: the
    // anchor's offset under the transform and the extremes of the transformed
    // octagon. Effects set scale, rotation and position one after the other
    // and the draw asks for the bounds twice more, so most evaluations find
    // every other input unchanged.
    struct Shape {
        float anchorX, anchorY; // T(anchor point - centre)
        float minX, minY, maxX, maxY;
    };
    // Every input of Shape, compared bit for bit, so that a cached shape is
    // the one a fresh evaluation would give (NaNs and signed zeros included).
    // The public fields it reads may be changed directly, so they are all in it.
    // The inputs go in pairs, 64 bits a word: most pairs are neighbouring
    // fields, read as one, and the check runs twice or more per glyph per
    // frame.
    struct ShapeKey {
        uint64_t word[8];
    };
    // The exact bits of a cache key's input.
    static uint32_t Bits(float v) { return BitsOf(v); }
    static uint32_t Bits(int32_t v) { return static_cast<uint32_t>(v); }
    static uint64_t Pair(uint32_t low, uint32_t high) {
        return static_cast<uint64_t>(low) | static_cast<uint64_t>(high) << 32;
    }
    // Calls visit with the bits of every input of Shape, in key order.
    template <typename Visit> void VisitShapeInputs(const CSpoolGrid& img, Visit visit) const;
    const Shape& ShapeOf(const CSpoolGrid& img) const;
    // Evaluates the shape and keeps it with its key. The key is written
    // input by input into the kept one: a key assembled on the stack and
    // then copied in wide pieces would stall as the comparison would.
    const Shape& NewShape(const CSpoolGrid& img) const;
    // cos and sin of `rotation`, evaluated once per angle; the bounds and the
    // inverse mapping both take them from here. Inline, so that neither
    // reads them back through memory it has just written.
    void RotationCosSin(double* c, double* s) const;
    // The part of the inverse mapping that depends on `scale` (above 0) and
    // `rotation` alone, evaluated once per scale and angle: a division per
    // glyph per frame otherwise, and the steps' conversions and reciprocal.
    // Null when kc or ks leaves the 16.16 range.
    struct InverseSteps {
        float kc, ks; // cos and sin of the angle over the scale, as the mapping rounds them
        int32_t a, b; // kc and ks in 16.16
        double rdet;  // 1 / (a^2 + b^2) in double (0 when both are 0)
    };
    const InverseSteps* InverseStepsOf() const;

    void DetectEmpty();
    int32_t MeasureExtents();
    int32_t BuildScratch();
    void CopyWithOpacity(const CNavigator& glyph, const CNavigator& scratchNav) const;
    void BuildQuads(const CNavigator& scratchNav, int32_t row, int32_t column, uint32_t width,
                    uint32_t height);
    // drawArea is DrawArea(*destGrid) when the caller has it, else null.
    int32_t DrawTransformed(CSpoolGrid* destGrid, OutsideWatch* watch, const CiRect* drawArea);

    // The plane of alpha quads of the part of the scratch image the rows
    // sample, from scratch pixel (quadRow, quadColumn), where that part is of
    // one colour: the widest kernels sample it instead (raster::QuadFill).
    // Valid only while quadsReady; built by the first draw after each
    // rebuild of the scratch image that repays it, alone or with the draws
    // from the same scratch image before it (scratchDraws). Not
    // made for a glyph found to have several colours until its image
    // changes, nor where the kernels do not read it; a draw without it
    // gives the same pixels.
    CImage* quads = nullptr;
    int32_t quadRow = 0;
    int32_t quadColumn = 0;
    uint32_t quadColour = 0;
    // The plane's pixels, pitch and size as it was built, so that a draw
    // needs not read its header (a cache line of its own per glyph): only
    // BuildQuads sizes the plane, and it clears quadsReady first.
    const uint8_t* quadPixels = nullptr;
    ptrdiff_t quadPitch = 0;
    uint32_t quadWidth = 0;
    uint32_t quadHeight = 0;
    bool quadsReady = false;
    bool severalColours = false;
    // Draws from the plane since it was built, counted up to kPlaneProved,
    // when a plane to share is looked for; and how this image is linked to
    // others through planeStore (read by the setters).
    uint8_t planeAge = 0;
    uint8_t planeRole = 0;
    // Draws without a plane since the scratch image was last built.
    uint32_t scratchDraws = 0;
    // Where the scratch image's pixels lie, recorded where they are made so
    // that a hint for them needs no image header first (the plane's are
    // quadPixels). Only ever a hint's address: null when unknown.
    const uint8_t* scratchPixels = nullptr;
    size_t scratchBytes = 0;

    // Side by side, in the order they are read, to keep the object's lines few.
    mutable bool shapeValid = false;
    mutable bool trigValid = false;
    mutable bool inverseValid = false;
    mutable bool inverseFit = false; // whether inverseSteps holds steps in range
    mutable ShapeKey shapeKey{};
    mutable Shape shape{};
    mutable uint32_t inverseScale = 0;    // bits of the scale and the angle
    mutable uint32_t inverseRotation = 0; // inverseSteps is for
    mutable InverseSteps inverseSteps{};
    // Read only when the angle changes.
    mutable uint32_t trigRotation = 0; // bits of the angle cosRotation and sinRotation are for
    mutable double cosRotation = 0.0;
    mutable double sinRotation = 0.0;

    // Sharing planes (SharePlanesIn). quadPixels and quadPitch are those of
    // the owner's plane while this image shares one, else its own. An owner
    // is listed in planeStore under planeKey while its plane is unchanged;
    // it and the images reading its plane form a ring through planePrev and
    // planeNext. An owner that leaves swaps planes (byte-equal ones) with
    // the next image of the ring, which becomes the owner. Three pointers
    // only: the draws' prefetch takes the object's lines, and these keep it
    // within the lines it had.
    enum : uint8_t { kUnlinked, kPlaneOwner, kPlaneSharer };
    static constexpr uint8_t kPlaneProved = 2;
    void SharePlane();
    // Ends every link of this image: before its plane may change, when its
    // image or opacity does, and before it is deleted.
    void EndSharing() {
        if (planeRole != kUnlinked) {
            Unlink();
        }
    }
    void Unlink();
    // Back to drawing from its own plane, unlinked, ready to look again.
    void ReadOwnPlane();
    uint32_t PlaneKey() const;
    bool SamePlane(const CDImage& other) const;
    PlaneStore* planeStore = nullptr;
    CDImage* planePrev = nullptr;
    CDImage* planeNext = nullptr;
    uint32_t planeKey = 0;
};

// One call per input, not a loop over an array: the array would be
// assembled on the stack.
template <typename Visit>
inline void CDImage::VisitShapeInputs(const CSpoolGrid& img, Visit visit) const {
    visit(Pair(img.width, img.height));
    visit(Pair(Bits(scale), Bits(rotation)));
    visit(Pair(Bits(anchor.x), Bits(anchor.y)));
    visit(Pair(Bits(anchorOffset.x), Bits(anchorOffset.y)));
    visit(Pair(Bits(firstRow), Bits(firstColumn)));
    visit(Pair(Bits(lastRow), Bits(lastColumn)));
    visit(Pair(Bits(cutTopLeft), Bits(cutTopRight)));
    visit(Pair(Bits(cutBottomLeft), Bits(cutBottomRight)));
}

inline const CDImage::Shape& CDImage::ShapeOf(const CSpoolGrid& img) const {
    // Compared input by input with the kept key: a key assembled on the
    // stack and then compared in wide pieces stalls on every piece (the wide
    // loads wait for the narrow stores under them), and this runs several
    // times per glyph per frame. Inline, like TransformedBounds, so that
    // the draw step's calls keep the bounds in registers.
    uint64_t differ = 0;
    int i = 0;
    VisitShapeInputs(img, [&](uint64_t word) { differ |= word ^ shapeKey.word[i++]; });
    if (shapeValid && differ == 0) {
        return shape;
    }
    return NewShape(img);
}

// Inline: the draw step asks for it once per glyph, with the bounds it has
// just taken in registers.
inline CiRect CDImage::DrawAreaOf(const CfRect& r, const CSpoolGrid& destGrid) {
    const int32_t height = ClampToInt32(static_cast<int64_t>(destGrid.height));
    const int32_t width = ClampToInt32(static_cast<int64_t>(destGrid.width));
    if (WithinPlainConversion(r)) {
        return CiRect(std::max(static_cast<int32_t>(r.top - 1.0f), 0),
                      std::max(static_cast<int32_t>(r.left - 1.0f), 0),
                      std::min(static_cast<int32_t>(r.bottom + 1.0f), height),
                      std::min(static_cast<int32_t>(r.right + 1.0f), width));
    }
    if (!(std::isfinite(r.top) && std::isfinite(r.left) && std::isfinite(r.bottom) &&
          std::isfinite(r.right))) {
        return CiRect();
    }
    return CiRect(std::max(TruncSaturate(r.top - 1.0f), 0),
                  std::max(TruncSaturate(r.left - 1.0f), 0),
                  std::min(TruncSaturate(r.bottom + 1.0f), height),
                  std::min(TruncSaturate(r.right + 1.0f), width));
}

inline CfRect CDImage::TransformedBounds() const {
    CfRect out;
    if (image == nullptr) {
        out.top = out.bottom = position.y;
        out.left = out.right = position.x;
        return out;
    }
    const Shape& sh = ShapeOf(*image);
    out.top = (position.y - sh.anchorY) + sh.minY;
    out.left = (position.x - sh.anchorX) + sh.minX;
    out.bottom = (position.y - sh.anchorY) + sh.maxY;
    out.right = (position.x - sh.anchorX) + sh.maxX;
    return out;
}

inline void CDImage::RotationCosSin(double* c, double* s) const {
    const uint32_t key = Bits(rotation);
    if (!trigValid || key != trigRotation) {
        const double theta = rotation;
        trig::CosSin(theta, &cosRotation, &sinRotation);
        trigRotation = key;
        trigValid = true;
    }
    *c = cosRotation;
    *s = sinRotation;
}
