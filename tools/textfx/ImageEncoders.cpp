/*
 * Turns RGBA images into bytes in memory, either one PNG or a lossless WebP animation. The PNG is
 * gathered by a libpng write callback that appends to a vector. An animation takes one frame at a
 * time through Add, where the running frame count gives the start time; Finish then closes the
 * last frame and assembles the stream. Library failures are turned into ToolError.
 */
#include "ImageEncoders.h"

#include <png.h>

#include <cmath>

#include "ToolError.h"

namespace tool {

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed so that libpng does not fall back to its stdio flush, which would treat the vector behind
// the io pointer as a FILE.
void PngFlush(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(const RgbaImage& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw ToolError(kExitInternal, "libpng could not start");
    }
    // Built before the setjmp below, so that a jump back never passes over the construction of the
    // vector.
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.At(0, y));
    }
    // libpng reports an error in the calls below by jumping back here with a non-zero value; both
    // structs are freed before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError(kExitInternal, "libpng failed to encode an image");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

CWebPAnimWriter::CWebPAnimWriter(int w, int h, const WebPTiming& timingIn, int effort)
    : width(w), height(h), timing(timingIn) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
        throw ToolError(kExitInternal, "libwebp version mismatch");
    }
    options.anim_params.loop_count = timing.plays;
    options.allow_mixed = 0;
    options.minimize_size = 0;
    // Only the first frame is a key frame: the others are encoded as the
    // rectangle that changed, which halves the encoding time at the same size.
    options.kmin = 0;
    options.kmax = 0;
    config.lossless = 1;
    config.exact = 1;
    // In lossless mode quality sets how hard the encoder tries, not fidelity. The method follows
    // effort in steps: 95 gives 6, 60 gives 4, 30 gives 1 and 10 gives 0.
    config.quality = static_cast<float>(effort);
    config.method = effort >= 90 ? 6 : effort >= 50 ? 4 : effort >= 20 ? 1 : 0;
    config.thread_level = 0;
    encoder = WebPAnimEncoderNew(w, h, &options);
    if (encoder == nullptr) {
        throw ToolError(kExitInternal, "libwebp could not start an animation");
    }
    picture = new WebPPicture;
    WebPPictureInit(picture);
    picture->use_argb = 1;
    picture->width = w;
    picture->height = h;
}

CWebPAnimWriter::~CWebPAnimWriter() {
    if (picture != nullptr) {
        WebPPictureFree(picture);
        delete picture;
    }
    WebPAnimEncoderDelete(encoder);
}

void CWebPAnimWriter::Fail(const std::string& what) {
    throw ToolError(kExitInternal,
                    "WebP encoding failed (" + what + "): " + WebPAnimEncoderGetError(encoder));
}

void CWebPAnimWriter::Add(const RgbaImage& frame) {
    // The import below reads height rows of width * 4 bytes, so a smaller frame would be read past
    // its end.
    if (frame.width != width || frame.height != height) {
        throw ToolError(kExitInternal, "WebP encoding failed: frames differ in size");
    }
    if (!WebPPictureImportRGBA(picture, frame.rgba.data(), width * 4)) {
        Fail("import");
    }
    // Computed from the frame count rather than summed, so rounding never builds up: at 30 fps the
    // frames start at 0, 33, 67 and 100 ms.
    int timestamp =
        static_cast<int>(std::lround(static_cast<double>(frames) * 1000.0 / timing.fps));
    if (!WebPAnimEncoderAdd(encoder, picture, timestamp, &config)) {
        Fail("frame " + std::to_string(frames));
    }
    ++frames;
}

std::vector<uint8_t> CWebPAnimWriter::Finish() {
    if (frames == 0) {
        throw ToolError(kExitInternal, "no frame to encode");
    }
    // The null frame only marks where the last frame ends. Three frames at 30 fps with a hold of
    // 0.5 s end at 100 + 500 = 600 ms, so the third is shown from 67 to 600.
    double endMs = static_cast<double>(frames) * 1000.0 / timing.fps + timing.holdSeconds * 1000.0;
    if (!WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(std::lround(endMs)), nullptr)) {
        Fail("end");
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data)) {
        Fail("assemble");
    }
    std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return out;
}

std::vector<uint8_t> EncodeAnimatedWebP(const std::vector<RgbaImage>& frames,
                                        const WebPTiming& timing, int effort) {
    // Checked before the writer is made, since its size comes from frames[0].
    if (frames.empty()) {
        throw ToolError(kExitInternal, "no frame to encode");
    }
    CWebPAnimWriter writer(frames[0].width, frames[0].height, timing, effort);
    for (const RgbaImage& f : frames) {
        writer.Add(f);
    }
    return writer.Finish();
}

} // namespace tool
