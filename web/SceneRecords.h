// A laid-out text handed over as bytes, rebuilt into the records the engine
// fills for the module: one engine image per glyph, its cell grid, its
// position, the glyph list, the line count, the target and a destination.
// The browser page lays the text out with the browser's text engine and
// sends these bytes to the module built for WebAssembly; a native program
// reads the same bytes, so both play exactly the same records.
//
// Byte layout, little-endian, every field 32 bits:
//   'TFXS' (0x53584654), version 1, destination width, height,
//   target rectangle top, left, bottom, right, lineCount, glyph count,
//   then per glyph: x, y (floats), cell width, height, origin x, origin y,
//   glyph width, height, origin x, origin y, and width * height pixels of
//   four bytes R, G, B, coverage (not premultiplied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "host/Records.h"

class CImage;

namespace scene {

constexpr uint32_t kMagic = 0x53584654;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kMaxGlyphs = 20000;
constexpr uint32_t kMaxGlyphSide = 2048;

struct AnimatorDeleter {
    void operator()(CAnimator* a) const { delete a; }
};

class CScene {
public:
    // Null, and the reason in *error, when the bytes are not a whole scene.
    static std::unique_ptr<CScene> FromBytes(const uint8_t* data, size_t size, std::string* error);
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // The records an animator for this scene is built on.
    AnimTarget* Target() { return &target; }
    TextLayout* Layout() { return &layout; }
    // Takes the animator built on Target() and Layout() (null: none); the
    // previous one is deleted first.
    void Adopt(CAnimator* a);
    // As the engine plays a frame: the destination cleared to clearWord
    // (colour bytes R, G, B and alpha), the damage list emptied, then Render.
    // The animator's status, or -1 without an animator.
    int32_t Render(float t, uint32_t clearWord);
    bool HasAnimator() const { return animator != nullptr; }
    // The frame as RGBA bytes, as the preview tool reads it back: an opaque
    // background is the destination itself; with a transparent one the glyphs
    // were white over black, and the colour bytes are the coverage drawn,
    // which becomes the alpha of textColour (0xRRGGBB).
    const std::vector<uint8_t>& Picture(uint32_t textColour, bool transparent);
    // Damage of the last frame: top, left, bottom, right of each rectangle.
    const std::vector<int32_t>& Damage();

    uint32_t Width() const;
    uint32_t Height() const;

private:
    CScene() = default;

    AnimTarget target;
    TextLayout layout;
    GlyphList* list = nullptr;
    DirtyRectList* damage = nullptr;
    CImage* dest = nullptr;
    std::vector<std::unique_ptr<LayoutGlyph>> glyphs;
    std::vector<std::unique_ptr<CSpoolGrid>> cells;
    std::vector<CImage*> images;
    std::unique_ptr<CAnimator, AnimatorDeleter> animator;
    std::vector<uint8_t> picture;
    std::vector<int32_t> damageWords;
};

} // namespace scene
