// One palette for a whole clip, through libavfilter: palettegen sees every
// frame first, then paletteuse maps each frame to it (optionally dithered).
// With transparent frames one entry is kept for transparency, and a pixel is
// transparent when its alpha is below 128, opaque otherwise (GIF has one bit).
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <functional>
#include <string>

#include "Rgba.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace tool {

class CGifPalette {
public:
    // dither: one of kGifDithers (checked by the caller).
    CGifPalette(int width, int height, AVRational timeBase, bool transparent,
                const std::string& dither);
    ~CGifPalette();
    CGifPalette(const CGifPalette&) = delete;
    CGifPalette& operator=(const CGifPalette&) = delete;

    // First pass: every frame of the clip, in order.
    void Collect(const RgbaImage& frame);
    void EndCollect();

    // Second pass: the same frames again; each mapped frame (8-bit indices,
    // the palette in data[1]) goes to out, which must not keep it.
    using Sink = std::function<void(AVFrame*)>;
    void Map(const RgbaImage& frame, const Sink& out);
    void EndMap(const Sink& out);

private:
    void BuildStatsGraph();
    void Free();
    AVFrame* Wrap(const RgbaImage& frame);
    void Drain(const Sink& out);

    int width;
    int height;
    AVRational timeBase;
    bool transparent;
    std::string dither;
    int64_t collected = 0;
    int64_t mapped = 0;
    AVFilterGraph* statsGraph = nullptr;
    AVFilterContext* statsIn = nullptr;
    AVFilterContext* statsOut = nullptr;
    AVFrame* palette = nullptr;
    AVFilterGraph* mapGraph = nullptr;
    AVFilterContext* mapIn = nullptr;
    AVFilterContext* mapPalette = nullptr;
    AVFilterContext* mapOut = nullptr;
    AVFrame* scratch = nullptr;
};

} // namespace tool
