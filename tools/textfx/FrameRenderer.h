// One animation as the engine plays it: an animator built on a laid-out
// text, a destination image and a damage list, and a frame read back into
// the tool's RGBA picture.
//
// How the destination is prepared and read. Before every frame the whole
// destination is cleared and the damage list emptied. The module blends
// colour into the destination and leaves its alpha byte meaningless (255 where
// it copied an opaque pixel, 0 where it blended), so:
//   opaque background: the destination starts as the background colour and
//     the module's colour bytes are the final picture (alpha 255);
//   transparent background: the glyphs are given white pixels and the
//     destination starts black, so every colour byte holds the coverage the
//     module drew; the picture is the text colour with that coverage as alpha.
//   transparent background, text with colour glyphs (emoji): the glyphs keep
//     their colours and every frame is drawn twice, over black and over
//     white; the difference gives the alpha, the black one the colour. (A
//     second draw at the same t does not move the glyphs, but at t = 0 an
//     effect prepares again, so Scatter and Spring draw fresh directions.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ModuleHost.h"
#include "Rgba.h"

class CImage;

namespace tool {

class CFont;
class CHostText;
struct TextStyle;

struct Backdrop {
    int width = 640;
    int height = 360;
    uint32_t colour = 0x1E2430; // 0xRRGGBB
    bool transparent = false;
};

struct Playback {
    uint32_t directionFlag = 1; // 1 entrance, 0 exit
    uint32_t fadeFlag = 0;
    uint32_t nameDecidesFade = 1;
};

// The colour glyphs must carry for this backdrop: the text colour, or white
// for a transparent backdrop (see above).
uint32_t GlyphColour(const Backdrop& backdrop, uint32_t textColour);

// text laid out as CFrameRenderer reads it on backdrop: in style's colour,
// or in GlyphColour when the backdrop is transparent and no glyph has
// colours of its own.
std::unique_ptr<CHostText> LayOutFor(const Backdrop& backdrop, CFont& font, const std::string& text,
                                     const TextStyle& style);

class CFrameRenderer {
public:
    // text must stay alive and be drawn by no other animator meanwhile.
    // Throws ToolError(kExitInternal) when the module returns no animator.
    CFrameRenderer(const CModuleHost& module, const std::string& effect, CHostText& text,
                   const Backdrop& backdrop, uint32_t textColour, const Playback& playback);
    ~CFrameRenderer();
    CFrameRenderer(const CFrameRenderer&) = delete;
    CFrameRenderer& operator=(const CFrameRenderer&) = delete;

    // Clears, renders at t and reads the frame back. Throws
    // ToolError(kExitInternal) when Render returns a non-zero status.
    void Render(float t, RgbaImage* frame);
    // The damage the last Render appended.
    const DirtyRectList& Damage() const { return *damage; }
    CImage* Destination() const { return dest; }

private:
    void ReadCoverage(RgbaImage* frame) const;
    void ReadOverBlackAndWhite(float t, RgbaImage* frame);
    void Draw(float t, uint32_t clear);

    std::string effect;
    Backdrop backdrop;
    uint32_t textColour;
    bool twoBackdrops = false;
    std::vector<uint32_t> overBlack;
    AnimatorPtr animator;
    CImage* dest = nullptr;
    DirtyRectList* damage = nullptr;
};

// Outlines every rectangle of damage on frame, in colour.
void DrawDamage(RgbaImage* frame, const DirtyRectList& damage, uint32_t colour);
// A colour that stands out against both background and text.
uint32_t ContrastColour(uint32_t background, uint32_t text);

} // namespace tool
