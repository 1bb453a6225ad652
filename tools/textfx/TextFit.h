// The text, font and size an effect is shown with, and fitting the text into
// the destination.
#pragma once

#include <memory>
#include <string>

#include "CommonOptions.h"
#include "FontStack.h"
#include "ModuleHost.h"

namespace tool {

// Used when the effect has no sample text ("No Animation") and none is given.
extern const char* const kFallbackText;

struct ResolvedText {
    std::string text;
    std::unique_ptr<CFont> font;
};
// Resolves --text (or the effect's sample text), the font and the size;
// kFitSize fits the text into the destination with a margin.
ResolvedText ResolveText(const CModuleHost& module, const std::string& effect,
                         const CommonOptions& opts);

// A note on stderr when the text at rest does not fit the destination.
void WarnIfTooLarge(ResolvedText& text, const CommonOptions& opts, const char* command);

} // namespace tool
