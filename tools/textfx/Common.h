// What the render, sheet and gallery commands share: their common options,
// the effect and text they resolve to, and playing an effect's timeline.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommonOptions.h"
#include "FontStack.h"
#include "FrameRenderer.h"
#include "HostText.h"
#include "ModuleHost.h"

namespace tool {

std::unique_ptr<CModuleHost> LoadModule(const std::string& path);
// The catalogue entry named exactly name; otherwise ToolError(kExitInput)
// with the nearest names.
const CatalogItem& RequireEffect(const CModuleHost& module, const std::string& name);

// Used when the effect has no sample text ("No Animation") and none is given.
extern const char* const kFallbackText;

// The text, font and size an effect is shown with.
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

// Number of frames of the timeline: the duration at the frame rate, at least 2.
int FrameCount(const CommonOptions& opts);

// Plays effect over times (in order, on a fresh layout centred in the
// destination) and hands every frame to sink.
using FrameSink = std::function<void(size_t index, RgbaImage& frame, const DirtyRectList& damage)>;
void PlayTimeline(const CModuleHost& module, const std::string& effect, ResolvedText& text,
                  const CommonOptions& opts, const std::vector<float>& times,
                  const FrameSink& sink);

// t = i / (n - 1) for i = 0 .. n - 1.
std::vector<float> EvenTimes(int n);

// "Pop-Up Right 2" -> "pop-up-right-2".
std::string Slug(const std::string& name);
std::string FlagsText(const CatalogItem& item);

} // namespace tool
