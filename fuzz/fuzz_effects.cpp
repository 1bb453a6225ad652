// The whole module as an engine drives it: an effect name, flags, a target,
// a laid-out text of 0 to 300 glyphs and a destination decided by the input,
// then a sequence of Render, Invalidate and Spare calls and the destruction.
// After every call the properties an engine relies on are checked, and the
// same case is run twice to prove the frames depend on the input alone.
//
// Input (see FuzzSupport.h for the pickers):
//   u8 kernel set of the first run; the rerun takes the next one, so the
//      frames of every kernel variant are compared with each other
//   u8 name selector: < 212 catalogue entry (s % 53); < 250 a near miss of
//      entry u8 % 53 (u8 % 5: case flipped, trailing space, last character
//      dropped, " 2" appended, or u8 % 64 raw bytes); < 253 ""; else null
//   flags: directionFlag, fadeFlag (PickFlag), ignoredValue (PickCoord),
//      ignoredFlag (PickFlag), nameDecidesFade (PickFlag)
//   u8 target selector: 255 null target; s % 4 mode tag "None", "Fade",
//      "Other", or 16 raw bytes; then the rectangle, 4 x PickInt
//   u8 layout selector: 255 null layout, 254 layout without glyph list
//   u8 lineCount selector: < 200 the number of line runs; 200..204 the values
//      0, -1, INT32_MAX, INT32_MIN, 1; else PickInt
//   u8 destination selector: < 240 width and height u8 % 129 each; < 250
//      u16 % 2049 each; else u8 % 3 each; then u8 fill kind, u32 fill seed
//   u8 glyph count: < 240 s % 24, else u16 % 301; per glyph:
//      u8 width % 97, u8 height % 97, u8 pattern, u32 colour, u32 seed,
//      u8 px, u8 py (MakeGlyphPixels), x = PickCoord, u8 y selector (< 128
//      the previous glyph's y, < 192 that plus 20, else PickCoord), u8 glyph
//      flags: bit 0 grid origin (2 x PickInt), bit 1 cell (u8 w, u8 h,
//      2 x PickInt); (flags >> 4) == 15 makes a broken record, flags & 3:
//      0 null record, 1 null glyph grid, 2 null cell grid, 3 grid without pixels
//   u8 operation count % 40; per operation u8 kind: < 160 Render(PickProgress);
//      < 180 Invalidate; < 190 Spare; < 200 the engine empties the damage
//      list; < 205 the engine shortens the glyph list by u8 % 4 entries;
//      < 210 Render with no destination; < 215 Render with no damage list;
//      else Render(PickProgress)
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

namespace {

using fuzz::ByteReader;

enum class OpKind {
    Render,
    RenderNoDest,
    RenderNoDamage,
    Invalidate,
    Spare,
    ClearDamage,
    ShrinkList
};

struct Op {
    OpKind kind;
    float t;
    uint32_t n;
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

struct Plan {
    uint8_t kernels = 0;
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
    uint32_t destWidth = 0;
    uint32_t destHeight = 0;
    uint8_t destFill = 0;
    uint32_t destSeed = 0;
    std::vector<GlyphPlan> glyphs;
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

Plan Decode(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    Plan plan;
    plan.kernels = in.U8();
    const uint8_t nameSel = in.U8();
    if (nameSel < 212) {
        plan.name = kAnimCatalog[nameSel % kCatalogEffects].name;
    } else if (nameSel < 250) {
        plan.name = NearMiss(in);
    } else if (nameSel < 253) {
        plan.name.clear();
    } else {
        plan.nullName = true;
    }
    plan.directionFlag = fuzz::PickFlag(in);
    plan.fadeFlag = fuzz::PickFlag(in);
    plan.ignoredValue = fuzz::PickCoord(in);
    plan.ignoredFlag = fuzz::PickFlag(in);
    plan.nameDecidesFade = fuzz::PickFlag(in);

    const uint8_t targetSel = in.U8();
    plan.nullTarget = targetSel == 255;
    static const char* const kTags[] = {"None", "Fade", "Other"};
    if (targetSel % 4 < 3) {
        std::strncpy(plan.modeTag, kTags[targetSel % 4], sizeof plan.modeTag - 1);
    } else {
        for (char& c : plan.modeTag) {
            c = static_cast<char>(in.U8());
        }
    }
    plan.rect.top = fuzz::PickInt(in);
    plan.rect.left = fuzz::PickInt(in);
    plan.rect.bottom = fuzz::PickInt(in);
    plan.rect.right = fuzz::PickInt(in);

    const uint8_t layoutSel = in.U8();
    plan.nullLayout = layoutSel == 255;
    plan.nullList = layoutSel == 254;
    const uint8_t lineSel = in.U8();
    if (lineSel >= 200) {
        plan.lineRuns = false;
        static const int32_t kLineCounts[] = {0, -1, INT32_MAX, INT32_MIN, 1};
        plan.lineCount = lineSel < 205 ? kLineCounts[lineSel - 200] : fuzz::PickInt(in);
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

    const uint8_t countSel = in.U8();
    const uint32_t count = countSel < 240 ? countSel % 24u : in.U16() % 301u;
    float lastY = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        GlyphPlan g;
        g.width = in.U8() % 97u;
        g.height = in.U8() % 97u;
        const uint8_t pattern = in.U8();
        const uint32_t colour = in.U32();
        const uint32_t seed = in.U32();
        const uint32_t px = in.U8();
        const uint32_t py = in.U8();
        g.pixels = fuzz::MakeGlyphPixels(g.width, g.height, pattern, colour, seed, px, py);
        g.x = fuzz::PickCoord(in);
        const uint8_t ySel = in.U8();
        if (ySel < 128) {
            g.y = lastY;
        } else if (ySel < 192) {
            g.y = lastY + 20.0f;
        } else {
            g.y = fuzz::PickCoord(in);
        }
        lastY = g.y;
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
        plan.glyphs.push_back(std::move(g));
    }

    const uint32_t opCount = in.U8() % 40u;
    for (uint32_t i = 0; i < opCount; ++i) {
        const uint8_t k = in.U8();
        Op op{OpKind::Render, 0.0f, 0};
        if (k < 160) {
            op.t = fuzz::PickProgress(in);
        } else if (k < 180) {
            op.kind = OpKind::Invalidate;
        } else if (k < 190) {
            op.kind = OpKind::Spare;
        } else if (k < 200) {
            op.kind = OpKind::ClearDamage;
        } else if (k < 205) {
            op.kind = OpKind::ShrinkList;
            op.n = in.U8() % 4u;
        } else if (k < 210) {
            op.kind = OpKind::RenderNoDest;
            op.t = fuzz::PickProgress(in);
        } else if (k < 215) {
            op.kind = OpKind::RenderNoDamage;
            op.t = fuzz::PickProgress(in);
        } else {
            op.t = fuzz::PickProgress(in);
        }
        plan.ops.push_back(op);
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

// The engine's side of one animation, built from a plan.
class Host {
public:
    explicit Host(const Plan& plan)
        : dest(plan.destWidth, plan.destHeight, plan.destFill, plan.destSeed) {
        target.rect = plan.rect;
        std::memcpy(target.modeTag, plan.modeTag, sizeof target.modeTag);
        list = new GlyphList();
        damage = new DirtyRectList();
        float previousY = 0.0f;
        int32_t runs = 0;
        for (size_t i = 0; i < plan.glyphs.size(); ++i) {
            const GlyphPlan& gp = plan.glyphs[i];
            LayoutGlyph* g = nullptr;
            if (gp.broken != Broken::NullRecord) {
                g = new LayoutGlyph();
                CSpoolGrid* grid = nullptr;
                if (gp.broken == Broken::NoPixels) {
                    grid = new CSpoolGrid(gp.width, gp.height);
                } else if (gp.broken != Broken::NullGlyphGrid) {
                    CImage* image = CImage::New(gp.width, gp.height);
                    FUZZ_CHECK(image != nullptr, "the engine made a glyph image");
                    for (uint32_t y = 0; y < gp.height && gp.width != 0 && image->HasPixels();
                         ++y) {
                        std::memcpy(image->PixelAt(0, static_cast<int32_t>(y)),
                                    gp.pixels.data() + static_cast<size_t>(y) * gp.width,
                                    gp.width * sizeof(uint32_t));
                    }
                    grid = image;
                }
                if (grid != nullptr) {
                    grid->originX = gp.originX;
                    grid->originY = gp.originY;
                }
                CSpoolGrid* cell = nullptr;
                if (gp.broken != Broken::NullCellGrid) {
                    cell = new CSpoolGrid(gp.cellWidth != 0 ? gp.cellWidth : gp.width,
                                          gp.cellHeight != 0 ? gp.cellHeight : gp.height);
                    cell->originX = gp.cellX;
                    cell->originY = gp.cellY;
                }
                g->glyphGrid = grid;
                g->cellGrid = cell;
                g->x = gp.x;
                g->y = gp.y;
                // Whatever the engine left there: the module resets its extent.
                g->prevDamage = CiRect(static_cast<int32_t>(i), -7, 100, 5);
                for (size_t b = 0; b < sizeof g->engineState0; ++b) {
                    g->engineState0[b] = static_cast<uint8_t>(i + b);
                }
            }
            if (i == 0 || gp.y != previousY) {
                ++runs;
            }
            previousY = gp.y;
            records.push_back(g);
            list->Append(&g, 1);
        }
        layout.lineCount = plan.lineRuns ? runs : plan.lineCount;
        layout.glyphList = plan.nullList ? nullptr : list;
        PoisonListTail();

        for (LayoutGlyph* g : records) {
            Saved s;
            if (g != nullptr) {
                std::memcpy(s.record, g, sizeof s.record);
                if (g->glyphGrid != nullptr) {
                    s.grid = StateOf(*g->glyphGrid);
                    s.pixels = PixelsOf(*g->glyphGrid);
                }
                if (g->cellGrid != nullptr) {
                    s.cell = StateOf(*g->cellGrid);
                }
            }
            saved.push_back(s);
        }
        savedTarget = target;
        savedLayout = layout;
    }

    ~Host() {
        UnpoisonList();
        for (LayoutGlyph* g : records) {
            if (g != nullptr) {
                delete g->glyphGrid;
                delete g->cellGrid;
                delete g;
            }
        }
        delete list;
        delete damage;
    }

    // The module only reads the engine's glyph list: any access past its count
    // (stale or never-used slots) is a sanitizer report.
    void PoisonListTail() {
        if (list->Data() == nullptr || list->capacity <= list->count) {
            return;
        }
        ASAN_POISON_MEMORY_REGION(list->Data() + list->count,
                                  (list->capacity - list->count) * sizeof(LayoutGlyph*));
    }
    void UnpoisonList() {
        if (list->Data() != nullptr) {
            ASAN_UNPOISON_MEMORY_REGION(list->Data(), list->capacity * sizeof(LayoutGlyph*));
        }
    }
    void ShrinkList(uint32_t n) {
        UnpoisonList();
        if (n > list->count) {
            n = list->count;
        }
        list->Remove(list->count - n, n);
        PoisonListTail();
    }

    // Everything the module must not change in the engine's records: all of
    // every glyph record but its previous damage and motion scratch, the
    // glyph grids' state and pixels, the cell grids, target and layout.
    FUZZ_NO_COVERAGE void CheckRecords(bool withPixels) const {
        FUZZ_CHECK(std::memcmp(&target, &savedTarget, sizeof target) == 0,
                   "target record unchanged");
        FUZZ_CHECK(std::memcmp(&layout, &savedLayout, sizeof layout) == 0,
                   "layout record unchanged");
        for (size_t i = 0; i < records.size(); ++i) {
            const LayoutGlyph* g = records[i];
            if (g == nullptr) {
                continue;
            }
            // Byte for byte, padding included, but for the two fields the module owns.
            uint8_t expected[sizeof(LayoutGlyph)];
            std::memcpy(expected, saved[i].record, sizeof expected);
            std::memcpy(expected + offsetof(LayoutGlyph, prevDamage), &g->prevDamage,
                        sizeof g->prevDamage);
            std::memcpy(expected + offsetof(LayoutGlyph, motionScratch), g->motionScratch,
                        sizeof g->motionScratch);
            FUZZ_CHECK(std::memcmp(expected, g, sizeof expected) == 0, "glyph record unchanged");
            if (g->glyphGrid != nullptr) {
                FUZZ_CHECK(StateOf(*g->glyphGrid) == saved[i].grid,
                           "glyph grid origin, active area and storage as before");
                FUZZ_CHECK(!withPixels || PixelsOf(*g->glyphGrid) == saved[i].pixels,
                           "glyph pixels unchanged");
            }
            if (g->cellGrid != nullptr) {
                FUZZ_CHECK(StateOf(*g->cellGrid) == saved[i].cell, "cell grid unchanged");
            }
        }
    }

    FUZZ_NO_COVERAGE static std::vector<uint32_t> PixelsOf(const CSpoolGrid& g) {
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

    AnimTarget target;
    TextLayout layout;
    GlyphList* list = nullptr;
    DirtyRectList* damage = nullptr;
    std::vector<LayoutGlyph*> records;
    fuzz::GuardedDest dest;

private:
    struct Saved {
        uint8_t record[sizeof(LayoutGlyph)];
        GridState grid{};
        GridState cell{};
        std::vector<uint32_t> pixels;
    };
    std::vector<Saved> saved;
    AnimTarget savedTarget;
    TextLayout savedLayout;
};

FUZZ_NO_COVERAGE void CheckAnimator(const CTxAnimator& anim, const Host& host,
                                    uint32_t listCountAtConstruction) {
    FUZZ_CHECK(anim.constructed == 1, "a returned animator is constructed");
    const uint32_t n = anim.GlyphCount();
    FUZZ_CHECK(anim.images.Count() == n && anim.restPositions.Count() == n &&
                   anim.lineIndices.Count() == n,
               "the per-glyph tables are as long as each other");
    if (host.layout.glyphList != nullptr) {
        // The engine may shorten its list later; the tables keep what was built.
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
    std::fprintf(stderr, "name %s%s%s dir %u fade %u nameDecides %u\n",
                 p.nullName ? "(null)" : "\"", p.nullName ? "" : p.name.c_str(),
                 p.nullName ? "" : "\"", p.directionFlag, p.fadeFlag, p.nameDecidesFade);
    std::fprintf(stderr, "target %s rect %d %d %d %d tag %.5s; layout %s list %s lineCount %s%d\n",
                 p.nullTarget ? "null" : "set", p.rect.top, p.rect.left, p.rect.bottom,
                 p.rect.right, p.modeTag, p.nullLayout ? "null" : "set",
                 p.nullList ? "null" : "set", p.lineRuns ? "runs=" : "", p.lineCount);
    std::fprintf(stderr, "dest %ux%u fill %u seed %u; %zu glyphs\n", p.destWidth, p.destHeight,
                 p.destFill, p.destSeed, p.glyphs.size());
    for (const GlyphPlan& g : p.glyphs) {
        uint32_t visible = 0;
        for (uint32_t v : g.pixels) {
            visible += v >= 0x01000000u ? 1 : 0;
        }
        std::fprintf(
            stderr,
            "  glyph %ux%u visible %u at %.9g %.9g origin %d %d cell %ux%u at %d %d broken %d\n",
            g.width, g.height, visible, g.x, g.y, g.originX, g.originY, g.cellWidth, g.cellHeight,
            g.cellX, g.cellY, static_cast<int>(g.broken));
    }
    for (const Op& op : p.ops) {
        std::fprintf(stderr, "  op %d t %.9g n %u\n", static_cast<int>(op.kind), op.t, op.n);
    }
}

// The engine's calls on one animator, each followed by the checks.
FUZZ_NO_COVERAGE void Animate(const Plan& plan, CAnimator* animator, Host& host,
                              std::vector<uint32_t>& digest) {
    auto* text = dynamic_cast<CTxAnimator*>(animator);
    FUZZ_CHECK(text != nullptr, "every animator is a text animator");
    const uint32_t listCount =
        host.layout.glyphList != nullptr ? host.layout.glyphList->Count() : 0;
    CheckAnimator(*text, host, listCount);
    for (uint32_t i = 0; i < text->GlyphCount(); ++i) {
        const CiRect& p = host.records[i]->prevDamage;
        FUZZ_CHECK(p.bottom == p.top && p.right == p.left,
                   "construction resets the previous damage");
    }
    const bool blur = dynamic_cast<CBlurInAnimator*>(animator) != nullptr;
    CSpoolGrid* grid = host.dest.Grid();
    const uint32_t w = host.dest.Width();
    const uint32_t h = host.dest.Height();

    for (const Op& op : plan.ops) {
        const std::vector<uint32_t> before = host.dest.Snapshot();
        const uint32_t damageBefore = host.damage->Count();
        int32_t status = 0;
        switch (op.kind) {
        case OpKind::Render:
            status = animator->Render(grid, op.t, host.damage);
            break;
        case OpKind::RenderNoDest:
            status = animator->Render(nullptr, op.t, host.damage);
            break;
        case OpKind::RenderNoDamage:
            status = animator->Render(grid, op.t, nullptr);
            break;
        case OpKind::Invalidate:
            status = animator->Invalidate();
            FUZZ_CHECK(status == 0, "Invalidate returns 0");
            break;
        case OpKind::Spare:
            status = animator->Spare();
            FUZZ_CHECK(status == 0, "Spare returns 0");
            break;
        case OpKind::ClearDamage:
            if (host.damage->Count() != 0) {
                host.damage->Remove(0, host.damage->Count());
            }
            continue;
        case OpKind::ShrinkList:
            host.ShrinkList(op.n);
            continue;
        }
        FUZZ_CHECK(status == 0 || status == 9, "a status is success or an image failure");
        FUZZ_CHECK(host.dest.GuardIntact(), "nothing written outside the destination");
        FUZZ_CHECK(grid->activeArea == grid->TotalArea(), "the destination's active area is whole");
        host.CheckRecords(false);
        CheckAnimator(*text, host, listCount);

        const std::vector<uint32_t> after = host.dest.Snapshot();
        const uint32_t damageAfter = host.damage->Count();
        FUZZ_CHECK(damageAfter >= damageBefore, "the module only appends damage");
        const uint32_t added = damageAfter - damageBefore;
        const bool rendersHere = op.kind == OpKind::Render || op.kind == OpKind::RenderNoDamage;
        if (!rendersHere) {
            FUZZ_CHECK(after == before, "only a Render with a destination draws");
        }
        if (op.kind != OpKind::Render && op.kind != OpKind::RenderNoDest) {
            FUZZ_CHECK(added == 0, "damage only from a Render with a damage list");
        }
        FUZZ_CHECK(added <= (blur ? 1u : text->GlyphCount()),
                   "at most one rectangle per glyph drawn");
        const CiRect* rects = host.damage->Data() + damageBefore;
        for (uint32_t k = 0; k < added; ++k) {
            FUZZ_CHECK(rects[k].top <= rects[k].bottom && rects[k].left <= rects[k].right,
                       "a damage rectangle is well formed");
        }
        if (Verbose()) {
            std::fprintf(stderr, "op %d t %.9g: status %d, %u rectangles\n",
                         static_cast<int>(op.kind), op.t, status, added);
            for (uint32_t i = 0; i < text->GlyphCount(); ++i) {
                const CDImage& im = *text->images[i];
                const CfRect b = im.TransformedBounds();
                std::fprintf(stderr,
                             "  glyph %u opacity %.9g scale %.9g rotation %.9g position %.9g %.9g "
                             "bounds %.9g %.9g "
                             "%.9g %.9g\n",
                             i, im.opacity, im.scale, im.rotation, im.position.x, im.position.y,
                             b.top, b.left, b.bottom, b.right);
            }
            for (uint32_t k = 0; k < added; ++k) {
                std::fprintf(stderr, "  damage %d %d %d %d\n", rects[k].top, rects[k].left,
                             rects[k].bottom, rects[k].right);
            }
        }
        if (op.kind == OpKind::Render) {
            FUZZ_CHECK(fuzz::ChangesCovered(before, after, w, h, rects, added),
                       "every changed pixel lies in a rectangle reported by that Render");
        }
        digest.push_back(static_cast<uint32_t>(status));
        digest.push_back(fuzz::Hash(after.data(), after.size() * sizeof(uint32_t)));
        digest.push_back(fuzz::Hash(rects, added * sizeof(CiRect)));
    }
}

// One complete animation; returns everything it produced, for the rerun.
std::vector<uint32_t> RunCase(const Plan& plan) {
    std::vector<uint32_t> digest;
    const int32_t liveObjects = HostFaults::LiveObjects();
    const int32_t liveStorage = HostFaults::LiveStorage();
    {
        Host host(plan);
        CAnimator* animator = Constructor(
            plan.nullName ? nullptr : plan.name.c_str(), plan.nullTarget ? nullptr : &host.target,
            plan.nullLayout ? nullptr : &host.layout, plan.directionFlag, plan.fadeFlag,
            plan.ignoredValue, static_cast<int32_t>(plan.ignoredFlag), plan.nameDecidesFade);
        host.CheckRecords(false);
        bool known = false;
        for (int i = 0; i < kCatalogEffects && !plan.nullName; ++i) {
            known = known || plan.name == kAnimCatalog[i].name;
        }
        FUZZ_CHECK((animator != nullptr) == known, "exactly the catalogue names make an animator");
        digest.push_back(animator != nullptr ? 1u : 0u);
        if (animator != nullptr) {
            Animate(plan, animator, host, digest);
            delete animator;
        }
        host.CheckRecords(true);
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
