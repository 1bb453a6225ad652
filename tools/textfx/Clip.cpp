/*
 * Turns the --clip text into seconds, the seconds into frame counts and the counts into one run of
 * frames handed to a sink. ParseClip and CountClipFrames reject bad input through UsageError, so
 * PlayClip gets counts it can play as they are. PlayClip calls PlayTimeline for the moving parts
 * and repeats a stored picture for the hold. That picture, rest, is the link between the parts: it
 * must be filled before the hold begins.
 */
#include "Clip.h"

#include <cmath>
#include <cstdlib>

#include "OptionTable.h"
#include "Timeline.h"

namespace tool {

namespace {

constexpr double kMaxPartSeconds = 60;

double ParseSeconds(const std::string& key, const std::string& value) {
    std::string number = value;
    double scale = 1;
    // "ms" is tried before "s" because "500ms" ends in both; it becomes 500 * 0.001 = 0.5 s. A
    // bare "s" or "ms" leaves no number and is refused below.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
        number.resize(number.size() - 2);
        scale = 0.001;
    } else if (number.size() > 1 && number.back() == 's') {
        number.pop_back();
    }
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // strtod must have read the whole string, so "1.5x" fails. The empty string needs its own
    // test, as there the end pointer matches too. isfinite refuses "inf" and "nan", which strtod
    // accepts.
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(v)) {
        UsageError("--clip: " + key + "='" + value + "' is not a time (e.g. 1s, 0.5s or 500ms)");
    }
    const double seconds = v * scale;
    if (seconds < 0 || seconds > kMaxPartSeconds) {
        UsageError("--clip: " + key + "=" + value + " is out of range (0 to 60 s)");
    }
    return seconds;
}

} // namespace

ClipSpec ParseClip(const std::string& text) {
    ClipSpec clip;
    bool seen[3] = {false, false, false};
    size_t start = 0;
    // The bound is inclusive so that an empty item is still looked at: "" and the end of "in=1s,"
    // both reach the error below instead of passing silently.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const int which = key == "in" ? 0 : key == "hold" ? 1 : key == "out" ? 2 : -1;
        if (eq == std::string::npos || which < 0) {
            UsageError("--clip: '" + item + "' is not in=TIME, hold=TIME or out=TIME");
        }
        if (seen[which]) {
            UsageError("--clip: " + key + " is given twice");
        }
        seen[which] = true;
        // The order must match the numbers given to which above: 0 in, 1 hold, 2 out.
        double* part[3] = {&clip.in, &clip.hold, &clip.out};
        *part[which] = ParseSeconds(key, item.substr(eq + 1));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (clip.in + clip.hold + clip.out <= 0) {
        UsageError("--clip: the clip is empty; give in=, hold= or out= a time");
    }
    return clip;
}

ClipFrames CountClipFrames(const ClipSpec& clip, double fps) {
    auto count = [fps](const char* key, double seconds) {
        // lround rounds halves away from zero: 0.5 s at 25 fps is 12.5, so 13 frames. A part of 0
        // s gives 0 frames and is left out, but 0.04 s gives a single frame and is an error.
        const int n = static_cast<int>(std::lround(seconds * fps));
        if (seconds > 0 && n < 2) {
            char buf[32];
            snprintf(buf, sizeof(buf), "%g", fps);
            UsageError(std::string("--clip: ") + key + " is shorter than two frames at " + buf +
                       " fps");
        }
        return n;
    };
    ClipFrames f;
    f.in = count("in", clip.in);
    f.out = count("out", clip.out);
    // The hold may be a single frame: it only shows the text at rest.
    f.hold = static_cast<int>(std::lround(clip.hold * fps));
    return f;
}

void PlayClip(const CModuleHost& module, const std::string& entrance, const std::string& exitEffect,
              ResolvedText& text, const CommonOptions& opts, const ClipFrames& frames,
              const ClipSink& sink) {
    // A copy, because the direction changes between the parts while the caller's options stay as
    // they were.
    CommonOptions o = opts;
    // Runs on through all parts: with 25, 50 and 25 frames the entrance has 0 to 24, the hold 25
    // to 74 and the exit 75 to 99.
    size_t index = 0;
    RgbaImage rest;
    if (frames.in > 0) {
        o.playback.directionFlag = 1;
        const std::vector<float> times = EvenTimes(frames.in);
        PlayTimeline(module, entrance, text, o, times,
                     [&](size_t i, RgbaImage& frame, const DirtyRectList& damage) {
                         sink(ClipFrame{index++, ClipPart::kEntrance, times[i], frame, damage});
                         if (i + 1 == times.size()) {
                             rest = frame;
                         }
                     });
    }
    o.playback.directionFlag = 0;
    if (frames.hold > 0) {
        // This frame goes into rest and not to the sink, so index does not move; the exit draws it
        // again as its own first frame.
        if (frames.in == 0) {
            // No entrance: the exit's first frame is the text at rest.
            PlayTimeline(module, exitEffect, text, o, {0.0f},
                         [&](size_t, RgbaImage& frame, const DirtyRectList&) { rest = frame; });
        }
        const DirtyRectList none;
        for (int i = 0; i < frames.hold; ++i) {
            sink(ClipFrame{index++, ClipPart::kHold, 1.0f, rest, none});
        }
    }
    if (frames.out > 0) {
        const std::vector<float> times = EvenTimes(frames.out);
        PlayTimeline(module, exitEffect, text, o, times,
                     [&](size_t i, RgbaImage& frame, const DirtyRectList& damage) {
                         sink(ClipFrame{index++, ClipPart::kExit, times[i], frame, damage});
                     });
    }
}

} // namespace tool
