// A clip: the entrance, the text at rest, then the exit, in one run of
// frames with the same text, font and settings; the exit may be another
// effect. Written on the command line as "in=1s,hold=2s,out=1s".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "CommonOptions.h"
#include "ModuleHost.h"
#include "Rgba.h"
#include "TextFit.h"

namespace tool {

struct ClipSpec {
    double in = 0; // seconds of each part
    double hold = 0;
    double out = 0;
};

// "in=1s,hold=2s,out=1s": parts in any order, each at most once, missing
// ones 0; values in seconds ("1.5s", "1.5") or milliseconds ("500ms"), 0 to
// 60 s. Throws ToolError(kExitUsage) naming --clip.
ClipSpec ParseClip(const std::string& text);

// Frames of each part at fps; a part that is not empty has at least two, so
// its first frame is t = 0 and its last t = 1. Throws kExitUsage otherwise.
struct ClipFrames {
    int in = 0;
    int hold = 0;
    int out = 0;
    int Total() const { return in + hold + out; }
};
ClipFrames CountClipFrames(const ClipSpec& clip, double fps);

enum class ClipPart { kEntrance, kHold, kExit };

struct ClipFrame {
    size_t index; // in the whole clip
    ClipPart part;
    float t; // the part's progress; 1 in the hold
    const RgbaImage& frame;
    const DirtyRectList& damage; // empty in the hold
};
using ClipSink = std::function<void(const ClipFrame&)>;

// Plays the entrance of entrance (directionFlag 1), holds the text at rest
// (the entrance's last frame, or the exit's first when there is no
// entrance), then plays the exit of exitEffect (directionFlag 0); opts
// gives everything else (its direction is not used).
void PlayClip(const CModuleHost& module, const std::string& entrance, const std::string& exitEffect,
              ResolvedText& text, const CommonOptions& opts, const ClipFrames& frames,
              const ClipSink& sink);

} // namespace tool
