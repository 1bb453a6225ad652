// textfx sheet: a contact sheet, one row of entrance frames and one of exit
// frames, each labelled with its t.
#include <cmath>
#include <cstdio>
#include <memory>

#include "AtomicFiles.h"
#include "Commands.h"
#include "Common.h"
#include "ImageEncoders.h"
#include "Progress.h"
#include "ToolError.h"

namespace tool {

namespace {

// Lays out one PNG with a title line and two rows of frames, first entrance, then exit, and writes
// it in one go at the end. The timeline is made long enough for each column's t to be one of its
// frames; all frames are played in order, but only those on a column are pasted. Cell positions
// come from the constants below, the destination size and the line height of the label font, so
// the size of the sheet and the placing code must change together.
constexpr int kMargin = 16;
constexpr int kGap = 8;
constexpr uint32_t kSheetColour = 0x15181E;
constexpr uint32_t kLabelColour = 0xD0D4DC;
constexpr uint32_t kDimLabelColour = 0x8A909C;
constexpr int kCheckerCell = 8;

struct SheetOptions {
    CommonOptions common;
    std::string effect;
    bool haveEffect = false;
    std::string output;
    int columns = 8;
};

const char* const kUsage = "textfx sheet EFFECT -o FILE.png [--frames-count N] [options]";
const char* const kAbout =
    "A contact sheet of one effect: N frames at t = 0, 1/(N-1), ... 1, the entrance\n"
    "(directionFlag 1) in the first row and the exit (directionFlag 0) in the second,\n"
    "each labelled with its t. The whole timeline at --fps is played so that effects\n"
    "that simulate motion show what a viewer would see.\n";

// The command's option table: a new option of sheet is one row here.
void AddSheetOptions(COptionTable& t, SheetOptions* s) {
    t.Positional("EFFECT", &s->effect, &s->haveEffect);
    t.Text("-o,--output", "FILE.png", "", &s->output);
    t.Integer("--frames-count", "N", "frames per row, 2 to 32 (default 8)", 2, 32, &s->columns);
    AddCommonOptions(t, &s->common,
                     kTextOptions | kSceneOptions | kTimeOptions | kPlayOptions | kDamageOption);
}

// A label: the text drawn by the same font stack as the animated text.
RgbaImage Label(CFont& font, const std::string& text, uint32_t colour) {
    std::unique_ptr<CHostText> laid = LayOutText(font, text, TextStyle{colour, Align::kLeft});
    RgbaImage image(laid->Width(), laid->Height());
    DrawAtRest(*laid, &image, 0, 0);
    return image;
}

// Paints opaque squares, counted from the corner of the cell so that every cell shows the same
// pattern: pixel (0,0) is dark, (8,0) light and (8,8) dark again. Pixels are written without
// clipping, so the rectangle must lie inside the sheet.
void Checker(RgbaImage* sheet, int x, int y, int w, int h) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            uint8_t v = ((i / kCheckerCell + j / kCheckerCell) & 1) ? 0x60 : 0x48;
            uint8_t* p = sheet->At(x + i, y + j);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

} // namespace

int RunSheet(const std::vector<std::string>& argv) {
    SheetOptions so;
    // Defaults for small cells, set before parsing so that options on the command line replace
    // them. The fit size shrinks a long text to its cell.
    so.common.backdrop.width = 320;
    so.common.backdrop.height = 180;
    so.common.size = kFitSize;
    COptionTable table("sheet", kUsage, kAbout);
    AddSheetOptions(table, &so);
    if (!table.Parse(argv)) {
        return 0;
    }
    const CommonOptions& o = so.common;
    const std::string& effect = so.effect;
    const std::string& output = so.output;
    const int columns = so.columns;
    if (!so.haveEffect) {
        UsageError("which effect? usage: textfx sheet EFFECT -o FILE.png (see 'textfx list')");
    }
    if (!HasExtension(output, ".png")) {
        UsageError("-o: give the sheet's file name, ending in .png");
    }
    std::unique_ptr<CModuleHost> module = LoadModule(o.modulePath);
    const CatalogItem& item = RequireEffect(*module, effect);
    ResolvedText text = ResolveText(*module, effect, o);
    CAtomicFile file(output);

    FontMatch labelMatch;
    // The labels prefer one fixed font. If matching it fails with a ToolError, they use the font
    // of the animated text, so the sheet is still made.
    try {
        labelMatch = MatchFont("DejaVu Sans");
    } catch (const ToolError&) {
        labelMatch = text.font->Match();
    }
    CFont titleFont(labelMatch, 18), labelFont(labelMatch, 13);

    // Timeline frames on which every column's t falls exactly.
    const int steps = columns - 1;
    // With 8 columns and 60 frames, 59 / 7 rounds up to 9 timeline steps per column. That gives 7
    // * 9 + 1 = 64 frames, and column 3 is frame 27 with t = 27/63 = 3/7. The option's minimum of
    // 2 columns keeps steps from being zero.
    const int every = std::max(1, static_cast<int>(std::ceil((FrameCount(o) - 1.0) / steps)));
    std::vector<float> times;
    for (int j = 0; j <= steps * every; ++j) {
        times.push_back(static_cast<float>(static_cast<double>(j) / (steps * every)));
    }

    const int cw = o.backdrop.width, ch = o.backdrop.height;
    char buf[256];
    snprintf(buf, sizeof(buf), "%s    flags %s    %s %.4g px", effect.c_str(),
             FlagsText(item).c_str(), FacesUsed(text, o).c_str(), text.font->Size());
    RgbaImage title = Label(titleFont, buf, kLabelColour);
    const int labelH = labelFont.LineHeight() + 2;
    const int captionH = labelFont.LineHeight() + 4;
    const int rowH = captionH + ch + labelH;
    // With the default cells, 8 columns come to 2 * 16 + 8 * 320 + 7 * 8 = 2648 pixels. A title
    // wider than the frames widens the sheet below.
    const int width = 2 * kMargin + columns * cw + steps * kGap;
    const int height = kMargin + title.height + kGap + 2 * rowH + kGap + kMargin;
    RgbaImage sheet(std::max(width, title.width + 2 * kMargin), height);
    Fill(sheet, kSheetColour, 255);
    Composite(sheet, title, kMargin, kMargin);

    CProgress progress(times.size() * 2);
    for (int row = 0; row < 2; ++row) {
        CommonOptions ro = o;
        // Each row sets its own direction, whatever the playback options gave; all other options
        // are shared by both rows.
        ro.playback.directionFlag = row == 0 ? 1 : 0;
        const int top = kMargin + title.height + kGap + row * (rowH + kGap);
        Composite(sheet,
                  Label(labelFont,
                        row == 0 ? "entrance (directionFlag 1)" : "exit (directionFlag 0)",
                        kDimLabelColour),
                  kMargin, top);
        PlayTimeline(*module, effect, text, ro, times,
                     [&](size_t j, RgbaImage& frame, const DirtyRectList&) {
                         progress.Update(row * times.size() + j + 1, effect);
                         // Frames between columns were drawn only to carry the effect forward.
                         // They count for the progress but leave nothing on the sheet.
                         if (j % static_cast<size_t>(every) != 0) {
                             return;
                         }
                         int col = static_cast<int>(j) / every;
                         int x = kMargin + col * (cw + kGap), y = top + captionH;
                         // The pattern must be painted before the frame is composited, or it would
                         // cover the picture instead of showing through its transparent parts.
                         if (o.backdrop.transparent) {
                             Checker(&sheet, x, y, cw, ch);
                         }
                         Composite(sheet, frame, x, y);
                         snprintf(buf, sizeof(buf), "t = %.3f", static_cast<double>(times[j]));
                         Composite(sheet, Label(labelFont, buf, kLabelColour), x, y + ch + 1);
                     });
    }
    progress.Finish();
    std::vector<uint8_t> bytes = EncodePng(sheet);
    file.Write(bytes);
    file.Commit();
    printf("wrote %s (%d x 2 frames, %dx%d, %zu bytes)\n", output.c_str(), columns, sheet.width,
           sheet.height, bytes.size());
    return 0;
}

} // namespace tool
