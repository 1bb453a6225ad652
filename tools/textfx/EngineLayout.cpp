/*
 * Copies shaped glyphs one by one into test kit records inside a new layout, then sets the line
 * count from the caller and hands over ownership.
 */
#include "EngineLayout.h"

#include "ToolError.h"

namespace tool {

namespace {

[[noreturn]] void NoMemory() {
    throw ToolError(kExitInternal, "the engine could not allocate the layout's records");
}

} // namespace

std::unique_ptr<CEngineLayout> BuildEngineLayout(const std::vector<EngineGlyph>& glyphs,
                                                 int32_t lineCount) {
    // The constructor is private and open to this friend function, which std::make_unique is not.
    std::unique_ptr<CEngineLayout> out(new CEngineLayout());
    for (const EngineGlyph& glyph : glyphs) {
        testkit::GlyphRecord r;
        r.width = glyph.width;
        r.height = glyph.height;
        r.pixels = glyph.pixels.data();
        r.x = glyph.x;
        r.y = glyph.y;
        r.originX = glyph.originX;
        r.originY = glyph.originY;
        r.cellWidth = glyph.cellWidth;
        r.cellHeight = glyph.cellHeight;
        r.cellX = glyph.cellX;
        r.cellY = glyph.cellY;
        r.cellAsGiven = true;
        const LayoutGlyph* g = out->text.Add(r);
        // A record that lacks either grid counts as failed too; out frees the partial layout when
        // the exception leaves.
        if (g == nullptr || g->glyphGrid == nullptr || g->cellGrid == nullptr) {
            NoMemory();
        }
    }
    // The text's own lines, not the builder's count of changes of y.
    out->text.Layout()->lineCount = lineCount;
    return out;
}

} // namespace tool
