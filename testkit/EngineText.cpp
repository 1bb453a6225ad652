/*
 * Builds glyph records for tests and keeps them alive until the EngineText object is destroyed.
 * Add and Replace both go through Build, which makes the grids, fills the record and files each in
 * an owning vector; the glyph list itself holds plain pointers to those records. Slots past the
 * list's count can be pointed at a decoy and made unreadable, so a member that changes the list's
 * length first lifts that state and then restores it for the new count and capacity.
 */
#include "testkit/EngineText.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "host/CImage.h"
#include "host/CSpoolGrid.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESTKIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTKIT_ASAN 1
#endif
#endif

#if TESTKIT_ASAN
#include <sanitizer/asan_interface.h>
#define TESTKIT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TESTKIT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TESTKIT_POISON(p, n) ((void)(p), (void)(n))
#define TESTKIT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace testkit {

static_assert(std::is_trivially_copyable<LayoutGlyph>::value,
              "a record is plain bytes: the decoy is set and compared whole");

CImage* NewImage(uint32_t width, uint32_t height, const uint32_t* pixels) {
    CImage* image = CImage::New(width, height);
    if (image == nullptr || pixels == nullptr || !image->HasPixels()) {
        return image;
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(image->PixelAt(0, static_cast<int32_t>(y)),
                    pixels + static_cast<size_t>(y) * width, width * sizeof(uint32_t));
    }
    return image;
}

EngineText::EngineText() {
    std::snprintf(target.modeTag, sizeof target.modeTag, "%s", "None");
    list = new GlyphList();
    layout.glyphList = list;
    // A decoy that looks like any record; only a module that reads past the
    // list's count could reach it. Every byte is set, padding too, so that
    // comparing it whole reads nothing undefined.
    std::memset(static_cast<void*>(&decoy), 0, sizeof decoy);
    decoy.x = 1.0e4f;
    decoy.y = 1.0e4f;
    decoy.prevDamage = CiRect(11, 13, 17, 19);
    for (size_t b = 0; b < sizeof decoy.engineState0; ++b) {
        decoy.engineState0[b] = static_cast<uint8_t>(0xD0 + b);
    }
    // The snapshot is taken after the last field is set; a field changed below this line would
    // make DecoyUntouched report a write.
    std::memcpy(decoyBytes, &decoy, sizeof decoyBytes);
}

// Poison is lifted before anything is freed. Retired records also sit in records, so they are made
// readable here but deleted once, through records.
EngineText::~EngineText() {
    Unpoison();
    for (LayoutGlyph* g : retired) {
        TESTKIT_UNPOISON(g, sizeof *g);
    }
    for (LayoutGlyph* g : records) {
        delete g;
    }
    for (CSpoolGrid* grid : grids) {
        delete grid;
    }
    delete list;
}

void EngineText::SetTarget(const CiRect& rect, const char* modeTag) {
    target.rect = rect;
    std::memset(target.modeTag, 0, sizeof target.modeTag);
    std::snprintf(target.modeTag, sizeof target.modeTag, "%s", modeTag != nullptr ? modeTag : "");
}

// The record and its grids are owned from here on, whether or not they reach the list, so a failed
// append leaks nothing.
LayoutGlyph* EngineText::Build(const GlyphRecord& spec) {
    CSpoolGrid* grid = nullptr;
    if (spec.grid == GlyphRecord::Grid::kImage) {
        grid = NewImage(spec.width, spec.height, spec.pixels);
    } else if (spec.grid == GlyphRecord::Grid::kNoPixels) {
        grid = new CSpoolGrid(spec.width, spec.height);
    }
    // A grid the engine could not make leaves a record without one, which
    // the module must survive as well.
    if (grid != nullptr) {
        grid->originX = spec.originX;
        grid->originY = spec.originY;
        grids.push_back(grid);
    }
    CSpoolGrid* cell = nullptr;
    if (spec.cell) {
        // A size of 0 falls back to the glyph's: width 20 with cellWidth 0 gives a cell 20 wide,
        // or 0 wide when cellAsGiven is set.
        cell = new CSpoolGrid(spec.cellWidth != 0 || spec.cellAsGiven ? spec.cellWidth : spec.width,
                              spec.cellHeight != 0 || spec.cellAsGiven ? spec.cellHeight
                                                                       : spec.height);
        if (cell != nullptr) {
            cell->originX = spec.cellX;
            cell->originY = spec.cellY;
            grids.push_back(cell);
        }
    }
    LayoutGlyph* g = new LayoutGlyph();
    g->glyphGrid = grid;
    g->cellGrid = cell;
    g->x = spec.x;
    g->y = spec.y;
    records.push_back(g);
    return g;
}

LayoutGlyph* EngineText::Add(const GlyphRecord& spec) {
    LayoutGlyph* g = Build(spec);
    const bool wasPoisoned = poisoned;
    // Append may write the slot just past the count or move the storage, so the poison must be
    // lifted while Data and capacity still describe the old block.
    Unpoison();
    const bool appended = list->Append(&g, 1);
    if (wasPoisoned) {
        PoisonSlotsPastCount();
    }
    if (!appended) {
        return nullptr;
    }
    // y is compared with that of the last record added, not with earlier ones: y values 0, 0, 10,
    // 0 make three runs.
    const bool newRun = !anyRecord || spec.y != lastY;
    runs += newRun ? 1 : 0;
    anyRecord = true;
    lastY = spec.y;
    if (newRun && layout.lineCount < INT32_MAX) {
        ++layout.lineCount; // a count set by hand may already be at the end of the range
    }
    return g;
}

void EngineText::AddNull() {
    LayoutGlyph* none = nullptr;
    const bool wasPoisoned = poisoned;
    Unpoison();
    list->Append(&none, 1);
    if (wasPoisoned) {
        PoisonSlotsPastCount();
    }
}

bool EngineText::Replace(uint32_t i, const GlyphRecord& spec) {
    if (i >= list->Count()) {
        return false;
    }
    LayoutGlyph* g = Build(spec);
    LayoutGlyph* old = (*list)[i];
    (*list)[i] = g;
    if (old != nullptr && old != &decoy) {
        retired.push_back(old);
        TESTKIT_POISON(old, sizeof *old);
    }
    return true;
}

void EngineText::Shrink(uint32_t n) {
    const bool wasPoisoned = poisoned;
    Unpoison();
    const uint32_t count = list->Count();
    if (n > count) {
        n = count;
    }
    if (n != 0) {
        // With 5 slots and n = 2 this removes slots 3 and 4; the records behind them stay owned by
        // records.
        list->Remove(count - n, n);
    }
    if (wasPoisoned) {
        PoisonSlotsPastCount();
    }
}

void EngineText::PoisonSlotsPastCount() {
    // Slots poisoned by an earlier call must be writable again before the loop stores the decoy in
    // them.
    Unpoison();
    LayoutGlyph** data = list->Data();
    if (data == nullptr || list->capacity <= list->count) {
        // The flag is set even with no spare slot, so that a later Add that grows the list poisons
        // the new spare slots.
        poisoned = true;
        return;
    }
    for (uint32_t i = list->count; i < list->capacity; ++i) {
        data[i] = &decoy;
    }
    TESTKIT_POISON(data + list->count, (list->capacity - list->count) * sizeof(LayoutGlyph*));
    poisoned = true;
}

void EngineText::Unpoison() {
    if (poisoned && list->Data() != nullptr) {
        TESTKIT_UNPOISON(list->Data(), list->capacity * sizeof(LayoutGlyph*));
    }
    poisoned = false;
}

bool EngineText::DecoyUntouched() const {
    return std::memcmp(&decoy, decoyBytes, sizeof decoyBytes) == 0;
}

uint32_t EngineText::Count() const { return list->Count(); }

LayoutGlyph* EngineText::Record(uint32_t i) const { return (*list)[i]; }

} // namespace testkit
