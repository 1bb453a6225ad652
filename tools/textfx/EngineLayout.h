// The build step of a layout: glyphs that are already shaped, drawn and
// placed become the records an engine hands to an animation module (an
// AnimTarget, a TextLayout and its glyph list, one LayoutGlyph per glyph with
// a host image of its pixels and a cell grid). Nothing here knows fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/Records.h"
#include "testkit/EngineText.h"

#include "host/CImage.h"

namespace tool {

// One glyph as the engine receives it.
struct EngineGlyph {
    uint32_t width = 0;
    uint32_t height = 0;
    // Engine pixel words, row-major: alpha in bits 24..31, colour bytes 0..2
    // (R, G, B), not premultiplied.
    std::vector<uint32_t> pixels;
    float x = 0.0f; // layout position
    float y = 0.0f;
    int32_t originX = 0; // glyph grid origin members
    int32_t originY = 0;
    uint32_t cellWidth = 0;  // cell grid: size and origin (its top-left
    uint32_t cellHeight = 0; // relative to the glyph image's top-left)
    int32_t cellX = 0;
    int32_t cellY = 0;
};

// Owns the records of one layout, as an engine would: the test kit's
// builder, the same one the tests, benchmarks and fuzzers lay out with.
class CEngineLayout {
public:
    CEngineLayout(const CEngineLayout&) = delete;
    CEngineLayout& operator=(const CEngineLayout&) = delete;

    AnimTarget* Target() { return text.Target(); }
    TextLayout* Layout() { return text.Layout(); }
    size_t GlyphCount() const { return text.Count(); }
    LayoutGlyph* Glyph(size_t i) const { return text.Record(static_cast<uint32_t>(i)); }
    // The glyph grids are engine images with pixels.
    CImage* Pixels(size_t i) const { return static_cast<CImage*>(Glyph(i)->glyphGrid); }

private:
    friend std::unique_ptr<CEngineLayout> BuildEngineLayout(const std::vector<EngineGlyph>&,
                                                            int32_t);
    CEngineLayout() = default;

    testkit::EngineText text;
};

// The records of glyphs, in order, with lineCount lines and the mode tag
// "None"; the target rectangle is left empty for the caller to place.
// Throws ToolError(kExitInternal) when the engine has no memory.
std::unique_ptr<CEngineLayout> BuildEngineLayout(const std::vector<EngineGlyph>& glyphs,
                                                 int32_t lineCount);

} // namespace tool
