/*
 * Lays the text out once, centres it, then draws the given times in order through one renderer,
 * handing over each frame before the next is drawn.
 */
#include "Timeline.h"

#include <algorithm>
#include <cmath>

#include "FrameRenderer.h"
#include "HostText.h"
#include "Progress.h"

namespace tool {

// 30 fps for 0.01 s rounds to 0 and is raised to 2, so EvenTimes never divides by n - 1 = 0.
int FrameCount(const CommonOptions& o) {
    return std::max(2, static_cast<int>(std::lround(o.fps * o.duration)));
}

std::vector<float> EvenTimes(int n) {
    std::vector<float> times;
    for (int i = 0; i < n; ++i) {
        times.push_back(static_cast<float>(static_cast<double>(i) / (n - 1)));
    }
    return times;
}

void PlayTimeline(const CModuleHost& module, const std::string& effect, ResolvedText& text,
                  const CommonOptions& o, const std::vector<float>& times, const FrameSink& sink) {
    std::unique_ptr<CHostText> laid =
        LayOutFor(o.backdrop, *text.font, text.text, StyleOf(text, o, o.colour));
    WarnMissingGlyphs(*laid, *text.font);
    laid->Place((o.backdrop.width - laid->Width()) / 2, (o.backdrop.height - laid->Height()) / 2);
    CFrameRenderer renderer(module, effect, *laid, o.backdrop, o.colour, o.playback);
    // One image serves every frame, so a sink must copy what it wants to keep.
    RgbaImage frame;
    const uint32_t damageColour = ContrastColour(o.backdrop.colour, o.colour);
    for (size_t i = 0; i < times.size(); ++i) {
        ThrowIfInterrupted();
        renderer.Render(times[i], &frame);
        // Drawn before the sink runs, so the marks are part of the output.
        if (o.showDamage) {
            DrawDamage(&frame, renderer.Damage(), damageColour);
        }
        sink(i, frame, renderer.Damage());
    }
}

} // namespace tool
