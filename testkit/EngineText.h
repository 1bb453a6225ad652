// Laid-out text in the engine's own records, built the way the engine builds
// them: a target, a layout whose glyph list holds one record per glyph, each
// record with an engine image of the glyph's pixels and a layout cell. Tests,
// benchmarks, fuzzers and the preview tool all lay out through this one
// builder, so that what the module is given is the same everywhere.
//
// Positions follow the engine: a record's x, y is its layout position; the
// glyph image's origin members place pixel (0, 0) relative to it; the cell's
// size and origin (its top-left relative to the glyph image's top-left) give
// the box the module turns and scales the glyph about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/Records.h"

class CImage;
class CSpoolGrid;

namespace testkit {

// width x height pixels, row-major, alpha in bits 24..31.
struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// An engine image of width x height holding pixels (row-major, width per
// row; null leaves the engine's zeros). Null when the engine cannot make it.
CImage* NewImage(uint32_t width, uint32_t height, const uint32_t* pixels);

// One record to build. The pixels are copied; they need not outlive the call.
struct GlyphRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t* pixels = nullptr;
    float x = 0.0f; // layout position
    float y = 0.0f;
    int32_t originX = 0; // glyph image origin members
    int32_t originY = 0;
    uint32_t cellWidth = 0;  // 0 = the glyph's width, unless cellAsGiven
    uint32_t cellHeight = 0; // 0 = the glyph's height, unless cellAsGiven
    // The cell's size taken as given, 0 included: a laid-out text's
    // zero-width marks have cells of no width.
    bool cellAsGiven = false;
    int32_t cellX = 0;
    int32_t cellY = 0;
    // Records an engine should never hand over, for robustness cases: a
    // glyph grid of the glyph's size without pixels, or none at all, and a
    // record without a cell.
    enum class Grid { kImage, kNoPixels, kNone } grid = Grid::kImage;
    bool cell = true;
};

// The records of one laid-out text, owned as the engine owns them.
class EngineText {
public:
    EngineText();
    ~EngineText();
    EngineText(const EngineText&) = delete;
    EngineText& operator=(const EngineText&) = delete;

    // Target rectangle (top, left, bottom, right) and mode tag (at most 15
    // characters are kept).
    void SetTarget(const CiRect& rect, const char* modeTag = "None");

    // Builds a record and appends it to the glyph list. The layout's line
    // count follows the records: one more whenever y differs from the last
    // record's. A grid the engine cannot make (only when a failure is
    // planned) is left null in the record. Returns the record, or null when
    // the list cannot grow (nothing is appended then).
    LayoutGlyph* Add(const GlyphRecord& spec);
    // Appends a null slot, as a broken engine might.
    void AddNull();
    // Builds a record and puts it in slot i in place of the one there, as an
    // engine does when it lays the text out again. The old record stays
    // alive (the engine frees records with the text, not before); under the
    // address sanitizer it is made unreadable, so that a module that kept it
    // is caught. False when i is past the count.
    bool Replace(uint32_t i, const GlyphRecord& spec);
    // Drops the last n slots of the list (fewer when it holds fewer).
    void Shrink(uint32_t n);

    // The slots past the list's count, up to its capacity, no longer belong
    // to the text: they point at a decoy record, and under the address
    // sanitizer are unreadable as well. The list calls above keep this state.
    void PoisonSlotsPastCount();
    // True while no module wrote to the decoy record or its grids.
    bool DecoyUntouched() const;

    AnimTarget* Target() { return &target; }
    TextLayout* Layout() { return &layout; }
    const AnimTarget* Target() const { return &target; }
    const TextLayout* Layout() const { return &layout; }
    GlyphList* List() { return list; }
    uint32_t Count() const;
    LayoutGlyph* Record(uint32_t i) const;
    // Line runs of the records added (a run starts at every change of y).
    int32_t LineRuns() const { return runs; }

private:
    LayoutGlyph* Build(const GlyphRecord& spec);
    void Unpoison();

    AnimTarget target;
    TextLayout layout;
    GlyphList* list = nullptr;
    std::vector<LayoutGlyph*> records; // every record built, replaced ones too
    std::vector<CSpoolGrid*> grids;    // every glyph grid and cell built
    std::vector<LayoutGlyph*> retired; // replaced records, unreadable under ASan
    LayoutGlyph decoy;
    uint8_t decoyBytes[sizeof(LayoutGlyph)];
    bool poisoned = false;
    bool anyRecord = false;
    float lastY = 0.0f;
    int32_t runs = 0;
};

} // namespace testkit
