/*
 * Starts the program at TEXTFX_TOOL_PATH as a child process, gathers what it prints, and turns the
 * files it leaves behind into bytes and pixels that a test can compare. PNG and WebP files both
 * end up as RGBA images with straight alpha, so FrameAt can pick a picture from an animation and
 * Compare can set it against one read from a PNG. A failed setup or decode throws
 * std::runtime_error, while a child that fails or is killed is reported through RunResult.
 */
#include "ToolTestUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "AtomicFiles.h"

extern char** environ;

namespace tooltest {

RunResult RunTool(const std::vector<std::string>& args, int interruptAfterMs,
                  const std::string& cwd) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child carries these out in the order added: the write ends become stdout and stderr,
    // then its copies of the read ends are closed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    if (!cwd.empty()) {
        // This takes effect before the program is opened, so a relative TEXTFX_TOOL_PATH would be
        // resolved against cwd.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    std::vector<std::string> all{TEXTFX_TOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, which must neither change nor go away before the spawn.
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, TEXTFX_TOOL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or read would never report the end of the output and
    // the loop below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " TEXTFX_TOOL_PATH);
    }
    RunResult r;
    auto start = std::chrono::steady_clock::now();
    // With no interrupt asked for, the signal counts as already sent.
    bool signalled = interruptAfterMs <= 0;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together: a child blocked on a full stderr pipe would hang if only
    // stdout were being read.
    while (open > 0) {
        // The short timeout lets the interrupt deadline be checked while the child is silent, so
        // SIGINT may go out some 50 ms late.
        int timeout = 50;
        poll(fds, 2, timeout);
        for (pollfd& f : fds) {
            // poll skips negative descriptors, which is how a finished pipe stays in the array. A
            // hang-up is still read, because output may be left in the pipe.
            if (f.fd < 0 || (f.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buf[4096];
            ssize_t n = read(f.fd, buf, sizeof(buf));
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
                continue;
            }
            (f.fd == outPipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
        }
        if (!signalled && std::chrono::steady_clock::now() - start >=
                              std::chrono::milliseconds(interruptAfterMs)) {
            // The child has not been waited for yet, so pid still refers to it even if it has just
            // exited. Reading goes on afterwards to collect what it prints while stopping.
            kill(pid, SIGINT);
            signalled = true;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by SIGINT (2) gives 130; one that handles the signal and exits gives its own
    // status.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/textfx-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = name.data();
}

TempDir::~TempDir() { tool::RemoveTree(path); }

// A directory that cannot be opened gives an empty list. The sort is needed because readdir
// promises no order.
std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives an empty vector, not an exception.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

tool::RgbaImage ReadPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error("cannot read PNG " + path);
    }
    // Asking for this format makes libpng convert whatever the file holds to 8-bit RGBA, with
    // alpha 255 where it has none.
    image.format = PNG_FORMAT_RGBA;
    tool::RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error("cannot decode PNG " + path);
    }
    return out;
}

std::vector<DecodedFrame> DecodeWebP(const std::vector<uint8_t>& bytes) {
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA; // not premultiplied, like the tool's frames
    options.use_threads = 0;
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (dec == nullptr) {
        throw std::runtime_error("not an animated WebP");
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    std::vector<DecodedFrame> frames;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t* buf = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp)) {
            WebPAnimDecoderDelete(dec);
            throw std::runtime_error("WebP frame does not decode");
        }
        DecodedFrame f;
        f.image = tool::RgbaImage(static_cast<int>(info.canvas_width),
                                  static_cast<int>(info.canvas_height));
        // The buffer belongs to the decoder and is reused for the next frame, so the pixels are
        // copied out.
        std::memcpy(f.image.rgba.data(), buf, f.image.rgba.size());
        // The decoder reports when a frame ends: frames lasting 40 and 60 ms get 40 and 100.
        f.endMs = timestamp;
        frames.push_back(std::move(f));
    }
    WebPAnimDecoderDelete(dec);
    return frames;
}

// With end times 40 and 100, 39.9 gives the first frame, 40 the second, and 100 or later the last.
// frames must not be empty, and the result refers into it.
const tool::RgbaImage& FrameAt(const std::vector<DecodedFrame>& frames, double ms) {
    for (const DecodedFrame& f : frames) {
        if (ms < f.endMs) {
            return f.image;
        }
    }
    return frames.back().image;
}

PixelDiff Compare(const tool::RgbaImage& a, const tool::RgbaImage& b) {
    PixelDiff d;
    if (a.width != b.width || a.height != b.height) {
        // Pictures of different size count as wholly different; maxChannel stays 0, so look at
        // pixels first.
        d.pixels = SIZE_MAX;
        return d;
    }
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c) {
            int delta = std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c]));
            d.maxChannel = std::max(d.maxChannel, delta);
            differs = differs || delta != 0;
        }
        // A pixel counts once however many channels differ: (10,20,30,255) against (12,20,25,255)
        // adds 1 and makes maxChannel at least 5.
        d.pixels += differs ? 1 : 0;
    }
    return d;
}

} // namespace tooltest
