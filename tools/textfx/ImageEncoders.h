// Pictures to bytes: PNG (libpng) and lossless animated WebP (WebPAnimEncoder).
#pragma once

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Rgba.h"

namespace tool {

std::vector<uint8_t> EncodePng(const RgbaImage& image);

struct WebPTiming {
    double fps = 30;
    double holdSeconds = 0; // extra time the last frame stays
    int plays = 0;          // times the animation plays; 0 forever
};
// An animation (looping unless timing.plays says otherwise), frame i shown from i / fps. effort 0
// (fastest) to 100 (smallest); lossless either way, and colours under transparent pixels are kept,
// so decoding gives back exactly the frames added. Frames are encoded as they are added, so a long
// animation is never held in memory whole.
class CWebPAnimWriter {
public:
    CWebPAnimWriter(int width, int height, const WebPTiming& timing, int effort);
    ~CWebPAnimWriter();
    CWebPAnimWriter(const CWebPAnimWriter&) = delete;
    CWebPAnimWriter& operator=(const CWebPAnimWriter&) = delete;

    void Add(const RgbaImage& frame);
    std::vector<uint8_t> Finish();

private:
    [[noreturn]] void Fail(const std::string& what);

    int width;
    int height;
    WebPTiming timing;
    int frames = 0;
    WebPConfig config;
    WebPAnimEncoder* encoder = nullptr;
    WebPPicture* picture = nullptr;
};

std::vector<uint8_t> EncodeAnimatedWebP(const std::vector<RgbaImage>& frames,
                                        const WebPTiming& timing, int effort);

} // namespace tool
