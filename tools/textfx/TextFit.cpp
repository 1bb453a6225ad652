/*
 * Settles the text, font, size and wrap width a command draws with, and warns when the result is
 * poor. ResolveText takes them from the options, falls back to the effect's sample, and searches
 * for a size when asked to fit or fill. The later functions lay the text out again through
 * StyleOf, so they measure with the same settings. The font's size is shared state that each trial
 * changes, so a search must end on the chosen size.
 */
#include "TextFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "HostText.h"
#include "ToolError.h"

namespace tool {

namespace {

// Margin around fitted text: room for effects that overshoot their rest.
int FitMargin(const Backdrop& b) { return std::max(4, std::min(b.width, b.height) / 12); }

// On a 1280x720 backdrop the margin is 720 / 12 = 60, so the text may take up to 1160x600.
bool Fits(const CHostText& t, const Backdrop& b) {
    int m = FitMargin(b);
    return t.Width() <= b.width - 2 * m && t.Height() <= b.height - 2 * m;
}

} // namespace

const char* const kFallbackText = "Every glyph at rest\r-No Animation";

ResolvedText ResolveText(const CModuleHost& module, const std::string& effect,
                         const CommonOptions& o) {
    ResolvedText r;
    EffectSample sample = module.Sample(effect);
    if (o.textGiven) {
        r.text = o.text;
    } else {
        r.text = sample.text.empty() ? kFallbackText : sample.text;
    }
    // Only a text given by the user can be empty here, because an empty sample was replaced above.
    if (r.text.empty()) {
        throw ToolError(kExitInput, "the text is empty");
    }
    r.tabSize = o.tabSize;
    r.maxWidth = o.maxWidth;
    const int m = FitMargin(o.backdrop);
    if (o.size == kFillSize && r.maxWidth == 0) {
        // At least 1, because 0 stands for no width set.
        r.maxWidth = std::max(1, o.backdrop.width - 2 * m);
    }
    FontMatch match = FindFont(o.font);
    double preview = sample.size > 0 ? sample.size : 30.0;
    // A positive size is used as given; otherwise the sample's size, or 30 without one, is clamped
    // and serves as the starting point.
    double size = o.size > 0 ? o.size : std::min(std::max(preview, kMinSize), kMaxSize);
    r.font = std::make_unique<CFont>(match, size);
    const TextStyle style = StyleOf(r, o, 0xFFFFFF);
    auto fitsAt = [&](double px) {
        r.font->SetSize(px);
        return Fits(*LayOutText(*r.font, r.text, style), o.backdrop);
    };
    if (o.size == kFillSize) {
        // The largest quarter pixel at which it fits; wrapping makes a
        // larger size fit less, so the search halves the interval.
        double lo = kMinSize, hi = kMaxSize;
        if (fitsAt(hi)) {
            return r;
        }
        while (hi - lo > 0.25) {
            // Rounds the midpoint down to a quarter: 10 and 10.75 give floor(41.5) / 4 = 10.25.
            // While both ends are quarters, a gap above 0.25 is at least 0.5, so mid lies strictly
            // between them and the loop ends.
            const double mid = std::floor((lo + hi) * 2) / 4;
            (fitsAt(mid) ? lo : hi) = mid;
        }
        // The last trial may have failed, so the font goes back to lo. If nothing fitted, that is
        // kMinSize, which was never tried.
        r.font->SetSize(lo);
        return r;
    }
    if (o.size != kFitSize) {
        return r;
    }
    // Fitting: shrink in proportion, then in small steps until it fits.
    std::unique_ptr<CHostText> t = LayOutText(*r.font, r.text, style);
    if (Fits(*t, o.backdrop)) {
        return r;
    }
    double scale = std::min(static_cast<double>(o.backdrop.width - 2 * m) / t->Width(),
                            static_cast<double>(o.backdrop.height - 2 * m) / t->Height());
    // A text 2000 px wide with 1160 to use gives a scale of 0.58, so 40 px becomes floor(92.8) / 4
    // = 23.
    size = std::max(kMinSize, std::floor(size * scale * 4) / 4);
    for (;;) {
        if (fitsAt(size) || size <= kMinSize) {
            return r;
        }
        // 23 px becomes floor(87.4) / 4 = 21.75. The stop at kMinSize ends the loop even for text
        // that never fits.
        size = std::max(kMinSize, std::floor(size * 0.95 * 4) / 4);
    }
}

TextStyle StyleOf(const ResolvedText& text, const CommonOptions& o, uint32_t colour) {
    TextStyle style;
    style.colour = colour;
    style.align = o.align;
    style.maxWidth = text.maxWidth;
    style.tabSize = text.tabSize;
    return style;
}

std::string FacesUsed(ResolvedText& text, const CommonOptions& o) {
    std::unique_ptr<CHostText> laid = LayOutText(*text.font, text.text, StyleOf(text, o, 0xFFFFFF));
    // Face 0 is named first even if no glyph uses it; the others follow in order of first use.
    std::vector<size_t> faces{0};
    for (size_t i = 0; i < laid->GlyphCount(); ++i) {
        if (std::find(faces.begin(), faces.end(), laid->Info(i).face) == faces.end()) {
            faces.push_back(laid->Info(i).face);
        }
    }
    std::string names;
    for (size_t f : faces) {
        names += (names.empty() ? "" : " + ") + text.font->FaceFamily(f);
    }
    return names;
}

void WarnIfTooLarge(ResolvedText& text, const CommonOptions& o, const char* command) {
    const TextStyle style = StyleOf(text, o, 0xFFFFFF);
    std::unique_ptr<CHostText> laid = LayOutText(*text.font, text.text, style);
    // Compares with the full backdrop, not the margins Fits keeps, so text that merely enters the
    // margin gets no note.
    if (laid->Width() <= o.backdrop.width && laid->Height() <= o.backdrop.height) {
        return;
    }
    const double size = text.font->Size();
    std::string advice;
    if (size > kMinSize) {
        text.font->SetSize(kMinSize);
        const bool fitsSmallest = Fits(*LayOutText(*text.font, text.text, style), o.backdrop);
        // Undoes the trial, so the caller's font keeps its size.
        text.font->SetSize(size);
        advice = fitsSmallest ? "; --size fit makes it fit"
                              : "; it does not fit even at the smallest size, " +
                                    std::to_string(static_cast<int>(kMinSize)) + " px";
    } else {
        advice = "; this is the smallest size";
    }
    fprintf(stderr,
            "textfx %s: note: the text at %g px is %dx%d, larger than the %dx%d destination%s\n",
            command, size, laid->Width(), laid->Height(), o.backdrop.width, o.backdrop.height,
            advice.c_str());
}

void WarnMissingGlyphs(const CHostText& laid, const CFont& font) {
    // Static, so a character is named once per run, however many layouts lack it.
    static std::set<char32_t> named;
    std::string list;
    for (char32_t c : laid.Missing()) {
        if (named.insert(c).second) {
            char buf[16];
            snprintf(buf, sizeof(buf), "U+%04X", static_cast<unsigned>(c));
            list += (list.empty() ? "" : ", ") + std::string(buf);
        }
    }
    if (!list.empty()) {
        fprintf(stderr,
                "textfx: warning: no installed font has %s; drawn as the .notdef glyph of "
                "'%s'\n",
                list.c_str(), font.Match().family.c_str());
    }
}

} // namespace tool
