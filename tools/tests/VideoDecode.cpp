/*
 * Decodes the video stream of a file into RGBA pictures through FFmpeg's libraries and measures
 * how close two pictures are. DecodeVideo opens the container, records its tags, then feeds
 * packets to the decoder and passes each frame that comes out through ToRgba, keeping pictures,
 * timestamps and durations in step by index. FFmpeg errors go through Need, which turns them into
 * exceptions. Psnr and OverBlack work on the finished pictures and need no decoder.
 */
#include "VideoDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace tooltest {

namespace {

// Only negative values are errors, so calls that return a useful number, such as a stream index,
// can be checked too.
void Need(int err, const std::string& what) {
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, buf, sizeof(buf));
        throw std::runtime_error(what + ": " + buf);
    }
}

// Packed RGB pictures are copied, not scaled, so lossless files compare bit
// for bit; everything else goes through libswscale with the file's tags.
tool::RgbaImage ToRgba(const AVFrame* f) {
    tool::RgbaImage out(f->width, f->height);
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    if (fmt == AV_PIX_FMT_RGBA || fmt == AV_PIX_FMT_BGRA || fmt == AV_PIX_FMT_RGB24 ||
        fmt == AV_PIX_FMT_PAL8) {
        for (int y = 0; y < f->height; ++y) {
            // A row may be padded beyond its pixels, and linesize is negative for pictures stored
            // bottom up, hence the signed offset.
            const uint8_t* s = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
            uint8_t* d = out.At(0, y);
            for (int x = 0; x < f->width; ++x, d += 4) {
                if (fmt == AV_PIX_FMT_RGBA) {
                    std::memcpy(d, s + 4 * x, 4);
                } else if (fmt == AV_PIX_FMT_BGRA) {
                    d[0] = s[4 * x + 2], d[1] = s[4 * x + 1], d[2] = s[4 * x], d[3] = s[4 * x + 3];
                } else if (fmt == AV_PIX_FMT_RGB24) {
                    d[0] = s[3 * x], d[1] = s[3 * x + 1], d[2] = s[3 * x + 2], d[3] = 255;
                } else {
                    // The second plane is the palette, of native-endian ARGB words: 0xFF102030
                    // becomes the bytes 10 20 30 FF.
                    uint32_t argb = reinterpret_cast<const uint32_t*>(f->data[1])[s[x]];
                    d[0] = static_cast<uint8_t>(argb >> 16), d[1] = static_cast<uint8_t>(argb >> 8);
                    d[2] = static_cast<uint8_t>(argb), d[3] = static_cast<uint8_t>(argb >> 24);
                }
            }
        }
        return out;
    }
    // Source and target have the same size, so this changes the pixel format and upsamples chroma
    // but does not resize the picture.
    SwsContext* sws = sws_getContext(f->width, f->height, fmt, f->width, f->height, AV_PIX_FMT_RGBA,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    if (sws == nullptr) {
        throw std::runtime_error(std::string("no conversion from ") + av_get_pix_fmt_name(fmt));
    }
    // Only a BT.709 tag selects the BT.709 matrix; any other tag, or none, takes libswscale's
    // default.
    const int* matrix =
        sws_getCoefficients(f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source is read as full range only when tagged so, and the output is always full range.
    // The last three values leave brightness, contrast and saturation unchanged, 1 << 16 being 1.0
    // in 16.16 fixed point.
    sws_setColorspaceDetails(sws, matrix, f->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* planes[1] = {out.rgba.data()};
    int strides[1] = {f->width * 4};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(sws);
    return out;
}

} // namespace

DecodedVideo DecodeVideo(const std::string& path, const std::string& decoderName) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* fc = nullptr;
    Need(avformat_open_input(&fc, path.c_str(), nullptr, nullptr), "open " + path);
    // The guards release the context on every way out, including a throw from Need. The codec's
    // guard is declared later, so it is released first.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatGuard(
        fc, [](AVFormatContext* c) { avformat_close_input(&c); });
    Need(avformat_find_stream_info(fc, nullptr), "stream info");
    // The result is either a stream index or a negative error, so Need must see it before it is
    // used as a subscript.
    int index = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    Need(index, "no video stream");
    AVStream* st = fc->streams[index];
    // An empty decoderName takes FFmpeg's default decoder for the stream's codec; a name forces
    // that decoder.
    const AVCodec* codec = decoderName.empty() ? avcodec_find_decoder(st->codecpar->codec_id)
                                               : avcodec_find_decoder_by_name(decoderName.c_str());
    if (codec == nullptr) {
        throw std::runtime_error("no decoder " + decoderName);
    }
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecGuard(
        cc, [](AVCodecContext* c) { avcodec_free_context(&c); });
    Need(avcodec_parameters_to_context(cc, st->codecpar), "codec parameters");
    cc->thread_count = 1;
    Need(avcodec_open2(cc, codec, nullptr), "open decoder");

    DecodedVideo v;
    v.demuxer = fc->iformat->name;
    v.codec = codec->name;
    v.timeBase = st->time_base;
    v.frameRate = st->avg_frame_rate;
    v.primaries = st->codecpar->color_primaries;
    v.transfer = st->codecpar->color_trc;
    v.matrix = st->codecpar->color_space;
    v.range = st->codecpar->color_range;
    // The container's duration is in microseconds, unlike pts and durations, which count in
    // timeBase. -1 means the file gives none.
    v.endUs = fc->duration == AV_NOPTS_VALUE ? -1 : fc->duration;

    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so this takes frames until the decoder wants more
    // input or has been emptied. The format and alpha flag are rewritten each time and end up
    // describing the last frame.
    auto receive = [&]() {
        for (;;) {
            int r = avcodec_receive_frame(cc, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return;
            }
            Need(r, "decode");
            v.pixelFormat = static_cast<AVPixelFormat>(frame->format);
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(v.pixelFormat);
            v.alpha = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
            v.frames.push_back(ToRgba(frame));
            v.pts.push_back(frame->best_effort_timestamp);
            v.durations.push_back(frame->pkt_duration);
            av_frame_unref(frame);
        }
    };
    // The packet and frame have no guards, so they are freed here before an exception goes on.
    try {
        while (av_read_frame(fc, pkt) >= 0) {
            // Packets of other streams, such as audio, are dropped, but still have to be
            // unreferenced below.
            if (pkt->stream_index == index) {
                Need(avcodec_send_packet(cc, pkt), "decode");
                receive();
            }
            av_packet_unref(pkt);
        }
        // A null packet starts draining: the decoder gives up frames it held back for reordering,
        // which would otherwise be missing from the end.
        Need(avcodec_send_packet(cc, nullptr), "decode");
        receive();
    } catch (...) {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        throw;
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return v;
}

// Bit c of mask selects channel c, so 7 compares RGB and 8 alpha alone. Different sizes give minus
// infinity, which fails any minimum.
double Psnr(const tool::RgbaImage& a, const tool::RgbaImage& b, unsigned mask) {
    if (a.width != b.width || a.height != b.height) {
        return -std::numeric_limits<double>::infinity();
    }
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (unsigned c = 0; c < 4; ++c) {
            if (mask & (1u << c)) {
                double d = static_cast<double>(a.rgba[i + c]) - b.rgba[i + c];
                sum += d * d;
                ++count;
            }
        }
    }
    // Equal pictures give infinity; returning here also keeps an empty mask from dividing by a
    // zero count.
    if (sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    // If every selected channel is off by 1, the mean square is 1 and the result about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

tool::RgbaImage OverBlack(const tool::RgbaImage& image) {
    tool::RgbaImage out = image;
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        const unsigned a = out.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest: 201 at alpha 128 is 25728, plus 127 is 25855, and
            // dividing by 255 gives 101, where plain division would give 100.
            out.rgba[i + c] = static_cast<uint8_t>((out.rgba[i + c] * a + 127) / 255);
        }
        out.rgba[i + 3] = 255;
    }
    return out;
}

} // namespace tooltest
