#include "TextFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HostText.h"
#include "ToolError.h"

namespace tool {

namespace {

// Margin around fitted text: room for effects that overshoot their rest.
int FitMargin(const Backdrop& b) { return std::max(4, std::min(b.width, b.height) / 12); }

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
    if (r.text.empty()) {
        throw ToolError(kExitInput, "the text is empty");
    }
    FontMatch match = MatchFont(o.font);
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

} // namespace tool
