// Animations to files through FFmpeg's libraries: H.264 in MP4, VP9 in WebM,
// ProRes 4444 in QuickTime, FFV1 in Matroska, GIF with one palette for the
// whole clip, and APNG; the lossless WebP of ImageEncoders behind the same
// interface.
//
// Frames come in as the tool's pictures: 8-bit RGBA with straight (not
// premultiplied) alpha. YUV outputs are converted with the BT.709 matrix to
// limited ("tv") range, and tagged so (primaries, transfer, matrix, range).
// Outputs that keep no alpha composite the frames on black first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Rgba.h"

namespace tool {

enum class OutputFormat { kPng, kWebP, kApng, kGif, kMp4, kWebm, kMov, kMkv };

// "webp", "mp4", ... (the names --format takes); false for an unknown name.
bool FormatFromName(const std::string& name, OutputFormat* format);
// The format an output file name's extension asks for; false for none.
bool FormatFromPath(const std::string& path, OutputFormat* format);
const char* FormatName(OutputFormat format);
// Whether the format keeps an alpha channel (GIF: one bit of it).
bool FormatKeepsAlpha(OutputFormat format);
// Whether the format holds a sequence of frames (all but a PNG still).
inline bool IsAnimation(OutputFormat format) { return format != OutputFormat::kPng; }

// The GIF palette mapping's dithering: paletteuse's own names.
extern const char* const kGifDithers[]; // null-terminated
bool IsGifDither(const std::string& name);

struct AnimationSettings {
    int width = 0;
    int height = 0;
    double fps = 30;
    // Extra time the last frame stays: a longer last frame in WebP, GIF and
    // APNG; copies of the last frame at the frame rate in the video formats,
    // which keep a constant rate.
    double holdSeconds = 0;
    int plays = 0;               // WebP, GIF, APNG: times the animation plays, 0 forever
    bool transparent = false;    // frames carry alpha; otherwise every pixel is opaque
    int quality = 18;            // H.264 and VP9: constant rate factor, 0 (best) to 51/63
    std::string dither = "none"; // GIF: one of kGifDithers
    int threads = 1;             // encoder threads, for the codecs that have them
    int effort = 25;             // WebP: 0 (fastest) to 100 (smallest)
};

// Frames added one at a time, written to path (a temporary file of an
// atomic output). Some formats need every frame twice (GIF: the palette of
// the whole clip first): then Passes() is 2, and the same frames are added
// again after EndPass(). Every failure throws ToolError.
class CAnimationWriter {
public:
    virtual ~CAnimationWriter() = default;
    virtual int Passes() const { return 1; }
    virtual void Add(const RgbaImage& frame) = 0;
    // Add in two steps, for a caller that spreads the work over threads:
    // Prepare needs no encoder state and may run on any thread, on frames in
    // any order (lossy alpha formats fill the colour under transparent
    // pixels; formats without alpha composite on black); AddPrepared then
    // takes the prepared frames in order.
    virtual void Prepare(RgbaImage&) const {}
    virtual void AddPrepared(const RgbaImage& frame) = 0;
    virtual void EndPass() {}
    // Flushes the encoder and completes the file.
    virtual void Finish() = 0;
    // Frames in the file (hold frames included), known after Finish.
    virtual int64_t FramesWritten() const = 0;
};

// Throws ToolError(kExitOutput) naming the codec when the installed FFmpeg
// libraries lack the encoder a format needs.
std::unique_ptr<CAnimationWriter> MakeAnimationWriter(OutputFormat format,
                                                      const AnimationSettings& settings,
                                                      const std::string& path);

// The encoder's name in FFmpeg ("libx264", ...), or "libwebp" for WebP.
const char* EncoderName(OutputFormat format);
// Throws ToolError(kExitOutput) when FFmpeg has no encoder of that name.
void RequireEncoder(const std::string& name);

// Makes the colour of fully transparent pixels that of the nearest visible
// pixel up to reach pixels away (rows first, then columns), so codecs that
// subsample colour or blur across edges do not mix the black under the
// transparent pixels into the text's edge. The picture does not change.
void BleedUnderTransparent(RgbaImage& image, int reach);

} // namespace tool
