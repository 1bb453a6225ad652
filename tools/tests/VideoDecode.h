// Reading the tool's video and animation files back through libavformat and
// libavcodec, as a player would: every frame as RGBA, with its timing and
// the stream's colour tags.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "Rgba.h"

namespace tooltest {

struct DecodedVideo {
    std::string demuxer;
    std::string codec;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1}; // the stream's average rate; 0/1 when it has none
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    bool alpha = false; // the decoded pixel format has an alpha plane
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<tool::RgbaImage> frames; // straight alpha; 255 without an alpha plane
    std::vector<int64_t> pts;            // in timeBase
    std::vector<int64_t> durations;      // in timeBase, 0 where the file gives none
    int64_t endUs = -1;                  // the container's duration in microseconds, or -1
};

// decoder: a decoder by name (e.g. "libvpx-vp9", which reads VP9's alpha),
// or empty for the stream's default one. YUV is converted with the matrix
// and range the file is tagged with. Throws std::runtime_error.
DecodedVideo DecodeVideo(const std::string& path, const std::string& decoder = "");

// Peak signal-to-noise ratio in dB over the channels selected by mask (bit c
// for channel c of RGBA); infinity for identical pictures.
double Psnr(const tool::RgbaImage& a, const tool::RgbaImage& b, unsigned mask);

// The picture as it shows over black: colour times alpha, alpha 255.
tool::RgbaImage OverBlack(const tool::RgbaImage& image);

} // namespace tooltest
