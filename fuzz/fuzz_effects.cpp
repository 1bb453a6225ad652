// The whole module as an engine drives it: one to three animations, each
// with an effect name, flags, a target and a laid-out text of 0 to 300
// glyphs, drawn into one destination, then a sequence of frames and engine
// actions: Render, Invalidate and Spare, moving a target, resizing the
// destination, growing, shortening and re-laying the glyph lists, and an
// engine failure at the allocation or resize the input chooses. After every
// call the properties an engine relies on are checked, and the same case is
// run twice to prove the frames depend on the input alone.
//
// The host behaves like a real one: before every frame it clears the
// destination to its background, lets every animator draw, and then
// repaints its screen only inside the rectangles reported since it last
// did; after a frame in which every Render succeeded the screen must equal
// the frame. It repaints all of it after a resize, after re-laying a text
// and after a Render it gave no damage list, and it repaints where the
// glyphs it drops from a list were drawn last (their records' previous
// damage). The checks pass over the whole destination a few times per
// call, so a case stops after renders of about 32 million destination
// pixels: a case that still takes seconds is slow in the module.
//
// Input (see FuzzSupport.h for the pickers):
//   u8 kernel set of the first run; the rerun takes the next one, so the
//      frames of every kernel variant are compared with each other
//   u8 animations: 1 + s % 3; per animation:
//     u8 name selector: < 212 catalogue entry (s % 53); < 250 a near miss of
//        entry u8 % 53 (u8 % 5: case flipped, trailing space, last character
//        dropped, " 2" appended, or u8 % 64 raw bytes); < 253 ""; else null
//     flags: directionFlag, fadeFlag (PickFlag), ignoredValue (PickCoord),
//        ignoredFlag (PickFlag), nameDecidesFade (PickFlag)
//     u8 target selector: 255 null target; s % 4 mode tag "None", "Fade",
//        "Other", or 16 raw bytes; then the rectangle, 4 x PickInt
//     u8 layout selector: 255 null layout, 254 layout without glyph list
//     u8 lineCount selector: < 200 the number of line runs; 200..204 the
//        values 0, -1, INT32_MAX, INT32_MIN, 1; else PickInt
//     u8 glyph count: < 224 s % 24; < 248 u16 % 301; else 100 + u16 % 201;
//        each glyph a glyph record (below)
//   destination: u8 selector: < 240 width and height u8 % 129 each; < 250
//      u16 % 2049 each; else u8 % 3 each; then u8 fill kind, u32 fill seed
//   u8 failure: < 176 none; < 216 the allocation number 1 + u16 % 4096
//      from construction on fails; else the resize number 1 + u16 % 1024
//   u8 operation count: s % 48; per operation u8 kind, then what it reads:
//      < 120 frame: Render(PickProgress) of every animator
//      < 130 Invalidate (u8 animator)       < 136 Spare (u8 animator)
//      < 142 the engine empties the damage list
//      < 150 the list of u8 animator loses u8 % 4 slots
//      < 158 the list of u8 animator gains u8 % 8 glyph records
//      < 166 slot u16 of u8 animator's list gets a new glyph record, and
//            the animator is invalidated
//      < 176 u8 animator's target moves by (PickInt, PickInt)
//      < 186 destination resized: u8 % 129 (or, with u8 >= 224, u16 % 2049)
//            each way
//      < 194 Render(PickProgress) of u8 animator with no destination
//      < 202 frame without a damage list
//      else frame
//   glyph record: u8 width % 97, u8 height % 97, u8 pattern, u32 colour,
//      u32 seed, u8 px, u8 py (MakeGlyphPixels), x = PickCoord, u8 y
//      selector (< 128 the previous glyph's y, < 192 that plus 20, else
//      PickCoord), u8 glyph flags: bit 0 grid origin (2 x PickInt), bit 1
//      cell (u8 w, u8 h, 2 x PickInt); (flags >> 4) == 15 makes a broken
//      record, flags & 3: 0 null record, 1 null glyph grid, 2 null cell
//      grid, 3 grid without pixels
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TxAnimator.h"
#include "effects/BlurInAnimator.h"
#include "fuzz/FuzzSupport.h"
#include "glyph/DImage.h"
#include "host/CImage.h"
#include "host/HostFaults.h"
#include "host/Records.h"
#include "motion/RandomTable.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "testkit/EngineText.h"

namespace {

using fuzz::ByteReader;

constexpr uint32_t kMaxAnimations = 3;

enum class OpKind {
    Frame,
    FrameNoDamage,
    RenderNoDest,
    Invalidate,
    Spare,
    ClearDamage,
    ShrinkList,
    GrowList,
    Replace,
    MoveTarget,
    ResizeDest
};

enum class Broken { None, NullRecord, NullGlyphGrid, NullCellGrid, NoPixels };

struct GlyphPlan {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    float x = 0.0f;
    float y = 0.0f;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t cellWidth = 0;
    uint32_t cellHeight = 0;
    int32_t cellX = 0;
    int32_t cellY = 0;
    Broken broken = Broken::None;
};

struct Op {
    OpKind kind = OpKind::Frame;
    float t = 0.0f;
    uint32_t who = 0; // animator
    uint32_t n = 0;   // slots, slot index, width
    uint32_t m = 0;   // height
    int32_t dx = 0;
    int32_t dy = 0;
    std::vector<GlyphPlan> glyphs;
};

struct AnimPlan {
    bool nullName = false;
    std::string name;
    uint32_t directionFlag = 0;
    uint32_t fadeFlag = 0;
    float ignoredValue = 0.0f;
    uint32_t ignoredFlag = 0;
    uint32_t nameDecidesFade = 0;
    bool nullTarget = false;
    CiRect rect;
    char modeTag[16] = {};
    bool nullLayout = false;
    bool nullList = false;
    bool lineRuns = true;
    int32_t lineCount = 0;
    std::vector<GlyphPlan> glyphs;
};

enum class Failure { None, Allocation, Resize };

struct Plan {
    uint8_t kernels = 0;
    std::vector<AnimPlan> anims;
    uint32_t destWidth = 0;
    uint32_t destHeight = 0;
    uint8_t destFill = 0;
    uint32_t destSeed = 0;
    Failure failure = Failure::None;
    uint32_t failAt = 0;
    std::vector<Op> ops;
};

std::string NearMiss(ByteReader& in) {
    std::string name = kAnimCatalog[in.U8() % kCatalogEffects].name;
    const uint8_t kind = in.U8();
    switch (kind % 5) {
    case 0:
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return name;
    case 1:
        return name + " ";
    case 2:
        name.pop_back();
        return name;
    case 3:
        return name + " 2";
    default: {
        std::string raw;
        const uint32_t n = in.U8() % 64u;
        for (uint32_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(in.U8());
            if (c == '\0') {
                break;
            }
            raw.push_back(c);
        }
        return raw;
    }
    }
}

GlyphPlan ReadGlyph(ByteReader& in, float* lastY) {
    GlyphPlan g;
    fuzz::GlyphPixels p = fuzz::ReadGlyphPixels(in);
    g.width = p.width;
    g.height = p.height;
    g.pixels = std::move(p.pixels);
    g.x = fuzz::PickCoord(in);
    const uint8_t ySel = in.U8();
    if (ySel < 128) {
        g.y = *lastY;
    } else if (ySel < 192) {
        g.y = *lastY + 20.0f;
    } else {
        g.y = fuzz::PickCoord(in);
    }
    *lastY = g.y;
    const uint8_t flags = in.U8();
    if (flags & 1) {
        g.originX = fuzz::PickInt(in);
        g.originY = fuzz::PickInt(in);
    }
    if (flags & 2) {
        g.cellWidth = in.U8();
        g.cellHeight = in.U8();
        g.cellX = fuzz::PickInt(in);
        g.cellY = fuzz::PickInt(in);
    }
    if ((flags >> 4) == 15) {
        static const Broken kBroken[] = {Broken::NullRecord, Broken::NullGlyphGrid,
                                         Broken::NullCellGrid, Broken::NoPixels};
        g.broken = kBroken[flags & 3];
    }
    return g;
}

AnimPlan ReadAnimation(ByteReader& in) {
    AnimPlan a;
    const uint8_t nameSel = in.U8();
    if (nameSel < 212) {
        a.name = kAnimCatalog[nameSel % kCatalogEffects].name;
    } else if (nameSel < 250) {
        a.name = NearMiss(in);
    } else if (nameSel < 253) {
        a.name.clear();
    } else {
        a.nullName = true;
    }
    a.directionFlag = fuzz::PickFlag(in);
    a.fadeFlag = fuzz::PickFlag(in);
    a.ignoredValue = fuzz::PickCoord(in);
    a.ignoredFlag = fuzz::PickFlag(in);
    a.nameDecidesFade = fuzz::PickFlag(in);

    const uint8_t targetSel = in.U8();
    a.nullTarget = targetSel == 255;
    static const char* const kTags[] = {"None", "Fade", "Other"};
    if (targetSel % 4 < 3) {
        std::strncpy(a.modeTag, kTags[targetSel % 4], sizeof a.modeTag - 1);
    } else {
        for (char& c : a.modeTag) {
            c = static_cast<char>(in.U8());
        }
    }
    a.rect.top = fuzz::PickInt(in);
    a.rect.left = fuzz::PickInt(in);
    a.rect.bottom = fuzz::PickInt(in);
    a.rect.right = fuzz::PickInt(in);

    const uint8_t layoutSel = in.U8();
    a.nullLayout = layoutSel == 255;
    a.nullList = layoutSel == 254;
    const uint8_t lineSel = in.U8();
    if (lineSel >= 200) {
        a.lineRuns = false;
        static const int32_t kLineCounts[] = {0, -1, INT32_MAX, INT32_MIN, 1};
        a.lineCount = lineSel < 205 ? kLineCounts[lineSel - 200] : fuzz::PickInt(in);
    }
    const uint8_t countSel = in.U8();
    uint32_t count = countSel % 24u;
    if (countSel >= 248) {
        count = 100u + in.U16() % 201u;
    } else if (countSel >= 224) {
        count = in.U16() % 301u;
    }
    float lastY = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        a.glyphs.push_back(ReadGlyph(in, &lastY));
    }
    return a;
}

Plan Decode(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    Plan plan;
    plan.kernels = in.U8();
    const uint32_t anims = 1u + in.U8() % kMaxAnimations;
    for (uint32_t k = 0; k < anims; ++k) {
        plan.anims.push_back(ReadAnimation(in));
    }
    const uint8_t destSel = in.U8();
    if (destSel < 240) {
        plan.destWidth = in.U8() % 129u;
        plan.destHeight = in.U8() % 129u;
    } else if (destSel < 250) {
        plan.destWidth = in.U16() % 2049u;
        plan.destHeight = in.U16() % 2049u;
    } else {
        plan.destWidth = in.U8() % 3u;
        plan.destHeight = in.U8() % 3u;
    }
    plan.destFill = in.U8();
    plan.destSeed = in.U32();

    const uint8_t failSel = in.U8();
    if (failSel >= 216) {
        plan.failure = Failure::Resize;
        plan.failAt = 1u + in.U16() % 1024u;
    } else if (failSel >= 176) {
        plan.failure = Failure::Allocation;
        plan.failAt = 1u + in.U16() % 4096u;
    }

    const uint32_t opCount = in.U8() % 48u;
    for (uint32_t i = 0; i < opCount; ++i) {
        const uint8_t k = in.U8();
        Op op;
        if (k < 120) {
            op.t = fuzz::PickProgress(in);
        } else if (k < 130) {
            op.kind = OpKind::Invalidate;
            op.who = in.U8();
        } else if (k < 136) {
            op.kind = OpKind::Spare;
            op.who = in.U8();
        } else if (k < 142) {
            op.kind = OpKind::ClearDamage;
        } else if (k < 150) {
            op.kind = OpKind::ShrinkList;
            op.who = in.U8();
            op.n = in.U8() % 4u;
        } else if (k < 158) {
            op.kind = OpKind::GrowList;
            op.who = in.U8();
            float lastY = 0.0f;
            const uint32_t n = in.U8() % 8u;
            for (uint32_t g = 0; g < n; ++g) {
                op.glyphs.push_back(ReadGlyph(in, &lastY));
            }
        } else if (k < 166) {
            op.kind = OpKind::Replace;
            op.who = in.U8();
            op.n = in.U16();
            float lastY = 0.0f;
            op.glyphs.push_back(ReadGlyph(in, &lastY));
        } else if (k < 176) {
            op.kind = OpKind::MoveTarget;
            op.who = in.U8();
            op.dy = fuzz::PickInt(in);
            op.dx = fuzz::PickInt(in);
        } else if (k < 186) {
            op.kind = OpKind::ResizeDest;
            if (in.U8() >= 224) {
                op.n = in.U16() % 2049u;
                op.m = in.U16() % 2049u;
            } else {
                op.n = in.U8() % 129u;
                op.m = in.U8() % 129u;
            }
        } else if (k < 194) {
            op.kind = OpKind::RenderNoDest;
            op.who = in.U8();
            op.t = fuzz::PickProgress(in);
        } else if (k < 202) {
            op.kind = OpKind::FrameNoDamage;
            op.t = fuzz::PickProgress(in);
        } else {
            op.t = fuzz::PickProgress(in);
        }
        plan.ops.push_back(std::move(op));
    }
    return plan;
}

// What the module must leave as it found it in one glyph's engine objects.
struct GridState {
    int32_t originX;
    int32_t originY;
    CiRect activeArea;
    uint32_t width;
    uint32_t height;
    uint8_t* pixels;
    int32_t pitch;
    uint32_t lockCount;
};

GridState StateOf(const CSpoolGrid& g) {
    return GridState{g.originX, g.originY, g.activeArea, g.width,
                     g.height,  g.pixels,  g.pitch,      g.lockCount};
}

bool operator==(const GridState& a, const GridState& b) {
    return a.originX == b.originX && a.originY == b.originY && a.activeArea == b.activeArea &&
           a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
           a.pitch == b.pitch && a.lockCount == b.lockCount;
}

FUZZ_NO_COVERAGE std::vector<uint32_t> PixelsOf(const CSpoolGrid& g) {
    std::vector<uint32_t> out;
    if (!g.HasPixels()) {
        return out;
    }
    for (uint32_t y = 0; y < g.height; ++y) {
        const uint32_t* row = g.PixelAt(0, static_cast<int32_t>(y));
        out.insert(out.end(), row, row + g.width);
    }
    return out;
}

// The engine's side of one animation: its target and text, built from a
// plan, and what the module must not change in them.
class Text {
public:
    explicit Text(const AnimPlan& plan) {
        text.SetTarget(plan.rect);
        std::memcpy(text.Target()->modeTag, plan.modeTag, sizeof plan.modeTag);
        for (const GlyphPlan& gp : plan.glyphs) {
            Add(gp);
        }
        if (!plan.lineRuns) {
            text.Layout()->lineCount = plan.lineCount;
        }
        if (plan.nullList) {
            text.Layout()->glyphList = nullptr;
        }
        text.PoisonSlotsPastCount();
        Saw();
    }

    // A glyph record as the plan describes it; a broken one as it says.
    void Add(const GlyphPlan& gp) {
        if (gp.broken == Broken::NullRecord) {
            text.AddNull();
            return;
        }
        LayoutGlyph* g = text.Add(Record(gp));
        if (g != nullptr) {
            Fill(g);
            Watch(g);
        }
    }

    void Replace(uint32_t slot, const GlyphPlan& gp) {
        if (text.Count() == 0) {
            return;
        }
        slot %= text.Count();
        if (gp.broken == Broken::NullRecord) {
            return; // the slot keeps its record: a replacement is always a record
        }
        Forget(text.Record(slot));
        if (text.Replace(slot, Record(gp))) {
            Fill(text.Record(slot));
            Watch(text.Record(slot));
        }
    }

    // Drops the last n slots; returns where their glyphs were drawn last,
    // which the engine reads from its own records to repaint there.
    std::vector<CiRect> Shrink(uint32_t n) {
        std::vector<CiRect> areas;
        for (uint32_t i = n < text.Count() ? text.Count() - n : 0; i < text.Count(); ++i) {
            if (text.Record(i) != nullptr) {
                areas.push_back(text.Record(i)->prevDamage);
            }
        }
        text.Shrink(n);
        Saw();
        return areas;
    }

    void Grow(const std::vector<GlyphPlan>& glyphs) {
        for (const GlyphPlan& gp : glyphs) {
            Add(gp);
        }
        Saw();
    }

    void Move(int32_t dy, int32_t dx) {
        CiRect& r = text.Target()->rect;
        r.top = static_cast<int32_t>(static_cast<uint32_t>(r.top) + static_cast<uint32_t>(dy));
        r.bottom =
            static_cast<int32_t>(static_cast<uint32_t>(r.bottom) + static_cast<uint32_t>(dy));
        r.left = static_cast<int32_t>(static_cast<uint32_t>(r.left) + static_cast<uint32_t>(dx));
        r.right =
            static_cast<int32_t>(static_cast<uint32_t>(r.right) + static_cast<uint32_t>(dx));
        Saw();
    }

    // Everything the module must not change in the engine's records: all of
    // every glyph record but its previous damage and motion scratch, the
    // glyph grids' state and pixels, the cell grids, target and layout.
    FUZZ_NO_COVERAGE void Check(bool withPixels) const {
        FUZZ_CHECK(std::memcmp(text.Target(), &savedTarget, sizeof savedTarget) == 0,
                   "target record unchanged");
        FUZZ_CHECK(std::memcmp(text.Layout(), &savedLayout, sizeof savedLayout) == 0,
                   "layout record unchanged");
        FUZZ_CHECK(text.DecoyUntouched(), "no slot past the list's count written through");
        for (const Saved& s : saved) {
            const LayoutGlyph* g = s.record;
            // Byte for byte, padding included, but for the two fields the module owns.
            uint8_t expected[sizeof(LayoutGlyph)];
            std::memcpy(expected, s.bytes, sizeof expected);
            std::memcpy(expected + offsetof(LayoutGlyph, prevDamage), &g->prevDamage,
                        sizeof g->prevDamage);
            std::memcpy(expected + offsetof(LayoutGlyph, motionScratch), g->motionScratch,
                        sizeof g->motionScratch);
            FUZZ_CHECK(std::memcmp(expected, g, sizeof expected) == 0, "glyph record unchanged");
            if (g->glyphGrid != nullptr) {
                FUZZ_CHECK(StateOf(*g->glyphGrid) == s.grid,
                           "glyph grid origin, active area and storage as before");
                FUZZ_CHECK(!withPixels || PixelsOf(*g->glyphGrid) == s.pixels,
                           "glyph pixels unchanged");
            }
            if (g->cellGrid != nullptr) {
                FUZZ_CHECK(StateOf(*g->cellGrid) == s.cell, "cell grid unchanged");
            }
        }
    }

    AnimTarget* Target() { return text.Target(); }
    TextLayout* Layout() { return text.Layout(); }
    GlyphList* List() { return text.Layout()->glyphList; }
    uint32_t Count() const { return text.Count(); }
    const testkit::EngineText& Records() const { return text; }

    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

private:
    struct Saved {
        const LayoutGlyph* record = nullptr;
        uint8_t bytes[sizeof(LayoutGlyph)];
        GridState grid{};
        GridState cell{};
        std::vector<uint32_t> pixels;
    };

    static testkit::GlyphRecord Record(const GlyphPlan& gp) {
        testkit::GlyphRecord r;
        r.width = gp.width;
        r.height = gp.height;
        r.pixels = gp.pixels.data();
        r.x = gp.x;
        r.y = gp.y;
        r.originX = gp.originX;
        r.originY = gp.originY;
        r.cellWidth = gp.cellWidth;
        r.cellHeight = gp.cellHeight;
        r.cellX = gp.cellX;
        r.cellY = gp.cellY;
        if (gp.broken == Broken::NullGlyphGrid) {
            r.grid = testkit::GlyphRecord::Grid::kNone;
        } else if (gp.broken == Broken::NoPixels) {
            r.grid = testkit::GlyphRecord::Grid::kNoPixels;
        }
        r.cell = gp.broken != Broken::NullCellGrid;
        return r;
    }

    // Whatever the engine left in a new record: the module resets the
    // previous damage's extent when it builds its tables, and never reads
    // the engine's bytes.
    void Fill(LayoutGlyph* g) {
        const uint32_t i = static_cast<uint32_t>(saved.size());
        g->prevDamage = CiRect(static_cast<int32_t>(i % 64), -7, 100, 5);
        for (size_t b = 0; b < sizeof g->engineState0; ++b) {
            g->engineState0[b] = static_cast<uint8_t>(i + b);
        }
    }

    void Watch(const LayoutGlyph* g) {
        Saved s;
        s.record = g;
        std::memcpy(s.bytes, g, sizeof s.bytes);
        if (g->glyphGrid != nullptr) {
            s.grid = StateOf(*g->glyphGrid);
            s.pixels = PixelsOf(*g->glyphGrid);
        }
        if (g->cellGrid != nullptr) {
            s.cell = StateOf(*g->cellGrid);
        }
        saved.push_back(std::move(s));
    }

    // A record the engine replaced is no longer the module's to read.
    void Forget(const LayoutGlyph* g) {
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i].record == g) {
                saved.erase(saved.begin() + static_cast<ptrdiff_t>(i));
                return;
            }
        }
    }

    // The engine's own changes to target and layout are the new reference.
    void Saw() {
        std::memcpy(&savedTarget, text.Target(), sizeof savedTarget);
        std::memcpy(&savedLayout, text.Layout(), sizeof savedLayout);
    }

    testkit::EngineText text;
    std::vector<Saved> saved;
    AnimTarget savedTarget;
    TextLayout savedLayout;
};

// The host's screen: repainted from the frame only inside the rectangles
// the module reported, or wholly when the host has reason to.
class Screen {
public:
    void Resize(uint32_t width, uint32_t height) {
        w = width;
        h = height;
        pixels.assign(static_cast<size_t>(w) * h, 0u);
        whole = true;
        pending.clear();
    }
    void RepaintAll() { whole = true; }
    void Note(const CiRect* rects, uint32_t count) { pending.insert(pending.end(), rects, rects + count); }

    // Repaints from frame and, when checked, requires the two to agree.
    FUZZ_NO_COVERAGE void Present(const std::vector<uint32_t>& frame, bool check) {
        if (whole) {
            pixels = frame;
            whole = false;
            pending.clear();
            return;
        }
        // Only the rows the rectangles reach are repainted.
        int64_t top = h;
        int64_t bottom = 0;
        for (const CiRect& r : pending) {
            if (r.bottom > r.top && r.right > r.left) {
                top = std::min<int64_t>(top, std::max<int64_t>(r.top, 0));
                bottom = std::max<int64_t>(bottom, std::min<int64_t>(r.bottom, h));
            }
        }
        if (top < bottom) {
            std::vector<CiRect> shifted = pending;
            for (CiRect& r : shifted) {
                r.top = static_cast<int32_t>(std::max<int64_t>(int64_t{r.top} - top, 0));
                r.bottom = static_cast<int32_t>(std::max<int64_t>(int64_t{r.bottom} - top, 0));
            }
            const uint32_t rows = static_cast<uint32_t>(bottom - top);
            const std::vector<uint8_t> cover =
                fuzz::CoverMask(w, rows, shifted.data(), shifted.size());
            const size_t first = static_cast<size_t>(top) * w;
            for (size_t i = 0; i < cover.size(); ++i) {
                if (cover[i] != 0) {
                    pixels[first + i] = frame[first + i];
                }
            }
        }
        pending.clear();
        if (!check || pixels == frame) {
            return;
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != frame[i]) {
                std::fprintf(stderr,
                             "screen pixel (%zu, %zu) shows %08x, the frame %08x: a change "
                             "outside every rectangle reported since the last frame\n",
                             i % w, i / w, pixels[i], frame[i]);
                FUZZ_CHECK(false, "a screen repainted inside the reported rectangles is the frame");
            }
        }
    }

private:
    uint32_t w = 0;
    uint32_t h = 0;
    std::vector<uint32_t> pixels;
    std::vector<CiRect> pending;
    bool whole = true;
};

FUZZ_NO_COVERAGE void CheckAnimator(const CTxAnimator& anim, uint32_t listCountAtConstruction,
                                    bool hasList) {
    FUZZ_CHECK(anim.constructed == 1, "a returned animator is constructed");
    const uint32_t n = anim.GlyphCount();
    FUZZ_CHECK(anim.images.Count() == n && anim.restPositions.Count() == n &&
                   anim.lineIndices.Count() == n,
               "the per-glyph tables are as long as each other");
    if (hasList) {
        // The engine may change its list later; the tables keep what was built.
        FUZZ_CHECK(n <= listCountAtConstruction, "no more glyphs than the layout held");
    } else {
        FUZZ_CHECK(n == 0, "no glyphs without a glyph list");
    }
    for (uint32_t i = 0; i < n; ++i) {
        FUZZ_CHECK(anim.images[i] != nullptr, "every glyph has an image");
        FUZZ_CHECK(i == 0 || anim.lineIndices[i] >= anim.lineIndices[i - 1],
                   "line indices never decrease");
    }
    const CiRect& b = anim.glyphBounds;
    FUZZ_CHECK(b.top <= 0 && b.left <= 0 && b.bottom >= 0 && b.right >= 0,
               "glyph bounds contain (0, 0)");
    FUZZ_CHECK(std::memchr(anim.sampleText, 0, sizeof anim.sampleText) != nullptr,
               "sample text terminated");
}

bool Verbose() {
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    return verbose;
}

// FUZZ_VERBOSE=1 prints the decoded case, for turning a finding into a test.
void Describe(const Plan& p) {
    for (size_t k = 0; k < p.anims.size(); ++k) {
        const AnimPlan& a = p.anims[k];
        std::fprintf(stderr, "animation %zu: name %s%s%s dir %u fade %u nameDecides %u\n", k,
                     a.nullName ? "(null)" : "\"", a.nullName ? "" : a.name.c_str(),
                     a.nullName ? "" : "\"", a.directionFlag, a.fadeFlag, a.nameDecidesFade);
        std::fprintf(stderr,
                     "  target %s rect %d %d %d %d tag %.5s; layout %s list %s lineCount %s%d\n",
                     a.nullTarget ? "null" : "set", a.rect.top, a.rect.left, a.rect.bottom,
                     a.rect.right, a.modeTag, a.nullLayout ? "null" : "set",
                     a.nullList ? "null" : "set", a.lineRuns ? "runs=" : "", a.lineCount);
        for (const GlyphPlan& g : a.glyphs) {
            uint32_t visible = 0;
            for (uint32_t v : g.pixels) {
                visible += v >= 0x01000000u ? 1 : 0;
            }
            std::fprintf(stderr,
                         "  glyph %ux%u visible %u at %.9g %.9g origin %d %d cell %ux%u at %d %d "
                         "broken %d\n",
                         g.width, g.height, visible, g.x, g.y, g.originX, g.originY, g.cellWidth,
                         g.cellHeight, g.cellX, g.cellY, static_cast<int>(g.broken));
        }
    }
    std::fprintf(stderr, "dest %ux%u fill %u seed %u; failure %d at %u\n", p.destWidth,
                 p.destHeight, p.destFill, p.destSeed, static_cast<int>(p.failure), p.failAt);
    for (const Op& op : p.ops) {
        std::fprintf(stderr, "  op %d t %.9g who %u n %u m %u move %d %d glyphs %zu\n",
                     static_cast<int>(op.kind), op.t, op.who, op.n, op.m, op.dy, op.dx,
                     op.glyphs.size());
    }
}

struct Live {
    std::unique_ptr<Text> text;
    CAnimator* animator = nullptr;
    CTxAnimator* tx = nullptr;
    bool blur = false;
    bool hasList = false;
    uint32_t listCount = 0;
};

// The engine's side of a whole case: the texts, the destination, the
// damage list and the screen; every call into the module goes through it.
class Host {
public:
    explicit Host(const Plan& p) : plan(p) {
        for (const AnimPlan& a : plan.anims) {
            Live live;
            live.text.reset(new Text(a));
            lives.push_back(std::move(live));
        }
        NewDest(plan.destWidth, plan.destHeight);
        damage = new DirtyRectList();
    }

    ~Host() {
        for (Live& live : lives) {
            delete live.animator;
        }
        delete damage;
    }

    // Every animator, in plan order; an unknown name makes none.
    void Construct(std::vector<uint32_t>& digest) {
        for (size_t k = 0; k < lives.size(); ++k) {
            const AnimPlan& a = plan.anims[k];
            Live& live = lives[k];
            live.hasList = !a.nullLayout && live.text->List() != nullptr;
            live.listCount = live.hasList ? live.text->Count() : 0;
            live.animator = Constructor(a.nullName ? nullptr : a.name.c_str(),
                                        a.nullTarget ? nullptr : live.text->Target(),
                                        a.nullLayout ? nullptr : live.text->Layout(),
                                        a.directionFlag, a.fadeFlag, a.ignoredValue,
                                        static_cast<int32_t>(a.ignoredFlag), a.nameDecidesFade);
            live.text->Check(false);
            bool known = false;
            for (int i = 0; i < kCatalogEffects && !a.nullName; ++i) {
                known = known || a.name == kAnimCatalog[i].name;
            }
            // An allocation failure may cost the animator object itself.
            FUZZ_CHECK(live.animator == nullptr ? (!known || plan.failure == Failure::Allocation)
                                                : known,
                       "exactly the catalogue names make an animator");
            digest.push_back(live.animator != nullptr ? 1u : 0u);
            if (live.animator == nullptr) {
                continue;
            }
            live.tx = dynamic_cast<CTxAnimator*>(live.animator);
            FUZZ_CHECK(live.tx != nullptr, "every animator is a text animator");
            live.blur = dynamic_cast<CBlurInAnimator*>(live.animator) != nullptr;
            CheckAnimator(*live.tx, live.listCount, live.hasList);
        }
    }

    FUZZ_NO_COVERAGE void Run(const Op& op, std::vector<uint32_t>& digest) {
        Live* one = lives.empty() ? nullptr : &lives[op.who % lives.size()];
        // The checks cost a few passes over the destination per call: past a
        // budget of frames the rest of the case is left out, so that only a
        // slow module makes a slow case.
        if (spent > kPixelBudget) {
            return;
        }
        switch (op.kind) {
        case OpKind::Frame:
        case OpKind::FrameNoDamage: {
            const bool withDamage = op.kind == OpKind::Frame;
            Clear();
            bool allOk = true;
            for (Live& live : lives) {
                allOk = Render(live, op.t, dest->Grid(), withDamage, digest) && allOk;
            }
            if (!withDamage) {
                screen.RepaintAll();
            }
            screen.Present(dest->Snapshot(), allOk);
            return;
        }
        case OpKind::RenderNoDest:
            Render(*one, op.t, nullptr, true, digest);
            return;
        case OpKind::Invalidate:
        case OpKind::Spare:
            if (one->animator != nullptr) {
                const std::vector<uint32_t> before = dest->Snapshot();
                const int32_t status = op.kind == OpKind::Invalidate ? one->animator->Invalidate()
                                                                     : one->animator->Spare();
                FUZZ_CHECK(status == 0, "Invalidate and Spare return 0");
                FUZZ_CHECK(dest->Snapshot() == before, "only a Render draws");
                AfterCall(*one, 0);
            }
            return;
        case OpKind::ClearDamage:
            if (damage->Count() != 0) {
                damage->Remove(0, damage->Count());
            }
            return;
        case OpKind::ShrinkList: {
            // The glyphs dropped are drawn no more: the engine repaints where
            // they were, as the module no longer may read their records.
            const std::vector<CiRect> gone = one->text->Shrink(op.n);
            screen.Note(gone.data(), static_cast<uint32_t>(gone.size()));
            return;
        }
        case OpKind::GrowList:
            one->text->Grow(op.glyphs);
            return;
        case OpKind::Replace:
            one->text->Replace(op.n, op.glyphs[0]);
            // The module was never told where the replaced records were drawn.
            screen.RepaintAll();
            if (one->animator != nullptr) {
                FUZZ_CHECK(one->animator->Invalidate() == 0, "Invalidate returns 0");
                AfterCall(*one, 0);
            }
            return;
        case OpKind::MoveTarget:
            one->text->Move(op.dy, op.dx);
            return;
        case OpKind::ResizeDest:
            NewDest(op.n, op.m);
            return;
        }
    }

    void CheckAll(bool withPixels) const {
        for (const Live& live : lives) {
            live.text->Check(withPixels);
        }
    }

private:
    FUZZ_NO_COVERAGE void NewDest(uint32_t w, uint32_t h) {
        dest.reset(new fuzz::GuardedDest(w, h, plan.destFill, plan.destSeed));
        background = dest->Snapshot();
        screen.Resize(w, h);
    }

    // Back to the background, as a host does before every frame.
    FUZZ_NO_COVERAGE void Clear() {
        for (uint32_t y = 0; y < dest->Height() && dest->Width() != 0; ++y) {
            std::memcpy(&dest->At(0, y), background.data() + static_cast<size_t>(y) * dest->Width(),
                        dest->Width() * sizeof(uint32_t));
        }
    }

    FUZZ_NO_COVERAGE void AfterCall(const Live& live, int32_t status) {
        FUZZ_CHECK(status == 0 || status == 9, "a status is success or an image failure");
        FUZZ_CHECK(dest->GuardIntact(), "nothing written outside the destination");
        FUZZ_CHECK(dest->Grid()->activeArea == dest->Grid()->TotalArea(),
                   "the destination's active area is whole");
        CheckAll(false);
        CheckAnimator(*live.tx, live.listCount, live.hasList);
    }

    // One Render of one animator; true when it succeeded.
    FUZZ_NO_COVERAGE bool Render(Live& live, float t, CSpoolGrid* grid, bool withDamage,
                                 std::vector<uint32_t>& digest) {
        if (live.animator == nullptr) {
            return true;
        }
        spent += uint64_t{dest->Width()} * dest->Height() + 4096u;
        const std::vector<uint32_t> before = dest->Snapshot();
        const uint32_t damageBefore = damage->Count();
        const int32_t status = live.animator->Render(grid, t, withDamage ? damage : nullptr);
        AfterCall(live, status);
        const std::vector<uint32_t> after = dest->Snapshot();
        const uint32_t damageAfter = damage->Count();
        FUZZ_CHECK(damageAfter >= damageBefore, "the module only appends damage");
        const uint32_t added = damageAfter - damageBefore;
        if (grid == nullptr) {
            FUZZ_CHECK(after == before, "only a Render with a destination draws");
        }
        FUZZ_CHECK(added <= (live.blur ? 1u : live.tx->GlyphCount()),
                   "at most one rectangle per glyph drawn");
        const CiRect* rects = damage->Data() + damageBefore;
        for (uint32_t k = 0; k < added; ++k) {
            FUZZ_CHECK(rects[k].top <= rects[k].bottom && rects[k].left <= rects[k].right,
                       "a damage rectangle is well formed");
        }
        if (Verbose()) {
            std::fprintf(stderr, "render t %.9g: status %d, %u rectangles\n", t, status, added);
            for (uint32_t i = 0; i < live.tx->GlyphCount(); ++i) {
                const CDImage& im = *live.tx->images[i];
                const CfRect b = im.TransformedBounds();
                std::fprintf(stderr,
                             "  glyph %u opacity %.9g scale %.9g rotation %.9g position %.9g "
                             "%.9g bounds %.9g %.9g %.9g %.9g\n",
                             i, im.opacity, im.scale, im.rotation, im.position.x, im.position.y,
                             b.top, b.left, b.bottom, b.right);
            }
            for (uint32_t k = 0; k < added; ++k) {
                std::fprintf(stderr, "  damage %d %d %d %d\n", rects[k].top, rects[k].left,
                             rects[k].bottom, rects[k].right);
            }
        }
        // A Render that failed may have lost a rectangle; it says so.
        if (withDamage && grid != nullptr && status == 0) {
            FUZZ_CHECK(fuzz::ChangesCovered(before, after, dest->Width(), dest->Height(), rects,
                                            added),
                       "every changed pixel lies in a rectangle reported by that Render");
        }
        screen.Note(rects, added);
        digest.push_back(static_cast<uint32_t>(status));
        digest.push_back(fuzz::Hash(after.data(), after.size() * sizeof(uint32_t)));
        digest.push_back(fuzz::Hash(rects, added * sizeof(CiRect)));
        return status == 0;
    }

    // Renders of about eight times the largest destination, 32 times
    // 1024 by 1024.
    static constexpr uint64_t kPixelBudget = 32u << 20;

    const Plan& plan;
    uint64_t spent = 0;
    std::vector<Live> lives;
    std::unique_ptr<fuzz::GuardedDest> dest;
    std::vector<uint32_t> background;
    DirtyRectList* damage = nullptr;
    Screen screen;
};

// One complete case; returns everything it produced, for the rerun.
std::vector<uint32_t> RunCase(const Plan& plan) {
    std::vector<uint32_t> digest;
    const int32_t liveObjects = HostFaults::LiveObjects();
    const int32_t liveStorage = HostFaults::LiveStorage();
    {
        Host host(plan);
        // Counted from the first call into the module.
        HostFaults::Reset();
        if (plan.failure == Failure::Allocation) {
            HostFaults::FailAllocation(plan.failAt);
        } else if (plan.failure == Failure::Resize) {
            HostFaults::FailResize(plan.failAt);
        }
        host.Construct(digest);
        for (const Op& op : plan.ops) {
            host.Run(op, digest);
        }
        HostFaults::Reset();
        host.CheckAll(true);
    }
    FUZZ_CHECK(HostFaults::LiveObjects() == liveObjects, "every engine object released");
    FUZZ_CHECK(HostFaults::LiveStorage() == liveStorage, "every engine storage block released");
    return digest;
}

// The generators as the module filled them at load: every case starts from
// them, so a case is a function of its input alone.
struct RandomState {
    CRandomTable spring;
    CRandomTable scatter;
};

const RandomState& LoadState() {
    static const RandomState state{springRandom, scatterRandom};
    return state;
}

void RestoreRandom() {
    springRandom = LoadState().spring;
    scatterRandom = LoadState().scatter;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Plan plan = Decode(data, size);
    if (Verbose()) {
        Describe(plan);
    }
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    {
        fuzz::KernelChoice kernels(plan.kernels);
        RestoreRandom();
        first = RunCase(plan);
    }
    {
        fuzz::KernelChoice kernels(plan.kernels + 1u);
        RestoreRandom();
        second = RunCase(plan);
    }
    FUZZ_CHECK(first == second, "the same input draws the same frames twice, with any kernel set");
    return 0;
}
