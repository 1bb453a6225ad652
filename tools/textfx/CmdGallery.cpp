// textfx gallery: every catalogue entry, entrance and exit, as animated WebP
// files with an index.html that needs nothing but the files beside it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "AtomicFiles.h"
#include "Commands.h"
#include "Common.h"
#include "ImageEncoders.h"
#include "Progress.h"
#include "ToolError.h"
#include "WorkPool.h"

namespace tool {

// gallery.html and the effect families' table (web/families.js), embedded
// when the tool is built.
extern const char kGalleryTemplate[];
extern const char kGalleryFamilies[];

namespace {

// Also the marker given to CAtomicDir: its presence lets a later run replace the directory. Under
// a new name, galleries made before would be refused.
const char* const kIndex = "index.html";
const char* const kFamilies = "families.js";
// Memory the frames waiting for their encoders may take.
constexpr uint64_t kMemoryBudget = 1ull << 30;

// RunGallery changes several of these defaults before it builds the option table, and parsing then
// writes into the same object.
struct GalleryOptions {
    CommonOptions common;
    std::string output;
    int jobs = 1;
    int effort = 25;
};

const char* const kUsage = "textfx gallery -o DIR [options]";
const char* const kAbout =
    "Every catalogue entry with its own sample text (or --text), as an entrance and\n"
    "an exit: DIR/NN-name-entrance.webp, DIR/NN-name-exit.webp and DIR/index.html,\n"
    "which shows them all with their names and flags and reports, in its element\n"
    "#status, how many of the animations loaded and decoded. The catalogue name\n"
    "decides each entry's fade unless --fade or --no-fade is given. Frames are\n"
    "drawn on one thread, as the module requires, and encoded on several. DIR is\n"
    "written under a temporary name and renamed into place when complete; an\n"
    "existing DIR is replaced only if it is empty or an earlier gallery; missing\n"
    "directories above DIR are made.\n";

// The command's option table: a new option of gallery is one row here.
void AddGalleryOptions(COptionTable& t, GalleryOptions* g) {
    t.Text("-o,--output", "DIR", "", &g->output);
    // The help text quotes the value jobs has at this moment, so RunGallery must set its default
    // before calling this.
    t.Integer("--jobs", "N", "encoding threads, 1 to 64 (default " + std::to_string(g->jobs) + ")",
              1, 64, &g->jobs);
    AddEffortOption(t, &g->effort);
    AddCommonOptions(t, &g->common, kTextOptions | kSceneOptions | kTimeOptions | kFadeOptions);
    t.Refuse("--exit,--entrance",
             "--exit and --entrance do not apply: the gallery shows every effect both as an "
             "entrance and as an exit");
}

// Fit for element text and double-quoted attributes; a single quote passes unchanged, so the
// result must not go into a single-quoted attribute.
std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A JSON string that may also stand inside a <script> element: '<' is
// escaped, so no "</script>" can end it.
std::string Json(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: as signed values, the bytes of UTF-8 text from 0x80 up would be
    // negative, fall under the 0x20 test and be escaped one by one.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<') {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// format must hold exactly one conversion for a double; a result longer than 63 characters is cut.
std::string Fmt(const char* format, double v) {
    char buf[64];
    snprintf(buf, sizeof(buf), format, v);
    return buf;
}

// One word for a POSIX shell.
std::string ShellWord(const std::string& s) {
    // The empty string has to be quoted, or the shell would drop the argument altogether.
    if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_.,:/=+-") == std::string::npos) {
        return s;
    }
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string Hex6(uint32_t rgb) {
    char buf[8];
    // The mask limits the result to six digits, which keeps it within the buffer; small values are
    // padded, so 0xFF gives "0000ff".
    snprintf(buf, sizeof(buf), "%06x", rgb & 0xFFFFFF);
    return buf;
}

// The options of `textfx render` that give a card's look: the gallery's
// scene and timing always, the rest where they differ from render's defaults.
std::string RenderOptions(const CommonOptions& o) {
    // A default-constructed object serves as the reference for render's defaults; an option equal
    // to it is left out of the command.
    const CommonOptions plain;
    std::string s = " --width " + std::to_string(o.backdrop.width) + " --height " +
                    std::to_string(o.backdrop.height) + " --fps " + Fmt("%g", o.fps) +
                    " --duration " + Fmt("%g", o.duration) + " --hold " + Fmt("%g", o.hold);
    // Tested first, so that the special value for fitting is not printed as a number. Any other
    // size that is not positive adds no option.
    if (o.size == kFitSize) {
        s += " --size fit";
    } else if (o.size > 0) {
        s += " --size " + Fmt("%g", o.size);
    }
    // Without --text each entry has its own sample text, so the command names none. Otherwise line
    // breaks and backslashes are written as Unescape reads them: were a backslash not doubled, a
    // text holding a backslash followed by n would come back as a line break.
    if (o.textGiven) {
        std::string text;
        for (char c : o.text) {
            text += c == '\\'   ? std::string("\\\\")
                    : c == '\n' ? std::string("\\n")
                                : std::string(1, c);
        }
        s += " --text " + ShellWord(text);
    }
    if (o.font != plain.font) {
        s += " --font " + ShellWord(o.font);
    }
    if (o.colour != plain.colour) {
        s += " --color " + Hex6(o.colour);
    }
    if (o.backdrop.transparent) {
        s += " --background transparent";
    } else if (o.backdrop.colour != plain.backdrop.colour) {
        s += " --background " + Hex6(o.backdrop.colour);
    }
    if (o.align != plain.align) {
        s += " --align left";
    }
    // When the name decides the fade, neither flag is written, which leaves the choice to the name
    // in render as well.
    if (o.playback.nameDecidesFade == 0) {
        s += o.playback.fadeFlag != 0 ? " --fade" : " --no-fade";
    }
    return s;
}

// What the page needs to know of one catalogue item. Index 0 is the entrance and 1 the exit in
// both arrays, matching the loops over d in RunGallery and IndexHtml.
struct Entry {
    CatalogItem item;
    double size = 0;
    std::string files[2];  // entrance, exit
    std::string sheets[2]; // their frames side by side; empty when not written
};

// The page plays every card from one clock, so that all of them can be
// paused and replayed together, which an animated image does not allow:
// each animation's frames are also written into one picture, kSheetColumns
// frames a row, that the page draws from (a WebP picture is at most
// kWebPMaxSide pixels a side; larger animations get no sheet and the page
// shows the animated file).
constexpr int kSheetColumns = 10;
constexpr int kWebPMaxSide = 16383;

// The number of columns depends on width and frame count alone, so the sheet and the page's data
// agree on it. 50 frames 480 wide give 10 columns, while 3000 wide gives 16383 / 3000 = 5. The
// result is at least 1, even for a frame wider than the limit.
int SheetColumns(int width, int frames) {
    return std::max(1, std::min({kSheetColumns, frames, kWebPMaxSide / std::max(width, 1)}));
}

bool SheetFits(int width, int height, int frames) {
    const int columns = SheetColumns(width, frames);
    // The width test catches a single frame that is too wide, where the column count was forced up
    // to 1. The height is multiplied in 64 bits so that many rows of tall frames cannot overflow:
    // 50 frames 4000 high need 5 rows, 20000 pixels, and do not fit.
    return width * columns <= kWebPMaxSide &&
           static_cast<int64_t>(height) * ((frames + columns - 1) / columns) <= kWebPMaxSide;
}

// Needs at least one frame, and all of the same size. They fill the sheet row by row: of 50 frames
// of 480x200, number 23 goes to column 3 of row 2, at x 1440 and y 400.
RgbaImage FrameSheet(const std::vector<RgbaImage>& frames) {
    const int w = frames[0].width, h = frames[0].height;
    const int columns = SheetColumns(w, static_cast<int>(frames.size()));
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    RgbaImage sheet(w * columns, h * rows);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int x0 = static_cast<int>(i) % columns * w, y0 = static_cast<int>(i) / columns * h;
        // Copied line by line, since a line of the sheet is as long as all its columns together; a
        // pixel takes 4 bytes.
        for (int y = 0; y < h; ++y) {
            std::memcpy(sheet.At(x0, y0 + y), frames[i].At(0, y), static_cast<size_t>(w) * 4);
        }
    }
    return sheet;
}

// The page: gallery.html with its fields filled in (see that file).
std::string IndexHtml(const std::vector<Entry>& entries, const CommonOptions& o, int frameCount,
                      const std::string& font, const std::string& moduleName) {
    std::string page = kGalleryTemplate;
    // Transparent animations get a checked backdrop so that their see-through parts can be told
    // from a plain colour.
    const std::string imageBackground =
        o.backdrop.transparent
            ? "background: repeating-conic-gradient(#3a3f48 0 25%, #2c3038 0 50%) 0 0 / 16px 16px;"
            : "";
    // Goes into the page as markup, so the entities stand as written while the font and module
    // names pass through Html.
    const std::string meta =
        std::to_string(entries.size()) + " effects, entrance and exit &middot; " +
        std::to_string(o.backdrop.width) + "&times;" + std::to_string(o.backdrop.height) +
        " &middot; " + Fmt("%g", o.fps) + " fps &middot; " + Fmt("%g", o.duration) +
        " s, last frame held " + Fmt("%g", o.hold) + " s &middot; " + Html(font) + " &middot; " +
        Html(moduleName);
    const std::string options = RenderOptions(o);
    // Builds a JSON object by hand: names, files, sizes and commands go through Json, which adds
    // the quotes, and numbers are written bare.
    std::string data =
        "{\"width\": " + std::to_string(o.backdrop.width) +
        ", \"height\": " + std::to_string(o.backdrop.height) + ", \"fps\": " + Fmt("%g", o.fps) +
        ", \"hold\": " + Fmt("%g", o.hold) + ", \"frames\": " + std::to_string(frameCount) +
        ", \"columns\": " + std::to_string(SheetColumns(o.backdrop.width, frameCount)) +
        ", \"animations\": [";
    static const char* const kDirection[2] = {"entrance", "exit"};
    bool first = true;
    for (const Entry& e : entries) {
        for (int d = 0; d < 2; ++d) {
            std::string flags;
            for (uint8_t f : e.item.flags) {
                flags += (flags.empty() ? "" : ", ") + std::to_string(f);
            }
            // Gives the bare file name, so the command writes into the directory where it is run.
            // An entrance needs no flag; the exit gets --exit.
            const std::string command = "textfx render " + ShellWord(e.item.name) + " -o " +
                                        ShellWord(e.files[d]) + options + (d == 1 ? " --exit" : "");
            data += std::string(first ? "\n" : ",\n") +
                    "{\"index\": " + std::to_string(e.item.index) +
                    ", \"name\": " + Json(e.item.name) + ", \"direction\": \"" + kDirection[d] +
                    "\", \"file\": " + Json(e.files[d]) +
                    ", \"sheet\": " + (e.sheets[d].empty() ? "null" : Json(e.sheets[d])) +
                    ", \"size\": " + Json(Fmt("%.4g", e.size)) + ", \"flags\": [" + flags +
                    "], \"command\": " + Json(command) + "}";
            first = false;
        }
    }
    data += "]}";
    const std::pair<const char*, std::string> fields[] = {
        {"@IMAGE_BACKGROUND@", imageBackground}, {"@META@", meta}, {"@DATA@", data}};
    // Replaces the first occurrence of each marker. A marker that is not found is an internal
    // error, because the template is built into the tool and does not come from the user.
    for (const auto& f : fields) {
        const size_t at = page.find(f.first);
        if (at == std::string::npos) {
            throw ToolError(kExitInternal, std::string("the gallery template has no ") + f.first);
        }
        page.replace(at, std::strlen(f.first), f.second);
    }
    return page;
}

} // namespace

int RunGallery(const std::vector<std::string>& argv) {
    GalleryOptions go;
    CommonOptions& o = go.common;
    // The gallery's own scene and timing, set before the table is built so that options on the
    // command line override them.
    o.backdrop.width = 480;
    o.backdrop.height = 200;
    o.fps = 25;
    o.duration = 2;
    o.hold = 0.6;
    o.size = kFitSize;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound. The cap
    // of 8 applies to this default; --jobs can ask for up to 64.
    go.jobs = std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
    COptionTable table("gallery", kUsage, kAbout);
    AddGalleryOptions(table, &go);
    if (!table.Parse(argv)) {
        return 0;
    }
    const std::string& output = go.output;
    // A copy, since the memory budget below may lower it.
    int jobs = go.jobs;
    const int effort = go.effort;
    if (output.empty()) {
        UsageError("no output directory: textfx gallery -o DIR");
    }
    std::unique_ptr<CModuleHost> module = LoadModule(o.modulePath);
    if (o.textGiven && o.text.empty()) {
        throw ToolError(kExitInput, "the text is empty");
    }
    // Used for the page's summary line; the text of each entry is set up by ResolveText.
    const FontMatch font = MatchFont(o.font);
    // From here on any exception removes the temporary directory, and an earlier gallery at output
    // stays as it is until Commit.
    CAtomicDir dir(output, kIndex, true);

    const auto& catalog = module->Catalog();
    const std::vector<float> times = EvenTimes(FrameCount(o));
    const WebPTiming timing{o.fps, o.hold};
    // Atomic because several encoding threads add to it. It is declared outside the pool's block,
    // as the tasks keep a reference to it.
    std::atomic<uint64_t> bytes{0};
    std::vector<Entry> entries;
    // Frames wait in memory for their encoder: the pool and its queue are
    // kept within a budget, and an animation too large for it is encoded
    // frame by frame as it is drawn.
    const uint64_t animationBytes =
        static_cast<uint64_t>(o.backdrop.width) * o.backdrop.height * 4 * times.size();
    // How many whole animations fit the budget. At 480x200 a frame is 384000 bytes, so 50 frames
    // take 19200000 and held is 55.
    const uint64_t held = std::max<uint64_t>(1, kMemoryBudget / animationBytes);
    // With room for fewer than two, one animation could not be encoded while the next is drawn.
    const bool streamed = held < 2;
    // At most half of held goes to running encoders, leaving the rest for the queue. This also
    // keeps held - jobs below from wrapping around, as jobs does not exceed held. With held 55 and
    // 8 jobs, jobs stays 8 and the queue takes min(16, 47) = 16 animations.
    jobs = static_cast<int>(std::min<uint64_t>(jobs, std::max<uint64_t>(1, held / 2)));
    const size_t queueLimit =
        static_cast<size_t>(std::min<uint64_t>(2 * jobs, std::max<uint64_t>(1, held - jobs)));
    {
        CWorkPool pool(jobs, queueLimit);
        CProgress progress(catalog.size() * 2);
        size_t done = 0;
        for (const CatalogItem& item : catalog) {
            Entry e;
            e.item = item;
            // Resolved once for each item, so its entrance and exit show the same text at the same
            // size.
            ResolvedText text = ResolveText(*module, item.name, o);
            e.size = text.font->Size();
            char prefix[8];
            // Index 7 gives "07-". The padding keeps a directory listing in index order up to 99.
            snprintf(prefix, sizeof(prefix), "%02d-", item.index);
            for (int d = 0; d < 2; ++d) {
                // Checked before each animation, so that an interruption or a failed encoder ends
                // the run without drawing all the rest first.
                ThrowIfInterrupted();
                pool.RethrowFailure();
                CommonOptions ro = o;
                ro.playback.directionFlag = d == 0 ? 1 : 0;
                e.files[d] = prefix + Slug(item.name) + (d == 0 ? "-entrance.webp" : "-exit.webp");
                std::string path = dir.File(e.files[d]);
                // Each frame goes to the encoder as it is drawn. No sheet is made, as that needs
                // all frames at once; the sheet name stays empty, which becomes null in the page's
                // data.
                if (streamed) {
                    CWebPAnimWriter writer(o.backdrop.width, o.backdrop.height, timing, effort);
                    PlayTimeline(
                        *module, item.name, text, ro, times,
                        [&](size_t, RgbaImage& frame, const DirtyRectList&) { writer.Add(frame); });
                    std::vector<uint8_t> webp = writer.Finish();
                    WriteWholeFile(path, webp);
                    bytes += webp.size();
                    progress.Update(++done, item.name + (d == 0 ? " (entrance)" : " (exit)"));
                    continue;
                }
                // Shared ownership lets the task keep the frames after this pass ends without
                // copying the pixels; they are freed when the last holder lets go.
                auto frames = std::make_shared<std::vector<RgbaImage>>();
                frames->reserve(times.size());
                PlayTimeline(*module, item.name, text, ro, times,
                             [&](size_t, RgbaImage& frame, const DirtyRectList&) {
                                 frames->push_back(frame);
                             });
                const bool sheetFits =
                    SheetFits(o.backdrop.width, o.backdrop.height, static_cast<int>(times.size()));
                e.sheets[d] = !sheetFits
                                  ? std::string()
                                  : prefix + Slug(item.name) +
                                        (d == 0 ? "-entrance-frames.webp" : "-exit-frames.webp");
                // Without a sheet this is just the directory's path with a slash, and the task
                // returns before using it.
                const std::string sheetPath = dir.File(e.sheets[d]);
                // Everything but bytes is captured by value, since the task may run after this
                // pass and its local names are gone.
                pool.Submit([frames, path, sheetPath, sheetFits, timing, effort, &bytes] {
                    std::vector<uint8_t> webp = EncodeAnimatedWebP(*frames, timing, effort);
                    WriteWholeFile(path, webp);
                    bytes += webp.size();
                    if (!sheetFits) {
                        return;
                    }
                    const RgbaImage sheet = FrameSheet(*frames);
                    // The animation writer also makes the still picture: a single frame holding
                    // the whole sheet.
                    CWebPAnimWriter still(sheet.width, sheet.height, timing, effort);
                    still.Add(sheet);
                    std::vector<uint8_t> sheetWebp = still.Finish();
                    WriteWholeFile(sheetPath, sheetWebp);
                    bytes += sheetWebp.size();
                });
                // Counts an animation once it is drawn and queued; its encoding may still be under
                // way.
                progress.Update(++done, item.name + (d == 0 ? " (entrance)" : " (exit)"));
            }
            entries.push_back(std::move(e));
        }
        // All tasks must be finished before the byte count is read and the directory renamed; a
        // later write would miss its temporary path.
        pool.Wait();
    }
    // If the path has no slash, rfind gives npos and adding 1 wraps to 0, so the whole path is
    // used.
    std::string moduleName = module->Path().substr(module->Path().rfind('/') + 1);
    std::string html = IndexHtml(
        entries, o, static_cast<int>(times.size()),
        font.family + (o.size == kFitSize ? " (fitted, at most each effect's preview size)" : ""),
        moduleName);
    WriteWholeFile(dir.File(kIndex), std::vector<uint8_t>(html.begin(), html.end()));
    const std::string families = kGalleryFamilies;
    WriteWholeFile(dir.File(kFamilies), std::vector<uint8_t>(families.begin(), families.end()));
    // Comes after every file is written, so the final name shows a complete gallery.
    dir.Commit();
    // The byte count covers the WebP files, sheets included, but not the page or the families
    // table.
    printf("wrote %s: %zu animations of %zu effects, %llu bytes, %s\n", output.c_str(),
           entries.size() * 2, entries.size(), static_cast<unsigned long long>(bytes.load()),
           kIndex);
    return 0;
}

} // namespace tool
