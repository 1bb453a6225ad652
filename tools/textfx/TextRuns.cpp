#include "TextRuns.h"

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "FontStack.h"
#include "ToolError.h"

namespace tool {

namespace {

// text[start, end) as UTF-16 for ICU, with the byte offset of every code
// unit (and of the end) so that ICU's positions map back into the text.
// Ill-formed UTF-8 becomes U+FFFD.
struct Utf16 {
    icu::UnicodeString units;
    std::vector<size_t> byteAt;
};

Utf16 ToUtf16(const std::string& text, size_t start, size_t end) {
    Utf16 u;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(start);
    const int32_t n = static_cast<int32_t>(end);
    while (i < n) {
        const size_t at = static_cast<size_t>(i);
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            c = 0xFFFD;
        }
        const int32_t before = u.units.length();
        u.units.append(c);
        for (int32_t k = before; k < u.units.length(); ++k) {
            u.byteAt.push_back(at);
        }
    }
    u.byteAt.push_back(end);
    return u;
}

void Check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw ToolError(kExitInternal,
                        std::string("ICU could not ") + what + " (" + u_errorName(status) + ")");
    }
}

std::unique_ptr<icu::BreakIterator> Breaker(bool lines, const icu::UnicodeString& units) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        lines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
              : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    Check(status, "start its break iterator");
    it->setText(units);
    return it;
}

// A grapheme cluster: one user-perceived character, never split between
// faces or runs.
struct Cluster {
    int32_t first = 0; // UTF-16 range
    int32_t last = 0;
    std::vector<char32_t> codePoints;
    bool tab = false;
    bool emoji = false;  // wants emoji (colour) presentation
    uint32_t script = 0; // its own script, or HB_SCRIPT_COMMON
    size_t face = 0;
    uint8_t level = 0; // bidirectional embedding level
};

bool Ignorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

// Emoji presentation: a variation selector 16, a skin-tone modifier, a
// ZWJ sequence or a default emoji character; VS15 asks for text.
bool WantsEmoji(const std::vector<char32_t>& cps) {
    bool emoji = u_hasBinaryProperty(static_cast<UChar32>(cps[0]), UCHAR_EMOJI_PRESENTATION);
    for (char32_t c : cps) {
        if (c == 0xFE0E) {
            return false;
        }
        emoji = emoji || c == 0xFE0F || c == 0x200D ||
                u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
    }
    return emoji;
}

// The first face, in fallback order, that has every code point the cluster
// draws; colour faces first for emoji, last otherwise. Where none has them
// all, the first that has the base character; where none has that, the
// primary face, whose .notdef then stands for it.
size_t ChooseFace(CFont& font, const Cluster& c, std::vector<char32_t>* missing) {
    std::vector<char32_t> drawn;
    for (char32_t cp : c.codePoints) {
        if (!Ignorable(cp)) {
            drawn.push_back(cp);
        }
    }
    if (drawn.empty()) {
        return SIZE_MAX; // takes its neighbour's face
    }
    const size_t n = font.FaceCount();
    std::vector<size_t> order;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            if (font.FaceIsColour(i) == (c.emoji == (pass == 0))) {
                order.push_back(i);
            }
        }
    }
    for (size_t i : order) {
        if (std::all_of(drawn.begin(), drawn.end(),
                        [&](char32_t cp) { return font.FaceHas(i, cp); })) {
            return i;
        }
    }
    for (char32_t cp : drawn) {
        if (std::none_of(order.begin(), order.end(),
                         [&](size_t i) { return font.FaceHas(i, cp); })) {
            missing->push_back(cp);
        }
    }
    for (size_t i : order) {
        if (font.FaceHas(i, drawn[0])) {
            return i;
        }
    }
    return 0;
}

bool RealScript(uint32_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

} // namespace

LineRuns ItemizeLine(CFont& font, const std::string& text, size_t paraStart, size_t paraEnd,
                     size_t start, size_t end) {
    LineRuns out;
    if (start >= end) {
        return out;
    }
    // The bidirectional levels come from the whole paragraph (its direction
    // is that of its first strong character), then the line's own rules.
    const Utf16 para = ToUtf16(text, paraStart, paraEnd);
    const auto unitOf = [&](size_t byte) {
        return static_cast<int32_t>(std::lower_bound(para.byteAt.begin(), para.byteAt.end(), byte) -
                                    para.byteAt.begin());
    };
    const int32_t first = unitOf(start), limit = unitOf(end);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, void (*)(UBiDi*)> paraBidi(ubidi_open(), ubidi_close);
    std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
    ubidi_setPara(paraBidi.get(), para.units.getBuffer(), para.units.length(), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    ubidi_setLine(paraBidi.get(), first, limit, bidi.get(), &status);
    Check(status, "order the line");
    Utf16 u;
    u.units = para.units.tempSubString(first, limit - first);
    u.byteAt.assign(para.byteAt.begin() + first, para.byteAt.begin() + limit + 1);

    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<Cluster> clusters;
    std::unique_ptr<icu::BreakIterator> graphemes = Breaker(false, u.units);
    for (int32_t a = graphemes->first(), b = graphemes->next(); b != icu::BreakIterator::DONE;
         a = b, b = graphemes->next()) {
        Cluster c;
        c.first = a;
        c.last = b;
        for (int32_t i = a; i < b;) {
            const UChar32 cp = u.units.char32At(i);
            c.codePoints.push_back(static_cast<char32_t>(cp));
            i += U16_LENGTH(cp);
        }
        c.tab = c.codePoints[0] == '\t';
        c.emoji = WantsEmoji(c.codePoints);
        c.script = HB_SCRIPT_COMMON;
        for (char32_t cp : c.codePoints) {
            const uint32_t s = hb_unicode_script(unicode, cp);
            if (RealScript(s)) {
                c.script = s;
                break;
            }
        }
        c.level = ubidi_getLevelAt(bidi.get(), a);
        c.face = c.tab ? 0 : ChooseFace(font, c, &out.missing);
        clusters.push_back(std::move(c));
    }
    // Clusters of no script of their own (spaces, digits, punctuation) and
    // of no drawn character take their neighbour's: the one before, or for
    // those that lead the line, the one after.
    auto inherit = [](Cluster& c, const Cluster& from) {
        if (!RealScript(c.script)) {
            c.script = from.script;
        }
        if (c.face == SIZE_MAX) {
            c.face = from.face;
        }
    };
    for (size_t k = 1; k < clusters.size(); ++k) {
        inherit(clusters[k], clusters[k - 1]);
    }
    for (size_t k = clusters.size() - 1; k-- > 0;) {
        inherit(clusters[k], clusters[k + 1]);
    }
    for (Cluster& c : clusters) {
        if (c.face == SIZE_MAX) {
            c.face = 0;
        }
    }

    // Runs in logical order, then reordered by their levels.
    std::vector<TextRun> logical;
    std::vector<UBiDiLevel> levels;
    for (size_t k = 0; k < clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        const bool join = k > 0 && !c.tab && !clusters[k - 1].tab &&
                          c.face == clusters[k - 1].face && c.level == clusters[k - 1].level &&
                          c.script == clusters[k - 1].script;
        if (join) {
            logical.back().end = u.byteAt[static_cast<size_t>(c.last)];
            continue;
        }
        TextRun r;
        r.start = u.byteAt[static_cast<size_t>(c.first)];
        r.end = u.byteAt[static_cast<size_t>(c.last)];
        r.face = c.face;
        r.rightToLeft = (c.level & 1) != 0;
        r.script = c.script;
        r.tab = c.tab;
        logical.push_back(r);
        levels.push_back(c.level);
    }
    std::vector<int32_t> visual(logical.size());
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());
    for (int32_t i : visual) {
        out.runs.push_back(logical[static_cast<size_t>(i)]);
    }
    return out;
}

std::vector<size_t> LineBreaks(const std::string& text, size_t start, size_t end) {
    std::vector<size_t> breaks;
    if (start < end) {
        const Utf16 u = ToUtf16(text, start, end);
        std::unique_ptr<icu::BreakIterator> lines = Breaker(true, u.units);
        for (int32_t b = lines->first(); b != icu::BreakIterator::DONE; b = lines->next()) {
            const size_t at = u.byteAt[static_cast<size_t>(b)];
            if (at > start && at < end) {
                breaks.push_back(at);
            }
        }
    }
    breaks.push_back(end);
    return breaks;
}

size_t TrimTrailingSpace(const std::string& text, size_t start, size_t end) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(end);
    const int32_t lo = static_cast<int32_t>(start);
    while (i > lo) {
        int32_t before = i;
        UChar32 c = 0;
        U8_PREV(s, lo, before, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        i = before;
    }
    return static_cast<size_t>(i);
}

} // namespace tool
