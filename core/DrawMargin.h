// The pixels around a glyph that its draw may change although they lie
// outside the damage rectangle derived from its bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "glyph/DImage.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

// Where the rasteriser may write around a glyph is its bounds widened by one
// pixel, truncated toward zero and clipped to the destination. The bilinear
// footprint it draws sits half a glyph pixel off the bounds (which way
// depends on the rotation) and each destination pixel is sampled at its
// integer corner, so a pixel of that one-pixel margin can change although it
// lies outside the rectangle derived from the bounds. The margin's pixels are
// kept before the draw and compared after it; the damage then grows over
// those that changed, and is left as derived wherever none did.
//
// Most draws write nothing in the margin, and reading it costs a cache miss
// per row of the glyph, so the pixels are kept only when the draw says its
// rows can write there (CDImage::OutsideWatch); a draw that never says so
// changed none of them. Strips too large to keep are taken as changed
// either way.
//
// The kept pixels live in a store the caller owns and reuses from glyph to
// glyph: on the stack they would make every draw's frame span several pages,
// which some targets probe page by page on every call. A margin only reads
// what it kept itself, so what an earlier glyph left there does not matter.
class DrawMargin final : public CDImage::OutsideWatch {
public:
    // Enough for the margin of any glyph up to about a thousand pixels a side.
    static constexpr uint32_t kMarginPixels = 2048;
    using Store = uint32_t[kMarginPixels];

    // area is where the draw may write (CDImage::DrawArea), the caller's
    // own, alive as long as the margin; reported the rectangle derived from
    // the bounds; store where the margin's pixels are kept, used by no other
    // margin while this one is alive.
    DrawMargin(CSpoolGrid* dest, const CiRect& area, const CiRect& reported, Store& store)
        : OutsideWatch(reported), grid(dest), pixels(store), drawArea(area) {
        if (dest == nullptr || !dest->HasPixels() || area.IsEmpty()) {
            return;
        }
        watching = true;
        // The strips are laid out only when they are needed: nearly every
        // draw keeps out of the margin, and then, when the store holds all
        // of it, nothing changed there and the strips are never looked at.
        // The store holds every strip exactly when it holds their sum.
        const CiRect inner = Inner();
        uint64_t margin = Pixels(area);
        if (!inner.IsEmpty()) {
            margin -= Pixels(inner);
        }
        allKept = margin <= kMarginPixels;
    }

    // Keeps the margin's pixels: the draw is about to write among them.
    void BeforeWritingOutside() override {
        if (kept) {
            return;
        }
        kept = true;
        PlanStrips();
        uint32_t* out = pixels;
        for (int s = 0; s < count; ++s) {
            if (strips[s].kept) {
                out = Keep(strips[s].area, out);
            }
        }
    }

    // reported widened to cover every changed pixel of the margin.
    CiRect Cover(const CiRect& reported) {
        // Untouched strips that were all kept hold no change.
        if (!watching || (allKept && !kept)) {
            return reported;
        }
        PlanStrips();
        // The union of rectangles is taken corner by corner, so one box
        // around everything that changed gives what strip-by-strip unions would.
        CiRect changed(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        bool any = false;
        const uint32_t* saved = pixels;
        for (int s = 0; s < count; ++s) {
            const Strip& strip = strips[s];
            if (!strip.kept) {
                Grow(&changed, strip.area); // too large to keep: taken as changed
                any = true;
                continue;
            }
            if (kept) {
                any = CompareStrip(strip.area, &saved, &changed) || any;
            }
        }
        return any ? Union(reported, changed) : reported;
    }

private:
    struct Strip {
        CiRect area;
        bool kept;
    };

    static void Grow(CiRect* box, const CiRect& r) {
        box->top = std::min(box->top, r.top);
        box->left = std::min(box->left, r.left);
        box->bottom = std::max(box->bottom, r.bottom);
        box->right = std::max(box->right, r.right);
    }

    // Row y of the grid from column left. The grid's pixel pointer and pitch
    // are read once: stores into the kept pixels could otherwise alias the
    // pitch and force a reload every row.
    class Rows {
    public:
        Rows(const CSpoolGrid& g, const CiRect& r)
            : first(reinterpret_cast<const uint8_t*>(g.PixelAt(r.left, r.top))), pitch(g.pitch),
              top(r.top) {}
        const uint32_t* Row(int32_t y) const {
            return reinterpret_cast<const uint32_t*>(first +
                                                     static_cast<ptrdiff_t>(y - top) * pitch);
        }

    private:
        const uint8_t* first;
        ptrdiff_t pitch;
        int32_t top;
    };

    static uint64_t Pixels(const CiRect& r) {
        return static_cast<uint64_t>(r.bottom - r.top) * static_cast<uint64_t>(r.right - r.left);
    }

    // Where the reported rectangle and the draw's area overlap.
    CiRect Inner() const {
        return CiRect(std::max(drawArea.top, inside.top), std::max(drawArea.left, inside.left),
                      std::min(drawArea.bottom, inside.bottom),
                      std::min(drawArea.right, inside.right));
    }

    // The strips of the area around the reported rectangle, once.
    void PlanStrips() {
        if (planned || !watching) {
            return;
        }
        planned = true;
        const CiRect& area = drawArea;
        const CiRect inner = Inner();
        if (inner.IsEmpty()) {
            Plan(area);
            return;
        }
        Plan(CiRect(area.top, area.left, inner.top, area.right));
        Plan(CiRect(inner.bottom, area.left, area.bottom, area.right));
        Plan(CiRect(inner.top, area.left, inner.bottom, inner.left));
        Plan(CiRect(inner.top, inner.right, inner.bottom, area.right));
    }

    // Takes r as the next strip; whether it will be kept depends only on
    // the sizes of the strips before it.
    void Plan(const CiRect& r) {
        if (r.IsEmpty()) {
            return;
        }
        Strip& strip = strips[count++];
        strip.area = r;
        const uint64_t n = Pixels(r);
        strip.kept = n <= kMarginPixels - used;
        if (strip.kept) {
            used += static_cast<uint32_t>(n);
        }
    }

    // Copies the pixels of r to out; returns the end of the copy.
    uint32_t* Keep(const CiRect& r, uint32_t* out) const {
        const Rows rows(*grid, r);
        const int32_t width = r.right - r.left;
        // Most strips are a single column, where a copy call per row would
        // cost more than the pixel.
        if (width == 1) {
            for (int32_t y = r.top; y < r.bottom; ++y) {
                *out++ = *rows.Row(y);
            }
        } else {
            const size_t bytes = static_cast<size_t>(width) * sizeof(uint32_t);
            for (int32_t y = r.top; y < r.bottom; ++y, out += width) {
                std::memcpy(out, rows.Row(y), bytes);
            }
        }
        return out;
    }

    // Grows box over the pixels of r that differ from those kept at *saved,
    // and moves *saved past them. True when any differs.
    bool CompareStrip(const CiRect& r, const uint32_t** saved, CiRect* box) const {
        const Rows rows(*grid, r);
        const int32_t width = r.right - r.left;
        const uint32_t* kept = *saved;
        *saved = kept + static_cast<size_t>(r.bottom - r.top) * static_cast<size_t>(width);
        if (width == 1) {
            int32_t first = r.bottom;
            int32_t last = r.top - 1;
            for (int32_t y = r.top; y < r.bottom; ++y, ++kept) {
                if (*rows.Row(y) != *kept) {
                    first = std::min(first, y);
                    last = y;
                }
            }
            if (last < first) {
                return false;
            }
            Grow(box, CiRect(first, r.left, last + 1, r.right));
            return true;
        }
        const size_t bytes = static_cast<size_t>(width) * sizeof(uint32_t);
        bool any = false;
        for (int32_t y = r.top; y < r.bottom; ++y, kept += width) {
            const uint32_t* now = rows.Row(y);
            if (std::memcmp(now, kept, bytes) == 0) {
                continue;
            }
            // The row differs somewhere, so both scans stop inside it.
            int32_t first = 0;
            while (now[first] == kept[first]) {
                ++first;
            }
            int32_t last = width - 1;
            while (now[last] == kept[last]) {
                --last;
            }
            Grow(box, CiRect(y, r.left + first, y + 1, r.left + last + 1));
            any = true;
        }
        return any;
    }

    CSpoolGrid* grid;
    uint32_t* pixels;
    // Referred to, not copied: the caller has just written it field by
    // field, and a copy read back in one piece would wait for those writes.
    const CiRect& drawArea;
    Strip strips[4];
    int count = 0;
    uint32_t used = 0;
    bool watching = false; // a destination with pixels and a non-empty area
    bool allKept = false;  // the store holds the whole margin
    bool planned = false;
    bool kept = false;
};
