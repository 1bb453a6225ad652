#include "EngineLayout.h"

#include <cstring>

#include "ToolError.h"
#include "host/CImage.h"

namespace tool {

namespace {

[[noreturn]] void NoMemory() {
    throw ToolError(kExitInternal, "the engine could not allocate the layout's records");
}

} // namespace

std::unique_ptr<CEngineLayout> BuildEngineLayout(const std::vector<EngineGlyph>& glyphs,
                                                 int32_t lineCount) {
    std::unique_ptr<CEngineLayout> out(new CEngineLayout());
    CEngineLayout& e = *out;
    e.list = new GlyphList();
    if (e.list == nullptr) {
        NoMemory();
    }
    for (const EngineGlyph& glyph : glyphs) {
        CImage* image = CImage::New(glyph.width, glyph.height);
        if (image == nullptr) {
            NoMemory();
        }
        e.images.push_back(image);
        for (uint32_t y = 0; y < glyph.height; ++y) {
            std::memcpy(image->PixelAt(0, static_cast<int32_t>(y)),
                        &glyph.pixels[static_cast<size_t>(y) * glyph.width],
                        glyph.width * sizeof(uint32_t));
        }
        image->originX = glyph.originX;
        image->originY = glyph.originY;
        CSpoolGrid* cell = new CSpoolGrid(glyph.cellWidth, glyph.cellHeight);
        if (cell == nullptr) {
            NoMemory();
        }
        e.cells.push_back(cell);
        cell->originX = glyph.cellX;
        cell->originY = glyph.cellY;
        LayoutGlyph* g = new LayoutGlyph();
        e.glyphs.push_back(g);
        g->cellGrid = cell;
        g->glyphGrid = image;
        g->x = glyph.x;
        g->y = glyph.y;
        if (!e.list->Append(&g, 1)) {
            NoMemory();
        }
    }
    e.layout.lineCount = lineCount;
    e.layout.glyphList = e.list;
    std::strcpy(e.target.modeTag, "None");
    return out;
}

CEngineLayout::~CEngineLayout() {
    delete list;
    for (LayoutGlyph* g : glyphs) {
        delete g;
    }
    for (CImage* image : images) {
        delete image;
    }
    for (CSpoolGrid* cell : cells) {
        delete cell;
    }
}

} // namespace tool
