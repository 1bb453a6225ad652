// Records the engine hands to animation modules, as the module reads and
// writes them. Members not named here are the engine's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CSpoolGrid.h"
#include "host/CSymbolTable.h"
#include "host/CiRect.h"
#include "host/DynTable.h"

// The engine object a module is registered with: its symbol table is embedded
// at byte 0x38.
struct CModuleOwner {
    uint8_t engineState[0x38] = {};
    CSymbolTable symbols; // 0x38
};

// Passed to a module's entry function.
struct PluginEnv {
    uint32_t version = 1;          // 0x00
    CModuleOwner* owner = nullptr; // 0x04
};

// Where the text goes.
struct AnimTarget {
    uint8_t engineState0[8] = {};
    CiRect rect; // 0x08 destination rectangle; top-left = text origin
    uint8_t engineState1[0x18] = {};
    char modeTag[16] = {}; // 0x30 NUL-terminated mode name
};

// One laid-out glyph.
struct LayoutGlyph {
    uint8_t engineState0[0x0C] = {};
    CSpoolGrid* cellGrid = nullptr;  // 0x0C layout cell (size and origin only)
    CSpoolGrid* glyphGrid = nullptr; // 0x10 the glyph's pixels
    uint8_t engineState1[0x08] = {};
    float x = 0.0f; // 0x1C layout position
    float y = 0.0f; // 0x20
    uint8_t engineState2[4] = {};
    float motionScratch[9] = {}; // 0x28 position, velocity, acceleration (x, y, z each)
    uint8_t engineState3[4] = {};
    CiRect prevDamage; // 0x50 area covered at the last draw
};

typedef CDynTable<LayoutGlyph*> GlyphList;
typedef CDynTable<CiRect> DirtyRectList;

// The laid-out text.
struct TextLayout {
    uint8_t engineState0[0x40] = {};
    int32_t lineCount = 0; // 0x40
    uint8_t engineState1[0x3C] = {};
    GlyphList* glyphList = nullptr; // 0x80
};

#if ZELPH_LAYOUT_32
static_assert(offsetof(CModuleOwner, symbols) == 0x38, "owner's symbol table at 0x38");
static_assert(offsetof(PluginEnv, owner) == 0x04, "PluginEnv owner at 0x04");
static_assert(offsetof(AnimTarget, rect) == 0x08, "AnimTarget rect at 0x08");
static_assert(offsetof(AnimTarget, modeTag) == 0x30, "AnimTarget modeTag at 0x30");
static_assert(offsetof(TextLayout, lineCount) == 0x40, "TextLayout lineCount at 0x40");
static_assert(offsetof(TextLayout, glyphList) == 0x80, "TextLayout glyphList at 0x80");
static_assert(offsetof(LayoutGlyph, cellGrid) == 0x0C, "LayoutGlyph cellGrid at 0x0C");
static_assert(offsetof(LayoutGlyph, glyphGrid) == 0x10, "LayoutGlyph glyphGrid at 0x10");
static_assert(offsetof(LayoutGlyph, x) == 0x1C, "LayoutGlyph x at 0x1C");
static_assert(offsetof(LayoutGlyph, y) == 0x20, "LayoutGlyph y at 0x20");
static_assert(offsetof(LayoutGlyph, motionScratch) == 0x28, "LayoutGlyph motionScratch at 0x28");
static_assert(offsetof(LayoutGlyph, prevDamage) == 0x50, "LayoutGlyph prevDamage at 0x50");
static_assert(offsetof(GlyphList, count) == 0x30, "glyph list count at 0x30");
#endif
