/*
 * Rebuilds a laid-out text from a flat byte buffer and plays an animator on it. FromBytes checks
 * and copies the input field by field into images, cells and glyph records that the scene owns,
 * while the target and layout handed to an animator only point into them. After Adopt, each Render
 * clears the destination and the damage list and draws one frame; Picture and Damage then convert
 * that frame into buffers that their next call overwrites.
 */
#include "web/SceneRecords.h"

#include <cstring>

#include "host/CImage.h"

namespace scene {

namespace {

// Keeps at <= size: a read that does not fit fails and leaves the position where it was.
class CReader {
public:
    CReader(const uint8_t* d, size_t n) : data(d), size(n) {}
    // Assembles the word lowest byte first, whatever the machine's own order: bytes 54 46 58 53
    // (hex) give 0x53584654, which is kMagic.
    bool Word(uint32_t* v) {
        // Comparing the remainder avoids at + 4, which could wrap around for a huge position.
        if (at > size || size - at < 4) {
            return false;
        }
        *v = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
             static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    // A signed word or a float: the same four bytes, reinterpreted.
    template <class T> bool As(T* v) {
        static_assert(sizeof(T) == 4, "a field is 32 bits");
        uint32_t u;
        if (!Word(&u)) {
            return false;
        }
        std::memcpy(v, &u, 4);
        return true;
    }
    // The result points into the caller's buffer and is not a copy.
    const uint8_t* Bytes(size_t n) {
        if (at > size || size - at < n) {
            return nullptr;
        }
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
    bool AtEnd() const { return at == size; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Coverage c drawn over black by the module's blend is floor(255 * a / 256)
// for a coverage a below 255, and 255 for an opaque pixel; this inverts it.
uint8_t CoverageOf(uint32_t c) {
    // Rounds c * 256 / 255 up. Coverage 128 is drawn as floor(127.5) = 127, and (127 * 256 + 254)
    // / 255 gives 128 again. For c = 255 the quotient is 256, hence the clamp.
    unsigned a = (c * 256 + 254) / 255;
    return static_cast<uint8_t>(a > 255 ? 255 : a);
}

} // namespace

std::unique_ptr<CScene> CScene::FromBytes(const uint8_t* data, size_t size, std::string* error) {
    CReader in(data, size);
    // Returning from any failure below also destroys the half-built scene, whose destructor frees
    // what was attached so far.
    auto fail = [error](const char* why) {
        *error = why;
        return std::unique_ptr<CScene>();
    };
    uint32_t magic = 0, version = 0, w = 0, h = 0, count = 0;
    CiRect rect;
    int32_t lines = 0;
    if (!in.Word(&magic) || magic != kMagic || !in.Word(&version) || version != kVersion) {
        return fail("not a scene of this version");
    }
    if (!in.Word(&w) || !in.Word(&h) || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
        return fail("destination size out of range");
    }
    // The terms are evaluated left to right, so their order is the byte order of the header and
    // must not change.
    if (!in.As(&rect.top) || !in.As(&rect.left) || !in.As(&rect.bottom) || !in.As(&rect.right) ||
        !in.As(&lines) || !in.Word(&count)) {
        return fail("truncated header");
    }
    if (count > kMaxGlyphs || lines < 0) {
        return fail("glyph or line count out of range");
    }
    std::unique_ptr<CScene> s(new CScene());
    s->dest = CImage::New(w, h);
    s->list = new GlyphList();
    s->damage = new DirtyRectList();
    if (s->dest == nullptr) {
        return fail("no memory for the destination");
    }
    for (uint32_t i = 0; i < count; ++i) {
        float x = 0, y = 0;
        uint32_t cw = 0, ch = 0, gw = 0, gh = 0;
        int32_t cx = 0, cy = 0, gx = 0, gy = 0;
        if (!in.As(&x) || !in.As(&y) || !in.Word(&cw) || !in.Word(&ch) || !in.As(&cx) ||
            !in.As(&cy) || !in.Word(&gw) || !in.Word(&gh) || !in.As(&gx) || !in.As(&gy)) {
            return fail("truncated glyph record");
        }
        // A glyph image needs at least one pixel, but a cell side may be 0.
        if (gw == 0 || gh == 0 || gw > kMaxGlyphSide || gh > kMaxGlyphSide || cw > kMaxSide ||
            ch > kMaxSide) {
            return fail("glyph size out of range");
        }
        // With both sides at most 2048 this is at most 16,777,216 bytes, which fits a 32-bit
        // size_t.
        const uint8_t* px = in.Bytes(static_cast<size_t>(gw) * gh * 4);
        if (px == nullptr) {
            return fail("truncated glyph pixels");
        }
        CImage* image = CImage::New(gw, gh);
        if (image == nullptr) {
            return fail("no memory for a glyph");
        }
        // Handed to the scene at once, so that a later failure frees it.
        s->images.push_back(image);
        for (uint32_t row = 0; row < gh; ++row) {
            // Input rows are packed at gw * 4 bytes; asking PixelAt for each row start assumes
            // nothing about the image's own row spacing.
            std::memcpy(image->PixelAt(0, static_cast<int32_t>(row)),
                        px + static_cast<size_t>(row) * gw * 4, static_cast<size_t>(gw) * 4);
        }
        image->originX = gx;
        image->originY = gy;
        s->cells.emplace_back(new CSpoolGrid(cw, ch));
        s->cells.back()->originX = cx;
        s->cells.back()->originY = cy;
        s->glyphs.emplace_back(new LayoutGlyph());
        // The record lives on the heap, so this pointer stays valid when the glyphs vector grows.
        LayoutGlyph* g = s->glyphs.back().get();
        g->cellGrid = s->cells.back().get();
        g->glyphGrid = image;
        g->x = x;
        g->y = y;
        if (!s->list->Append(&g, 1)) {
            return fail("no memory for the glyph list");
        }
    }
    if (!in.AtEnd()) {
        return fail("bytes after the last glyph");
    }
    s->target.rect = rect;
    std::strcpy(s->target.modeTag, "None");
    s->layout.lineCount = lines;
    s->layout.glyphList = s->list;
    return s;
}

CScene::~CScene() {
    // The animator goes first, while the records it was built on still exist. Glyph records and
    // cells are freed by their unique_ptrs after this body.
    animator.reset();
    delete damage;
    delete list;
    delete dest;
    for (CImage* image : images) {
        delete image;
    }
}

// The scene owns a from here on; it must not be the animator already held, which the first reset
// deletes.
void CScene::Adopt(CAnimator* a) {
    animator.reset();
    animator.reset(a);
}

int32_t CScene::Render(float t, uint32_t clearWord) {
    if (!animator) {
        return -1;
    }
    dest->SetIVs(clearWord);
    // Without this the rectangles of earlier frames would still be in the list that Damage
    // reports.
    if (damage->Count() != 0) {
        damage->Remove(0, damage->Count());
    }
    return animator->Render(dest, t, damage);
}

const std::vector<uint8_t>& CScene::Picture(uint32_t textColour, bool transparent) {
    const uint32_t w = dest->width, h = dest->height;
    // The destination keeps its size for the scene's life, so only the first call allocates.
    picture.resize(static_cast<size_t>(w) * h * 4);
    uint8_t* out = picture.data();
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src =
            reinterpret_cast<const uint8_t*>(dest->PixelAt(0, static_cast<int32_t>(y)));
        for (uint32_t x = 0; x < w; ++x, src += 4, out += 4) {
            if (!transparent) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                out[3] = 255;
                continue;
            }
            // Holds only if the frame was drawn white on a black clearWord.
            const uint8_t coverage = src[1]; // all three colour bytes agree
            // For textColour 0xFF8000 and a colour byte of 127 the pixel becomes 255, 128, 0 with
            // alpha 128. Untouched pixels become four zeros.
            out[0] = coverage == 0 ? 0 : static_cast<uint8_t>(textColour >> 16);
            out[1] = coverage == 0 ? 0 : static_cast<uint8_t>(textColour >> 8);
            out[2] = coverage == 0 ? 0 : static_cast<uint8_t>(textColour);
            out[3] = coverage == 0 ? 0 : CoverageOf(coverage);
        }
    }
    return picture;
}

const std::vector<int32_t>& CScene::Damage() {
    damageWords.clear();
    for (uint32_t i = 0; i < damage->Count(); ++i) {
        const CiRect& r = (*damage)[i];
        // Four words per rectangle, so a caller gets the count by dividing the size by 4.
        damageWords.insert(damageWords.end(), {r.top, r.left, r.bottom, r.right});
    }
    return damageWords;
}

// Defined here because the header only forward-declares CImage.
uint32_t CScene::Width() const { return dest->width; }
uint32_t CScene::Height() const { return dest->height; }

} // namespace scene
