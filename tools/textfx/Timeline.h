// Playing an effect's timeline: the frame times and the frames, in order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CommonOptions.h"
#include "ModuleHost.h"
#include "Rgba.h"
#include "TextFit.h"

namespace tool {

// Number of frames of the timeline: the duration at the frame rate, at least 2.
int FrameCount(const CommonOptions& opts);

// t = i / (n - 1) for i = 0 .. n - 1.
std::vector<float> EvenTimes(int n);

// Plays effect over times (in order, on a fresh layout centred in the
// destination) and hands every frame to sink.
using FrameSink = std::function<void(size_t index, RgbaImage& frame, const DirtyRectList& damage)>;
void PlayTimeline(const CModuleHost& module, const std::string& effect, ResolvedText& text,
                  const CommonOptions& opts, const std::vector<float>& times,
                  const FrameSink& sink);

} // namespace tool
