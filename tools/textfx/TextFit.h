// The text, font and size an effect is shown with, and fitting the text into
// the destination.
#pragma once

#include <memory>
#include <string>

#include "CommonOptions.h"
#include "FontStack.h"
#include "HostText.h"
#include "ModuleHost.h"

namespace tool {

// Used when the effect has no sample text ("No Animation") and none is given.
extern const char* const kFallbackText;

struct ResolvedText {
    std::string text;
    std::unique_ptr<CFont> font;
    int maxWidth = 0; // the width lines wrap at; 0: no wrapping
    int tabSize = 8;
};
// Resolves --text (or the effect's sample text), the font and the size;
// kFitSize and kFillSize fit the text into the destination with a margin,
// kFillSize wrapping it to the destination (or --max-width) and growing it
// as far as it fits.
ResolvedText ResolveText(const CModuleHost& module, const std::string& effect,
                         const CommonOptions& opts);

// How text is laid out in colour.
TextStyle StyleOf(const ResolvedText& text, const CommonOptions& opts, uint32_t colour);

// The families of the faces that draw the text, the primary one first:
// "DejaVu Sans + Noto Color Emoji".
std::string FacesUsed(ResolvedText& text, const CommonOptions& opts);

// A note on stderr when the text at rest does not fit the destination,
// saying whether a fitting size would help.
void WarnIfTooLarge(ResolvedText& text, const CommonOptions& opts, const char* command);

// A warning on stderr naming the code points of laid that no installed font
// has; each code point is named once per run of the program.
void WarnMissingGlyphs(const CHostText& laid, const CFont& font);

} // namespace tool
