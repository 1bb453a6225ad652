/*
 * Helpers shared by the commands: they load the module, check effect names, settle the text and
 * its font size, and play a timeline. ResolveText comes first, and PlayTimeline then lays out its
 * result, centres it and renders one frame per time, handing each to a sink. FrameCount and
 * EvenTimes supply the times for a plain animation.
 */
#include "Common.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Progress.h"
#include "Suggest.h"
#include "ToolError.h"

namespace tool {

namespace {

// Margin around fitted text: room for effects that overshoot their rest.
int FitMargin(const Backdrop& b) { return std::max(4, std::min(b.width, b.height) / 12); }

// The margin is kept on both sides. A 320x180 destination has a margin of 180 / 12 = 15, so the
// text may be at most 290x150.
bool Fits(const CHostText& t, const Backdrop& b) {
    int m = FitMargin(b);
    return t.Width() <= b.width - 2 * m && t.Height() <= b.height - 2 * m;
}

} // namespace

const char* const kFallbackText = "Every glyph at rest\r-No Animation";

std::unique_ptr<CModuleHost> LoadModule(const std::string& path) {
    return std::make_unique<CModuleHost>(path.empty() ? CModuleHost::DefaultPath() : path);
}

const CatalogItem& RequireEffect(const CModuleHost& module, const std::string& name) {
    if (const CatalogItem* item = module.Find(name)) {
        return *item;
    }
    std::vector<std::string> names;
    for (const CatalogItem& item : module.Catalog()) {
        names.push_back(item.name);
    }
    std::string msg = "unknown effect '" + name + "'";
    std::vector<std::string> near = NearestNames(name, names);
    if (!near.empty()) {
        msg += "; did you mean";
        for (size_t i = 0; i < near.size(); ++i) {
            // Each piece closes the quote of the name before it and opens the next: three names A,
            // B and C read 'A', 'B' or 'C'.
            msg += (i == 0 ? " '" : i + 1 == near.size() ? "' or '" : "', '") + near[i];
        }
        msg += "'?";
    } else {
        msg += "; 'textfx list' shows the catalogue";
    }
    throw ToolError(kExitInput, msg);
}

ResolvedText ResolveText(const CModuleHost& module, const std::string& effect,
                         const CommonOptions& o) {
    ResolvedText r;
    EffectSample sample = module.Sample(effect);
    // Text the user gave is taken as it is, so an empty one ends in the error below. The fallback
    // stands in only for an empty sample.
    if (o.textGiven) {
        r.text = o.text;
    } else {
        r.text = sample.text.empty() ? kFallbackText : sample.text;
    }
    if (r.text.empty()) {
        throw ToolError(kExitInput, "the text is empty");
    }
    FontMatch match = MatchFont(o.font);
    // A positive size from the options is used without clamping. Otherwise the sample's size
    // counts, or 30 if it has none, held between kMinSize and kMaxSize.
    double preview = sample.size > 0 ? sample.size : 30.0;
    double size = o.size > 0 ? o.size : std::min(std::max(preview, kMinSize), kMaxSize);
    r.font = std::make_unique<CFont>(match, size);
    if (o.size != kFitSize) {
        return r;
    }
    // Fitting: shrink in proportion, then in small steps until it fits.
    TextStyle style{0xFFFFFF, o.align};
    std::unique_ptr<CHostText> t = LayOutText(*r.font, r.text, style);
    if (Fits(*t, o.backdrop)) {
        return r;
    }
    int m = FitMargin(o.backdrop);
    double scale = std::min(static_cast<double>(o.backdrop.width - 2 * m) / t->Width(),
                            static_cast<double>(o.backdrop.height - 2 * m) / t->Height());
    // Sizes are rounded down to quarter pixels: 13.9 becomes 13.75. Text need not scale exactly in
    // proportion, so the loop measures again and takes off about 5 percent a time, next to 13.0.
    // It ends at kMinSize even if the text is still too large.
    size = std::max(kMinSize, std::floor(size * scale * 4) / 4);
    for (;;) {
        r.font->SetSize(size);
        t = LayOutText(*r.font, r.text, style);
        if (Fits(*t, o.backdrop) || size <= kMinSize) {
            return r;
        }
        size = std::max(kMinSize, std::floor(size * 0.95 * 4) / 4);
    }
}

void WarnIfTooLarge(ResolvedText& text, const CommonOptions& o, const char* command) {
    std::unique_ptr<CHostText> laid =
        LayOutText(*text.font, text.text, TextStyle{0xFFFFFF, o.align});
    if (laid->Width() > o.backdrop.width || laid->Height() > o.backdrop.height) {
        fprintf(stderr,
                "textfx %s: note: the text at %g px is %dx%d, larger than the %dx%d destination; "
                "--size fit makes it fit\n",
                command, text.font->Size(), laid->Width(), laid->Height(), o.backdrop.width,
                o.backdrop.height);
    }
}

// At least 2, because EvenTimes divides by n - 1.
int FrameCount(const CommonOptions& o) {
    return std::max(2, static_cast<int>(std::lround(o.fps * o.duration)));
}

// Both ends are included: n = 5 gives 0, 0.25, 0.5, 0.75 and 1. Needs n of at least 2.
std::vector<float> EvenTimes(int n) {
    std::vector<float> times;
    for (int i = 0; i < n; ++i) {
        times.push_back(static_cast<float>(static_cast<double>(i) / (n - 1)));
    }
    return times;
}

// One renderer serves the whole run, so an effect that simulates motion sees its frames in order.
// The image passed to the sink is reused for the next frame, so a sink that keeps it must copy it.
void PlayTimeline(const CModuleHost& module, const std::string& effect, ResolvedText& text,
                  const CommonOptions& o, const std::vector<float>& times, const FrameSink& sink) {
    TextStyle style{GlyphColour(o.backdrop, o.colour), o.align};
    std::unique_ptr<CHostText> laid = LayOutText(*text.font, text.text, style);
    laid->Place((o.backdrop.width - laid->Width()) / 2, (o.backdrop.height - laid->Height()) / 2);
    CFrameRenderer renderer(module, effect, *laid, o.backdrop, o.colour, o.playback);
    RgbaImage frame;
    const uint32_t damageColour = ContrastColour(o.backdrop.colour, o.colour);
    for (size_t i = 0; i < times.size(); ++i) {
        // Checked before each frame, so an interrupt leaves by exception between frames, before
        // the caller commits its output.
        ThrowIfInterrupted();
        renderer.Render(times[i], &frame);
        if (o.showDamage) {
            DrawDamage(&frame, renderer.Damage(), damageColour);
        }
        sink(i, frame, renderer.Damage());
    }
}

// Runs of spaces and hyphens become one hyphen, none at either end, and other punctuation is
// dropped: "Fade In -- Up!" gives "fade-in-up". A name without letters or digits gives an empty
// string.
std::string Slug(const std::string& name) {
    std::string s;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == '-' || c == ' ') {
            if (!s.empty() && s.back() != '-') {
                s += '-';
            }
        }
    }
    while (!s.empty() && s.back() == '-') {
        s.pop_back();
    }
    return s;
}

std::string FlagsText(const CatalogItem& item) {
    std::string s;
    for (size_t i = 0; i < item.flags.size(); ++i) {
        s += (i ? " " : "") + std::to_string(item.flags[i]);
    }
    return s;
}

} // namespace tool
