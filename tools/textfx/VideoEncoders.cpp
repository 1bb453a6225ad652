/*
 * Turns RGBA frames into an animation file, through a WebP writer or through an FFmpeg encoder and
 * muxer chosen from a table of formats. The caller adds the frames in order, ends each pass, and
 * then calls Finish, without which the file is not complete. A GIF needs its frames twice, first
 * to collect colours and then to map them to the palette, while the other FFmpeg formats need them
 * once. Every picture for FFmpeg goes through one encode step, which numbers it and passes on the
 * packets that come out.
 */
#include "VideoEncoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AtomicFiles.h"
#include "AvCheck.h"
#include "GifPalette.h"
#include "ImageEncoders.h"
#include "ToolError.h"

namespace tool {

namespace {

// alpha says what the format can hold; whether a given clip has transparency is
// settings.transparent.
struct FormatRow {
    OutputFormat format;
    const char* name;  // --format and the extension
    const char* muxer; // FFmpeg's muxer, or null
    const char* encoder;
    bool alpha;
};

// The name and the muxer can differ: "clip.mkv" is found by its extension mkv, but FFmpeg calls
// the muxer matroska.
const FormatRow kFormats[] = {
    {OutputFormat::kPng, "png", nullptr, "libpng", true},
    {OutputFormat::kWebP, "webp", nullptr, "libwebp", true},
    {OutputFormat::kApng, "apng", "apng", "apng", true},
    {OutputFormat::kGif, "gif", "gif", "gif", true},
    {OutputFormat::kMp4, "mp4", "mp4", "libx264", false},
    {OutputFormat::kWebm, "webm", "webm", "libvpx-vp9", true},
    {OutputFormat::kMov, "mov", "mov", "prores_ks", true},
    {OutputFormat::kMkv, "mkv", "matroska", "ffv1", true},
};

// The reference stays valid for the whole run, since the table is static. A format without a row
// throws.
const FormatRow& RowOf(OutputFormat format) {
    for (const FormatRow& r : kFormats) {
        if (r.format == format) {
            return r;
        }
    }
    throw ToolError(kExitInternal, "unknown output format");
}

// Looks the encoder up by name, not by codec, so a build that lacks it fails here instead of using
// another encoder that would not know the options set later.
const AVCodec* FindEncoder(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        throw ToolError(kExitOutput, "the installed FFmpeg libraries have no '" + name +
                                         "' encoder (Debian's libavcodec59 has it)");
    }
    return codec;
}

// Straight colour over black: what an output without alpha shows.
void OverBlack(RgbaImage& image) {
    // Adding 127 rounds to the nearest value: colour 50 at alpha 100 gives 5127 / 255 = 20, where
    // plain division would give 19. Alpha is read before it is overwritten with 255.
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
        }
        image.rgba[i + 3] = 255;
    }
}

// One row: each pixel without a colour (known 0) takes that of the nearest
// pixel with one within reach, the left one on a tie; coloured says which
// pixels have a colour afterwards.
void BleedRow(uint8_t* row, const uint8_t* known, uint8_t* coloured, int width, int reach,
              std::vector<int>& left) {
    // Two sweeps: the first notes the nearest known pixel to the left, the second tracks the one
    // to the right and picks the closer. With known pixels at 0 and 5 and a reach of 4, pixel 2
    // takes from 0 and pixel 3 from 5. Sources come from known alone, so a filled pixel never
    // passes its colour on.
    left.assign(static_cast<size_t>(width), -1);
    for (int x = 0, last = -1; x < width; ++x) {
        if (known[x]) {
            last = x;
        } else if (last >= 0 && x - last <= reach) {
            left[static_cast<size_t>(x)] = last;
        }
    }
    for (int x = width - 1, next = -1; x >= 0; --x) {
        coloured[x] = known[x];
        if (known[x]) {
            next = x;
            continue;
        }
        int from = left[static_cast<size_t>(x)];
        if (next >= 0 && next - x <= reach && (from < 0 || next - x < x - from)) {
            from = next;
        }
        if (from >= 0) {
            // Three bytes only: the alpha stays 0, so the pixel remains invisible.
            std::memcpy(row + 4 * x, row + 4 * from, 3);
            coloured[x] = 1;
        }
    }
}

// An option the codec or muxer did not take is a mistake here, not a
// setting to ignore quietly.
void RequireAllTaken(AVDictionary** options, const char* who) {
    // The codec and the muxer remove the options they take, so an entry still in the dictionary
    // was refused. Its key is copied before the dictionary that owns it is freed, and the freeing
    // comes before the throw so that nothing leaks.
    const AVDictionaryEntry* left = av_dict_get(*options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    std::string name = left != nullptr ? left->key : "";
    av_dict_free(options);
    if (!name.empty()) {
        throw ToolError(kExitInternal,
                        std::string(who) + " does not take the option '" + name + "'");
    }
}

// Removes the NETSCAPE2.0 block (the loop count) that follows the header and
// global colour table of a GIF file, so the animation plays once.
void RemoveGifLoopCount(const std::string& path) {
    // A file that cannot be opened leaves this empty and is caught by the size check below.
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buf[1 << 16];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
            bytes.insert(bytes.end(), buf, buf + n);
        }
        fclose(f);
    }
    static const uint8_t kBlock[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S',  'C',
                                     'A',  'P',  'E',  '2', '.', '0', 0x03, 0x01};
    // 16 bytes are compared and 19 removed: the two bytes of the count may hold any value.
    const size_t blockSize = sizeof(kBlock) + 3; // the count and the terminator
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor. The top bit of byte 10
    // says that a colour table follows, and its low three bits give the size: 7 means 256 entries
    // of 3 bytes, so the block is then expected at 13 + 768 = 781.
    size_t at = 13;
    if (bytes.size() > 10 && (bytes[10] & 0x80)) {
        at += 3 * (size_t{2} << (bytes[10] & 7));
    }
    // The length is tested first, which keeps both the comparison and the erase inside the buffer.
    if (bytes.size() < at + blockSize || std::memcmp(&bytes[at], kBlock, sizeof(kBlock)) != 0) {
        throw ToolError(kExitInternal, "the GIF has no loop count where one was expected");
    }
    bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at),
                bytes.begin() + static_cast<ptrdiff_t>(at + blockSize));
    WriteWholeFile(path, bytes);
}

} // namespace

// The null ends the list for loops such as the one in IsGifDither.
const char* const kGifDithers[] = {"none",    "bayer",      "heckbert", "floyd_steinberg",
                                   "sierra2", "sierra2_4a", nullptr};

bool IsGifDither(const std::string& name) {
    for (const char* const* d = kGifDithers; *d != nullptr; ++d) {
        if (name == *d) {
            return true;
        }
    }
    return false;
}

// On failure *format is left as it was.
bool FormatFromName(const std::string& name, OutputFormat* format) {
    for (const FormatRow& r : kFormats) {
        if (name == r.name) {
            *format = r.format;
            return true;
        }
    }
    return false;
}

bool FormatFromPath(const std::string& path, OutputFormat* format) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "out.d/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return FormatFromName(ext, format);
}

const char* FormatName(OutputFormat format) { return RowOf(format).name; }

bool FormatKeepsAlpha(OutputFormat format) { return RowOf(format).alpha; }

const char* EncoderName(OutputFormat format) { return RowOf(format).encoder; }

// Called only for its exception, so that a missing encoder can be reported before any frame is
// drawn.
void RequireEncoder(const std::string& name) { FindEncoder(name); }

// Spreads colour first along rows, then along columns, and leaves alpha alone. One visible pixel
// at (10, 10) with reach 4 fills x 6 to 14 of its row, then those columns from y 6 to 14: a 9 by 9
// square.
void BleedUnderTransparent(RgbaImage& image, int reach) {
    const int w = image.width, h = image.height;
    const size_t n = static_cast<size_t>(w) * h;
    // Text covers a small part of most frames: rows with nothing visible
    // near them are skipped whole.
    std::vector<uint8_t> known(n), coloured(n);
    std::vector<uint8_t> rowHas(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* alpha = image.At(0, y) + 3;
        uint8_t* k = &known[static_cast<size_t>(y) * w];
        uint8_t any = 0;
        for (int x = 0; x < w; ++x) {
            k[x] = alpha[4 * x] != 0;
            any |= k[x];
        }
        rowHas[static_cast<size_t>(y)] = any;
    }
    std::vector<int> scratch;
    for (int y = 0; y < h; ++y) {
        // A row skipped here keeps coloured at 0 throughout, so only the column step can fill it.
        if (rowHas[static_cast<size_t>(y)]) {
            const size_t at = static_cast<size_t>(y) * w;
            BleedRow(image.At(0, y), &known[at], &coloured[at], w, reach, scratch);
        }
    }
    // The columns start from the rows' result, so the corners are reached
    // too; their sources are only pixels coloured by now, so the fill never
    // reaches further than reach along a column. Rows are walked in order,
    // looking up and down, which keeps to whole cache lines.
    for (int y = 0; y < h; ++y) {
        // rowHas also stands for the rows' result, since BleedRow only colours rows that had a
        // visible pixel.
        bool near = false;
        for (int d = -reach; d <= reach && !near; ++d) {
            near = y + d >= 0 && y + d < h && rowHas[static_cast<size_t>(y + d)];
        }
        if (!near) {
            continue;
        }
        const uint8_t* here = &coloured[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            if (here[x]) {
                continue;
            }
            // The distance grows from 1, so the nearest source wins, and the upper one on a tie.
            // The filled pixel is not marked in coloured, which keeps it from becoming a source
            // for the rows below.
            for (int d = 1; d <= reach; ++d) {
                int from = -1;
                if (y - d >= 0 && coloured[static_cast<size_t>(y - d) * w + x]) {
                    from = y - d;
                } else if (y + d < h && coloured[static_cast<size_t>(y + d) * w + x]) {
                    from = y + d;
                }
                if (from >= 0) {
                    std::memcpy(image.At(x, y), image.At(x, from), 3);
                    break;
                }
            }
        }
    }
}

namespace {

// The WebP writer of ImageEncoders, writing its bytes at Finish.
class CWebPWriter : public CAnimationWriter {
public:
    // Nothing is written to the path before Finish, so a run that stops early does not touch an
    // existing file there.
    CWebPWriter(const AnimationSettings& s, const std::string& pathIn)
        : path(pathIn),
          writer(s.width, s.height, WebPTiming{s.fps, s.holdSeconds, s.plays}, s.effort) {}

    void Add(const RgbaImage& frame) override {
        writer.Add(frame);
        ++frames;
    }
    // Both ways of adding are the same for WebP: the frame goes to the writer as it is.
    void AddPrepared(const RgbaImage& frame) override { Add(frame); }
    void Finish() override { WriteWholeFile(path, writer.Finish()); }
    int64_t FramesWritten() const override { return frames; }

private:
    std::string path;
    CWebPAnimWriter writer;
    int64_t frames = 0;
};

// Closes the file when an exception ends the work early. After a normal Finish pb is already null,
// so it is not closed twice.
struct FormatContextDeleter {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One video stream through one FFmpeg encoder into one muxer.
class CCodecWriter : public CAnimationWriter {
public:
    CCodecWriter(OutputFormat format, const AnimationSettings& s, const std::string& path);

    int Passes() const override { return palette ? 2 : 1; }
    void Prepare(RgbaImage& frame) const override;
    void Add(const RgbaImage& frame) override;
    void AddPrepared(const RgbaImage& frame) override;
    void EndPass() override;
    void Finish() override;
    // Includes the repeated frames of a video's hold: 30 frames and a hold of 1 s at 30 fps end at
    // 60. It stays 0 during the first pass of a GIF.
    int64_t FramesWritten() const override { return nextPts; }

private:
    void Encode(AVFrame* frame);
    AVFrame* Convert(const RgbaImage& frame);
    void SetMuxerOptions(AVDictionary** options) const;

    OutputFormat format;
    AnimationSettings settings;
    std::string filePath;
    AVRational rate;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> mux;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    // Owned by mux and freed with it.
    AVStream* stream = nullptr;
    std::unique_ptr<SwsContext, SwsDeleter> sws;
    FramePtr picture;
    FramePtr rgbaFrame; // the frame being converted, its pixels borrowed
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    // Set for GIF only; the other methods test it to tell whether frames are mapped to a palette.
    std::unique_ptr<CGifPalette> palette;
    // The copy that Add prepares, kept as a member so its memory is reused from frame to frame.
    RgbaImage scratch;
    int pass = 0;
    // The next frame's timestamp in ticks of the codec's time base, one tick per frame.
    int64_t nextPts = 0;
};

// The rate becomes a fraction, 29.97 being 2997/100, and its inverse is the time base, so frame i
// has timestamp i without rounding drift.
CCodecWriter::CCodecWriter(OutputFormat formatIn, const AnimationSettings& s,
                           const std::string& path)
    : format(formatIn), settings(s), filePath(path), rate(av_d2q(s.fps, 100000)) {
    // This setting is global to the process, not to this writer.
    av_log_set_level(AV_LOG_ERROR);
    const FormatRow& row = RowOf(format);
    const AVCodec* encoder = FindEncoder(row.encoder);
    const AVRational timeBase = av_inv_q(rate);

    AVFormatContext* oc = nullptr;
    // The name is the user's: "file:" and a protocol list of just "file"
    // keep FFmpeg from reading "http:", "pipe:" or "concat:" in it as
    // another protocol (the MP4 muxer opens it again to move its index).
    const std::string url = "file:" + path;
    AvCheck(avformat_alloc_output_context2(&oc, nullptr, row.muxer, url.c_str()), kExitInternal,
            std::string("no ") + row.muxer + " muxer");
    mux.reset(oc);
    codec.reset(avcodec_alloc_context3(encoder));
    packet.reset(av_packet_alloc());
    picture.reset(av_frame_alloc());
    rgbaFrame.reset(av_frame_alloc());
    // Checked after all four have their owners, so the throw frees those that were allocated.
    if (!codec || !packet || !picture || !rgbaFrame) {
        throw ToolError(kExitInternal, "out of memory starting the encoder");
    }
    AVCodecContext* c = codec.get();
    c->width = s.width;
    c->height = s.height;
    c->time_base = timeBase;
    c->framerate = rate;
    c->sample_aspect_ratio = AVRational{1, 1};
    // FFmpeg reads 0 as "choose for me"; the minimum of 1 keeps the count explicit.
    c->thread_count = std::max(1, s.threads);
    AVDictionary* options = nullptr;
    const bool yuv = format == OutputFormat::kMp4 || format == OutputFormat::kWebm ||
                     format == OutputFormat::kMov;
    switch (format) {
    case OutputFormat::kMp4:
        // With this 4:2:0 layout libx264 refuses an odd width or height, so the settings must
        // bring even ones.
        pixelFormat = AV_PIX_FMT_YUV420P;
        av_dict_set_int(&options, "crf", s.quality, 0);
        av_dict_set(&options, "preset", "medium", 0);
        break;
    case OutputFormat::kWebm:
        pixelFormat = s.transparent ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        c->bit_rate = 0; // constant quality
        av_dict_set_int(&options, "crf", s.quality, 0);
        // Realtime speed 6: at 1080p about four times the "good" speed 4 for
        // a file some 8% larger.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "6", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        // The option is a power of two: 2 asks for up to 4 tile columns.
        av_dict_set(&options, "tile-columns", "2", 0);
        break;
    case OutputFormat::kMov:
        pixelFormat = s.transparent ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        av_opt_set(c->priv_data, "profile", "4444", 0);
        break;
    case OutputFormat::kMkv:
        // The byte order differs from RgbaImage, so Convert swaps red and blue for this format.
        pixelFormat = AV_PIX_FMT_BGRA; // FFV1's RGBA, stored losslessly
        c->level = 3;                  // slices, so frames encode on several threads
        c->slices = 16;
        av_dict_set(&options, "slicecrc", "1", 0);
        break;
    case OutputFormat::kApng:
        pixelFormat = AV_PIX_FMT_RGBA;
        break;
    case OutputFormat::kGif:
        pixelFormat = AV_PIX_FMT_PAL8;
        palette =
            std::make_unique<CGifPalette>(s.width, s.height, timeBase, s.transparent, s.dither);
        break;
    default:
        throw ToolError(kExitInternal, "not an FFmpeg output");
    }
    c->pix_fmt = pixelFormat;
    // These tags must agree with the matrix and ranges given to swscale below; otherwise players
    // would decode the pixels with the wrong colours.
    if (yuv) {
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    } else if (format == OutputFormat::kMkv) {
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
    }
    // Such containers store the codec headers once, apart from the frames. The flag only works if
    // it is set before the encoder opens.
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int err = avcodec_open2(c, encoder, &options);
    // Runs before the error check because it also frees the dictionary, which a throw from AvCheck
    // would leak.
    RequireAllTaken(&options, row.encoder);
    AvCheck(err, kExitInternal, std::string("the ") + row.encoder + " encoder does not start");

    stream = avformat_new_stream(oc, nullptr);
    if (stream == nullptr) {
        throw ToolError(kExitInternal, "out of memory starting the muxer");
    }
    stream->time_base = timeBase;
    stream->avg_frame_rate = rate;
    stream->r_frame_rate = rate;
    // Must follow avcodec_open2, which fills in the codec headers copied here.
    AvCheck(avcodec_parameters_from_context(stream->codecpar, c), kExitInternal, "stream setup");
    // Tells players that the stream carries alpha; it has to be set before the header is written.
    if (format == OutputFormat::kWebm && s.transparent) {
        av_dict_set(&stream->metadata, "alpha_mode", "1", 0);
    }

    if (yuv) {
        // Converted in slices on the encoder's threads: at 1080p the
        // conversion costs about as much as drawing the frame.
        sws.reset(sws_alloc_context());
        if (!sws) {
            throw ToolError(kExitInternal, "out of memory starting the colour conversion");
        }
        // The options take effect in sws_init_context, so all of them are set before it.
        SwsContext* z = sws.get();
        av_opt_set_int(z, "srcw", s.width, 0);
        av_opt_set_int(z, "srch", s.height, 0);
        av_opt_set_int(z, "src_format", AV_PIX_FMT_RGBA, 0);
        av_opt_set_int(z, "dstw", s.width, 0);
        av_opt_set_int(z, "dsth", s.height, 0);
        av_opt_set_int(z, "dst_format", pixelFormat, 0);
        av_opt_set_int(z, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
        av_opt_set_int(z, "threads", std::max(1, s.threads), 0);
        AvCheck(sws_init_context(z, nullptr, nullptr), kExitInternal,
                "no colour conversion to the encoder's pixels");
        // Full-range RGB in, BT.709 limited-range YUV out.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 marks the source as full range and the first 0 the output as limited, so white 255
        // becomes luma 235, or 940 in 10 bits. Brightness 0 and the two values of 1.0 in 16.16
        // fixed point leave the picture unadjusted.
        sws_setColorspaceDetails(sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    // Gets no buffer of its own: Convert points it at the pixels of each frame.
    rgbaFrame->format = AV_PIX_FMT_RGBA;
    rgbaFrame->width = s.width;
    rgbaFrame->height = s.height;
    picture->format = pixelFormat;
    picture->width = s.width;
    picture->height = s.height;
    // Some encoders (ProRes) write the tags of the frames, not of the stream.
    picture->color_primaries = c->color_primaries;
    picture->color_trc = c->color_trc;
    picture->colorspace = c->colorspace;
    picture->color_range = c->color_range;
    // Palette frames come from CGifPalette, so picture needs no pixels for a GIF.
    if (pixelFormat != AV_PIX_FMT_PAL8) {
        AvCheck(av_frame_get_buffer(picture.get(), 0), kExitInternal, "frame buffer");
    }

    // The context frees this string itself, hence the copy. It covers files the muxer opens; the
    // dictionary below covers the open made here.
    oc->protocol_whitelist = av_strdup("file");
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    // Opened only after the encoder has started, so a failure up to here leaves an existing file
    // as it was.
    err = avio_open2(&oc->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    AvCheck(err, kExitOutput, "cannot write '" + path + "'");
    AVDictionary* muxOptions = nullptr;
    SetMuxerOptions(&muxOptions);
    err = avformat_write_header(oc, &muxOptions);
    RequireAllTaken(&muxOptions, row.muxer);
    AvCheck(err, kExitOutput, "cannot start the file");
}

void CCodecWriter::SetMuxerOptions(AVDictionary** options) const {
    const AnimationSettings& s = settings;
    // Three plays give loop 2. Plays 0 and 1 both give 0, which GIF players repeat without end;
    // only for 1 does Finish remove the block.
    if (format == OutputFormat::kGif) {
        // GIF counts repetitions after the first play. This muxer cannot
        // leave the count out, which is how a GIF says "play once", so
        // Finish takes it out of the file.
        av_dict_set_int(options, "loop", s.plays <= 1 ? 0 : s.plays - 1, 0);
    } else if (format == OutputFormat::kApng) {
        // APNG stores the number of plays itself, with 0 for endless, so nothing is subtracted.
        av_dict_set_int(options, "plays", s.plays, 0);
    } else if (format == OutputFormat::kMp4) {
        // The index first, so a browser can start playing before the end arrives.
        av_dict_set(options, "movflags", "+faststart+write_colr", 0);
    } else if (format == OutputFormat::kMov) {
        av_dict_set(options, "movflags", "+write_colr", 0);
    }
}

// Changes the given frame and no member. FFV1, APNG and GIF have no swscale context and keep their
// frames unchanged, as do opaque clips.
void CCodecWriter::Prepare(RgbaImage& frame) const {
    if (settings.transparent && !FormatKeepsAlpha(format)) {
        OverBlack(frame);
    } else if (settings.transparent && sws) {
        // The conversion and the lossy encoder mix neighbouring pixels, so a foreign colour hidden
        // under transparent ones would show as a fringe on the text's edges.
        BleedUnderTransparent(frame, 4);
    }
}

AVFrame* CCodecWriter::Convert(const RgbaImage& in) {
    const RgbaImage* src = &in;
    // The encoder may still hold a reference to the previous picture. This then gives picture a
    // new buffer, so that writing does not change a frame still being encoded.
    AvCheck(av_frame_make_writable(picture.get()), kExitInternal, "frame buffer");
    AVFrame* f = picture.get();
    if (sws) {
        // The cast is needed for the field's type; the conversion only reads the source. The
        // pointer is borrowed for this call and replaced at the next.
        rgbaFrame->data[0] = const_cast<uint8_t*>(src->rgba.data());
        rgbaFrame->linesize[0] = src->width * 4;
        AvCheck(sws_scale_frame(sws.get(), f, rgbaFrame.get()), kExitInternal,
                "colour conversion failed");
    } else {
        const bool swap = pixelFormat == AV_PIX_FMT_BGRA;
        // Copied row by row because FFmpeg may pad its rows: linesize can be larger than width *
        // 4.
        for (int y = 0; y < src->height; ++y) {
            const uint8_t* s = src->At(0, y);
            uint8_t* d = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
            if (!swap) {
                std::memcpy(d, s, static_cast<size_t>(src->width) * 4);
                continue;
            }
            for (int x = 0; x < src->width; ++x) {
                d[4 * x] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x];
                d[4 * x + 3] = s[4 * x + 3];
            }
        }
    }
    return f;
}

void CCodecWriter::Add(const RgbaImage& frame) {
    if (palette) {
        AddPrepared(frame); // nothing to prepare
        return;
    }
    // Prepare overwrites pixels, and the caller's frame is const. A caller that has already run
    // Prepare uses AddPrepared and saves the copy.
    scratch = frame;
    Prepare(scratch);
    AddPrepared(scratch);
}

void CCodecWriter::AddPrepared(const RgbaImage& frame) {
    // The buffers and the palette are sized from the settings, so a frame of another size must not
    // get past here.
    if (frame.width != settings.width || frame.height != settings.height) {
        throw ToolError(kExitInternal, "encoding failed: frames differ in size");
    }
    // In the first pass a frame only adds its colours and nothing is encoded. In the second,
    // mapped frames reach Encode through the callback, here or from EndMap in Finish.
    if (palette && pass == 0) {
        palette->Collect(frame);
        return;
    }
    if (palette) {
        palette->Map(frame, [this](AVFrame* mapped) { Encode(mapped); });
        return;
    }
    Encode(Convert(frame));
}

// Moving pass on is what switches AddPrepared from collecting to mapping, so a GIF needs this call
// between its two rounds of frames.
void CCodecWriter::EndPass() {
    if (palette && pass == 0) {
        palette->EndCollect();
    }
    ++pass;
}

// Sends one frame, or null to flush, and writes every packet that is ready. An encoder may hold
// frames back, so one call can yield no packet or several.
void CCodecWriter::Encode(AVFrame* frame) {
    if (frame != nullptr) {
        frame->pts = nextPts++;
    }
    AvCheck(avcodec_send_frame(codec.get(), frame), kExitInternal,
            std::string(RowOf(format).encoder) + " encoding failed");
    for (;;) {
        int r = avcodec_receive_packet(codec.get(), packet.get());
        // EAGAIN means that the encoder wants another frame, EOF that it is empty after a flush;
        // both end the call normally.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return;
        }
        AvCheck(r, kExitInternal, std::string(RowOf(format).encoder) + " encoding failed");
        if (packet->duration == 0) {
            packet->duration = 1; // every frame lasts one tick of the frame rate
        }
        // Writing the header may have changed the stream's time base. WebM counts milliseconds, so
        // at 30 fps timestamp 1 becomes 33.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, ready for the next receive.
        AvCheck(av_interleaved_write_frame(mux.get(), packet.get()), kExitOutput, "cannot write");
    }
}

// The order matters: the remaining palette frames, the hold, the flush, the trailer, the close,
// and only then the edit of the finished GIF.
void CCodecWriter::Finish() {
    if (palette) {
        palette->EndMap([this](AVFrame* mapped) { Encode(mapped); });
    }
    if (nextPts == 0) {
        throw ToolError(kExitInternal, "no frame to encode");
    }
    if (!palette && format != OutputFormat::kApng) {
        // Video keeps its frame rate: the hold is the last frame again.
        const int64_t holdFrames = std::llround(settings.holdSeconds * av_q2d(rate));
        for (int64_t i = 0; i < holdFrames; ++i) {
            // picture still holds the last converted frame, and Encode gives it a new timestamp
            // each time. A hold of 0.5 s at 30 fps adds 15 frames.
            Encode(picture.get());
        }
    }
    if (format == OutputFormat::kGif || format == OutputFormat::kApng) {
        // The hold is a longer last frame, set once the frame count is known.
        const int64_t n = nextPts;
        const double fps = av_q2d(rate);
        if (format == OutputFormat::kGif) {
            // Frames start on whole centiseconds (the muxer rounds each start),
            // so the last one ends where the clip should.
            const int64_t end = std::llround((n / fps + settings.holdSeconds) * 100);
            // 30 frames at 30 fps with a hold of 1 s end at 200 centiseconds. The last starts at
            // 29/30 s, rounded to 97, so its delay is 103.
            const int64_t lastStart = av_rescale_q(n - 1, codec->time_base, AVRational{1, 100});
            av_opt_set_int(mux->priv_data, "final_delay", end - lastStart, 0);
        } else {
            // A fraction of a second: at 30 fps with a hold of 1 s it is 1/30 + 1 = 31/30. Like
            // the GIF's delay, it must be set before the flush and the trailer, when the muxer
            // writes the last frame.
            AVRational last = av_add_q(av_inv_q(rate), av_d2q(settings.holdSeconds, 100000));
            av_opt_set_q(mux->priv_data, "final_delay", last, 0);
        }
    }
    // Drains the frames the encoder still holds; they must reach the muxer before the trailer.
    Encode(nullptr);
    AvCheck(av_write_trailer(mux.get()), kExitOutput, "cannot complete the file");
    // Closing writes out buffered bytes, so a full disk may show only here. It also sets pb to
    // null for the deleter.
    AvCheck(avio_closep(&mux->pb), kExitOutput, "cannot write the file");
    // Needs the closed file, since it reads the whole of it back and writes it again.
    if (format == OutputFormat::kGif && settings.plays == 1) {
        RemoveGifLoopCount(filePath);
    }
}

} // namespace

// The FFmpeg writer opens the path while being built, so a path that cannot be written throws
// here; for WebP that shows only at Finish.
std::unique_ptr<CAnimationWriter> MakeAnimationWriter(OutputFormat format,
                                                      const AnimationSettings& settings,
                                                      const std::string& path) {
    if (format == OutputFormat::kWebP) {
        return std::make_unique<CWebPWriter>(settings, path);
    }
    return std::make_unique<CCodecWriter>(format, settings, path);
}

} // namespace tool
