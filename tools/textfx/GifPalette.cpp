/*
 * Turns a clip into palette-indexed frames with two libavfilter graphs used one after the other.
 * The first takes in the frames and gives up a single palette once its input is closed; the second
 * is fed that palette and then converts the frames. Calls must run Collect per frame, EndCollect,
 * Map per frame, EndMap: EndCollect frees the first graph and builds the second, whose inputs are
 * null until then. The palette frame carries the result between the graphs, and the scratch frame
 * is reused for each converted picture.
 */
#include "GifPalette.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <utility>
#include <vector>

#include "AvCheck.h"

namespace tool {

namespace {

using Options = std::vector<std::pair<const char*, std::string>>;

// Options are set one by one through AVOptions rather than spelled into a
// filter-graph string, so no value can add a filter.
AVFilterContext* AddFilter(AVFilterGraph* graph, const char* filter, const char* name,
                           const Options& options) {
    const AVFilter* f = avfilter_get_by_name(filter);
    if (f == nullptr) {
        throw ToolError(kExitOutput, std::string("the installed FFmpeg libraries have no '") +
                                         filter + "' filter (Debian's libavfilter8 has it)");
    }
    // The graph owns the new filter, so the error paths below release nothing; freeing the graph
    // does.
    AVFilterContext* c = avfilter_graph_alloc_filter(graph, f, name);
    if (c == nullptr) {
        throw ToolError(kExitInternal, "out of memory building the GIF palette");
    }
    // Options must be set between allocation and init. The child search is needed because a
    // filter's own options sit in its private object, not in the context.
    for (const auto& o : options) {
        AvCheck(av_opt_set(c, o.first, o.second.c_str(), AV_OPT_SEARCH_CHILDREN), kExitInternal,
                std::string(filter) + " option " + o.first);
    }
    AvCheck(avfilter_init_str(c, nullptr), kExitInternal, std::string(filter) + " does not start");
    return c;
}

AVFilterContext* AddSource(AVFilterGraph* graph, const char* name, int width, int height,
                           const char* pixelFormat, AVRational timeBase) {
    return AddFilter(
        graph, "buffer", name,
        {{"width", std::to_string(width)},
         {"height", std::to_string(height)},
         {"pix_fmt", pixelFormat},
         {"time_base", std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den)},
         {"pixel_aspect", "1/1"}});
}

void Link(AVFilterContext* from, unsigned out, AVFilterContext* to, unsigned in) {
    AvCheck(avfilter_link(from, out, to, in), kExitInternal, "GIF palette graph");
}

AVFilterGraph* NewGraph() {
    AVFilterGraph* g = avfilter_graph_alloc();
    if (g == nullptr) {
        throw ToolError(kExitInternal, "out of memory building the GIF palette");
    }
    // The graph is cheap next to the encoder; one thread keeps it simple.
    g->nb_threads = 1;
    return g;
}

} // namespace

CGifPalette::CGifPalette(int w, int h, AVRational tb, bool transparentIn,
                         const std::string& ditherIn)
    : width(w), height(h), timeBase(tb), transparent(transparentIn), dither(ditherIn) {
    // A destructor does not run for an object whose constructor throws, so what was already
    // allocated is released here.
    try {
        BuildStatsGraph();
    } catch (...) {
        Free();
        throw;
    }
}

void CGifPalette::BuildStatsGraph() {
    scratch = av_frame_alloc();
    palette = av_frame_alloc();
    statsGraph = NewGraph();
    if (scratch == nullptr || palette == nullptr) {
        throw ToolError(kExitInternal, "out of memory building the GIF palette");
    }
    statsIn = AddSource(statsGraph, "in", width, height, "rgba", timeBase);
    // The limit of 256 includes the reserved transparent entry, which leaves 255 colours for a
    // transparent clip.
    AVFilterContext* gen = AddFilter(statsGraph, "palettegen", "palettegen",
                                     {{"stats_mode", "full"},
                                      {"max_colors", "256"},
                                      {"reserve_transparent", transparent ? "1" : "0"}});
    statsOut = AddFilter(statsGraph, "buffersink", "out", {});
    Link(statsIn, 0, gen, 0);
    Link(gen, 0, statsOut, 0);
    AvCheck(avfilter_graph_config(statsGraph, nullptr), kExitInternal, "GIF palette graph");
}

CGifPalette::~CGifPalette() { Free(); }

// Works on a half-built object and after EndCollect, since the FFmpeg free functions accept null
// and reset the pointer. The filter pointers go with their graphs.
void CGifPalette::Free() {
    avfilter_graph_free(&statsGraph);
    avfilter_graph_free(&mapGraph);
    av_frame_free(&palette);
    av_frame_free(&scratch);
}

// Copies the pixels into a new frame that the caller must free. The picture must have the size
// given to the constructor.
AVFrame* CGifPalette::Wrap(const RgbaImage& frame) {
    AVFrame* f = av_frame_alloc();
    if (f == nullptr) {
        throw ToolError(kExitInternal, "out of memory building the GIF palette");
    }
    f->format = AV_PIX_FMT_RGBA;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        throw ToolError(kExitInternal, "out of memory building the GIF palette");
    }
    // Row by row, because linesize may include padding: a row 5 pixels wide has 20 bytes of pixels
    // but can occupy more.
    for (int y = 0; y < height; ++y) {
        std::memcpy(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], frame.At(0, y),
                    static_cast<size_t>(width) * 4);
    }
    return f;
}

void CGifPalette::Collect(const RgbaImage& frame) {
    AVFrame* f = Wrap(frame);
    // One tick of timeBase per frame, counting from 0.
    f->pts = collected++;
    int err = av_buffersrc_add_frame(statsIn, f);
    // Freed before the check so that a failed add does not leak it; after a successful add only
    // the empty shell is left.
    av_frame_free(&f);
    AvCheck(err, kExitInternal, "GIF palette statistics");
    // Asking the sink runs the graph: otherwise every frame would wait in
    // the link until the end, the whole clip in memory. The palette comes
    // only at the end, so the answer is "not yet".
    err = av_buffersink_get_frame(statsOut, palette);
    // A palette arriving this early is an error too: success is turned into AVERROR_BUG.
    if (err != AVERROR(EAGAIN)) {
        AvCheck(err < 0 ? err : AVERROR_BUG, kExitInternal, "GIF palette statistics");
    }
}

void CGifPalette::EndCollect() {
    // A null frame marks the end of input, which makes palettegen emit its palette.
    AvCheck(av_buffersrc_add_frame(statsIn, nullptr), kExitInternal, "GIF palette statistics");
    AvCheck(av_buffersink_get_frame(statsOut, palette), kExitInternal, "GIF palette");
    // The palette holds its own buffer reference, so it outlives this graph.
    avfilter_graph_free(&statsGraph);

    mapGraph = NewGraph();
    mapIn = AddSource(mapGraph, "in", width, height, "rgba", timeBase);
    // Size and format come from the palette frame itself, so the source matches what is pushed
    // into it below.
    mapPalette =
        AddSource(mapGraph, "palette", palette->width, palette->height,
                  av_get_pix_fmt_name(static_cast<AVPixelFormat>(palette->format)), timeBase);
    AVFilterContext* use = AddFilter(mapGraph, "paletteuse", "paletteuse",
                                     {{"dither", dither}, {"alpha_threshold", "128"}});
    mapOut = AddFilter(mapGraph, "buffersink", "out", {});
    Link(mapIn, 0, use, 0);
    // paletteuse expects pictures on input 0 and the palette on input 1.
    Link(mapPalette, 0, use, 1);
    Link(use, 0, mapOut, 0);
    AvCheck(avfilter_graph_config(mapGraph, nullptr), kExitInternal, "GIF palette graph");
    palette->pts = 0;
    // Keeping the reference leaves the palette owned by this object until Free.
    AvCheck(av_buffersrc_add_frame_flags(mapPalette, palette, AV_BUFFERSRC_FLAG_KEEP_REF),
            kExitInternal, "GIF palette");
    // Closing this input tells paletteuse that no later palette will come; otherwise it could hold
    // pictures back waiting for one.
    AvCheck(av_buffersrc_add_frame(mapPalette, nullptr), kExitInternal, "GIF palette");
}

// One call may hand out no frame or several, depending on what the graph has ready.
void CGifPalette::Map(const RgbaImage& frame, const Sink& out) {
    AVFrame* f = Wrap(frame);
    f->pts = mapped++;
    int err = av_buffersrc_add_frame(mapIn, f);
    av_frame_free(&f);
    AvCheck(err, kExitInternal, "GIF palette mapping");
    Drain(out);
}

// Ends the picture input, so frames still held in the graph come out now.
void CGifPalette::EndMap(const Sink& out) {
    AvCheck(av_buffersrc_add_frame(mapIn, nullptr), kExitInternal, "GIF palette mapping");
    Drain(out);
}

void CGifPalette::Drain(const Sink& out) {
    for (;;) {
        int r = av_buffersink_get_frame(mapOut, scratch);
        // EAGAIN means the graph needs another picture, EOF that it is finished; both end the loop
        // normally.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return;
        }
        AvCheck(r, kExitInternal, "GIF palette mapping");
        out(scratch);
        av_frame_unref(scratch);
    }
}

} // namespace tool
