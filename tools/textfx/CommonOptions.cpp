/*
 * Registers command-line options whose rows write into one CommonOptions object. AddCommonOptions
 * tests the caller's group bits and passes the option table to a helper for each group that is
 * set; the rows hold the object's address, through a pointer or a lambda, so it must live until
 * parsing is done. The defaults shown in the help are read from the object while the rows are
 * added, so a command that wants different defaults has to store them first.
 */
#include "CommonOptions.h"

#include <cstdio>

namespace tool {

namespace {

constexpr int kMinExtent = 16, kMaxExtent = 4096;

// The mask drops the top byte, so the result has six digits and fits the buffer with its
// terminator: 0xFFFFCC00 gives "ffcc00".
std::string Hex(uint32_t colour) {
    char buf[8];
    snprintf(buf, sizeof(buf), "%06x", colour & 0xFFFFFF);
    return buf;
}

// %g leaves out trailing zeros, so the help shows 30 as "30" and 0.5 as "0.5".
std::string Num(double v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

void AddTextOptions(COptionTable& t, CommonOptions* o) {
    const char* g = "text";
    t.Value(
        "--text", "TEXT",
        "the text; \\n or \\r break lines, \\t is a tab, \\\\ is a\n"
        "backslash (default: the effect's own sample text)",
        [o](const std::string& v) {
            o->text = Unescape(v);
            // Kept apart from the text because an empty --text is still a given text, which the
            // string alone could not tell from no option.
            o->textGiven = true;
        },
        g);
    t.Text(
        "--font", "FAMILY|FILE",
        "font family, fontconfig syntax such as \"DejaVu Sans:bold\"\n(default \"" + o->font +
            "\";\n'textfx fonts' lists them), or a font file: PATH, or\nPATH#INDEX for a face of a "
            "collection; what the font\nlacks comes from fontconfig's fallback list",
        &o->font, g);
    // Comparing doubles with == works here because the two special sizes are stored as exact
    // constants and never computed.
    const std::string sizeDefault = o->size == kFitSize    ? "fit"
                                    : o->size == kFillSize ? "fill"
                                                           : "the preview size";
    t.Value(
        "--size", "PX|fit|fill",
        "pixel size " + Num(kMinSize) + " to " + Num(kMaxSize) +
            "; fit = the largest size up to the\neffect's preview size that fits the "
            "destination;\nfill = the largest size at which the text, wrapped, fits\n"
            "the destination (default " +
            sizeDefault + ")",
        [o](const std::string& v) {
            if (v == "fit" || v == "fill") {
                // Both special sizes are negative, below kMinSize, so a parsed pixel size can
                // never be mistaken for one of them.
                o->size = v == "fit" ? kFitSize : kFillSize;
            } else if (!IsNumber(v)) {
                UsageError("--size: '" + v + "' is not a number, fit or fill");
            } else {
                o->size = ParseNumber("--size", v, kMinSize, kMaxSize);
            }
        },
        g);
    // The range starts at 16, so the value 0, which means no wrapping, can only come from the
    // default.
    t.Integer("--max-width", "PX",
              "lines wrap to at most PX, 16 to 4096, at the line-break\nopportunities of the text "
              "(default: no wrapping, but\nfill wraps to the destination)",
              16, 4096, &o->maxWidth, g);
    t.Integer("--tab-size", "N",
              "tab stops every N spaces, 1 to 32 (default " + std::to_string(o->tabSize) + ")", 1,
              32, &o->tabSize, g);
    t.Value(
        "--color,--colour", "RRGGBB", "text colour (default " + Hex(o->colour) + ")",
        [o](const std::string& v) { o->colour = ParseColour("--color", v); }, g);
    t.Value(
        "--align", "left|center", "line alignment (default center)",
        [o](const std::string& v) {
            if (v == "left") {
                o->align = Align::kLeft;
            } else if (v == "center" || v == "centre") {
                o->align = Align::kCenter;
            } else {
                UsageError("--align: '" + v + "' is neither left nor center");
            }
        },
        g);
}

void AddSceneOptions(COptionTable& t, CommonOptions* o) {
    const char* g = "destination";
    const std::string range = std::to_string(kMinExtent) + " to " + std::to_string(kMaxExtent);
    t.Integer("--width", "PX", range + " (default " + std::to_string(o->backdrop.width) + ")",
              kMinExtent, kMaxExtent, &o->backdrop.width, g);
    t.Integer("--height", "PX", range + " (default " + std::to_string(o->backdrop.height) + ")",
              kMinExtent, kMaxExtent, &o->backdrop.height, g);
    t.Value(
        "--background", "RRGGBB|transparent",
        "(default " +
            (o->backdrop.transparent ? std::string("transparent") : Hex(o->backdrop.colour)) + ")",
        [o](const std::string& v) {
            // Each use sets the flag afresh, so the last --background wins: transparent followed
            // by ffcc00 ends opaque. With transparent the stored colour keeps its earlier value.
            o->backdrop.transparent = v == "transparent";
            if (!o->backdrop.transparent && !TryParseColour(v, &o->backdrop.colour)) {
                UsageError("--background: '" + v +
                           "' is neither a colour (RRGGBB, e.g. ffcc00) nor transparent");
            }
        },
        g);
}

void AddTimeOptions(COptionTable& t, CommonOptions* o) {
    const char* g = "timing";
    t.Number("--fps", "N", "frames per second, 1 to 120 (default " + Num(o->fps) + ")", 1, 120,
             &o->fps, g);
    t.Number("--duration", "S",
             "seconds from t = 0 to t = 1, 0.1 to 60 (default " + Num(o->duration) + ")", 0.1, 60,
             &o->duration, g);
    t.Number("--hold", "S",
             "extra seconds the last frame stays, 0 to 10 (default " + Num(o->hold) + ")", 0, 10,
             &o->hold, g);
}

// Runs when either play bit is set, so it tests the direction and fade bits separately: groups 8
// adds --exit and --entrance and returns before the fade flags, and groups 32 adds the fade flags
// alone.
void AddPlayOptions(COptionTable& t, CommonOptions* o, unsigned groups) {
    const char* g = "playing";
    // The reference names the Playback inside *o, so the lambdas that capture it stay valid after
    // this function returns.
    Playback& p = o->playback;
    if (groups & kDirectionOptions) {
        t.Flag(
            "--exit", "play as an exit (directionFlag 0)", [&p] { p.directionFlag = 0; }, g);
        t.Flag(
            "--entrance", "play as an entrance (directionFlag 1, the default)",
            [&p] { p.directionFlag = 1; }, g);
    }
    if (!(groups & kFadeOptions)) {
        return;
    }
    t.Flag(
        "--fade", "pass fadeFlag 1 and let it decide (nameDecidesFade 0)",
        [&p] {
            // The three fade flags each set both fields, so the last one given decides alone:
            // --fade followed by --name-decides-fade ends with fadeFlag 0 and nameDecidesFade 1.
            p.fadeFlag = 1;
            p.nameDecidesFade = 0;
        },
        g);
    t.Flag(
        "--no-fade", "pass fadeFlag 0 and let it decide (nameDecidesFade 0)",
        [&p] {
            p.fadeFlag = 0;
            p.nameDecidesFade = 0;
        },
        g);
    t.Flag(
        "--name-decides-fade",
        "the catalogue name decides the fade (nameDecidesFade 1):\n"
        "\"... Fade\" entries fade, the others do not (default)",
        [&p] {
            p.nameDecidesFade = 1;
            p.fadeFlag = 0;
        },
        g);
}

} // namespace

void AddCommonOptions(COptionTable& t, CommonOptions* o, unsigned groups) {
    if (groups & kTextOptions) {
        AddTextOptions(t, o);
    }
    if (groups & kSceneOptions) {
        AddSceneOptions(t, o);
    }
    if (groups & kTimeOptions) {
        AddTimeOptions(t, o);
    }
    // kPlayOptions is a mask of two bits, 8 | 32 = 40, so this is true when just one of them is
    // set.
    if (groups & kPlayOptions) {
        AddPlayOptions(t, o, groups);
    }
    if (groups & kDamageOption) {
        t.Flag("--show-damage", "outline each frame's damage rectangles",
               [o] { o->showDamage = true; });
    }
    AddModuleOption(t, &o->modulePath);
}

void AddModuleOption(COptionTable& t, std::string* path) {
    t.Text("--module", "PATH", "the effects module (default: textfx.so beside this program)", path);
}

void AddEffortOption(COptionTable& t, int* effort, const std::string& group) {
    t.Integer("--effort", "E",
              "WebP effort 0 (fastest) to 100 (smallest), lossless either\nway (default " +
                  std::to_string(*effort) + ")",
              0, 100, effort, group);
}

} // namespace tool
