// Glyph frames with Skia, drawn by a Node.js process (@napi-rs/canvas) that
// this benchmark starts and talks to over two pipes: bench/peers/
// skia-glyphs.js. The scene of every workload (the destination, the glyph
// bitmaps, each glyph's forward transform) is written to a file once; each
// frame is then one command, timed on the peer's CPU clock and answered
// with its seconds, so that the frames race ours within one iteration.
//
// Only registered when TEXTFX_SKIA_MODULES names the node_modules folder
// that holds @napi-rs/canvas (bench/compare installs it there with npm).
// The peer is started with execvp and an argument vector, never through a
// shell: the paths come from the environment.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/Workloads.h"

#ifndef TEXTFX_SOURCE_DIR
#define TEXTFX_SOURCE_DIR "."
#endif

namespace bench {
namespace {

constexpr uint32_t kSceneMagic = 0x31534654u; // "TFS1"

void PutU32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void PutF64(std::FILE* f, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(f, static_cast<uint32_t>(bits));
    PutU32(f, static_cast<uint32_t>(bits >> 32));
}

void PutPixels(std::FILE* f, const uint32_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        PutU32(f, p[i]);
    }
}

// The scene file: the destination, the glyph sets (shared by the motions)
// and per workload its set and its transforms. False when it cannot be
// written.
bool WriteScene(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    PutU32(f, kSceneMagic);
    PutU32(f, kDestWidth);
    PutU32(f, kDestHeight);
    std::vector<uint32_t> row(kDestWidth);
    for (uint32_t y = 0; y < kDestHeight; ++y) {
        for (uint32_t x = 0; x < kDestWidth; ++x) {
            row[x] = DestinationPixel(x, y);
        }
        PutPixels(f, row.data(), row.size());
    }
    const std::vector<GlyphWorkload>& workloads = GlyphWorkloads();
    std::vector<const std::vector<ReferenceGlyph>*> sets;
    std::vector<uint32_t> setOf;
    for (const GlyphWorkload& w : workloads) {
        const std::vector<ReferenceGlyph>* shapes = &ShapesOf(w);
        size_t s = 0;
        while (s < sets.size() && sets[s] != shapes) {
            ++s;
        }
        if (s == sets.size()) {
            sets.push_back(shapes);
        }
        setOf.push_back(static_cast<uint32_t>(s));
    }
    PutU32(f, static_cast<uint32_t>(sets.size()));
    for (const std::vector<ReferenceGlyph>* shapes : sets) {
        PutU32(f, static_cast<uint32_t>(shapes->size()));
        for (const ReferenceGlyph& g : *shapes) {
            PutU32(f, g.width);
            PutU32(f, g.height);
            PutPixels(f, g.pixels.data(), g.pixels.size());
        }
    }
    PutU32(f, static_cast<uint32_t>(workloads.size()));
    for (size_t i = 0; i < workloads.size(); ++i) {
        const std::vector<ReferenceGlyph>& shapes = *sets[setOf[i]];
        const std::vector<GlyphPlacement>& placements = PlacementsOf(workloads[i]);
        PutU32(f, setOf[i]);
        PutU32(f, static_cast<uint32_t>(shapes.size()));
        for (size_t g = 0; g < shapes.size(); ++g) {
            const Affine a = ForwardAffine(shapes[g], placements[g]);
            for (double v : {a.xx, a.xy, a.x0, a.yx, a.yy, a.y0}) {
                PutF64(f, v);
            }
        }
    }
    const bool written = std::ferror(f) == 0;
    return std::fclose(f) == 0 && written;
}

// The peer process and its two pipes; started on first use, once.
class SkiaPeer {
public:
    static SkiaPeer& Get() {
        static SkiaPeer peer;
        return peer;
    }

    // The answer to one command line, or an empty string when the peer is
    // not running (it could not start, or died).
    std::string Ask(const std::string& command) {
        if (!Running()) {
            return std::string();
        }
        const std::string line = command + "\n";
        if (std::fputs(line.c_str(), toPeer) == EOF || std::fflush(toPeer) != 0) {
            Stop();
            return std::string();
        }
        return ReadLine();
    }

    SkiaPeer(const SkiaPeer&) = delete;
    SkiaPeer& operator=(const SkiaPeer&) = delete;

private:
    SkiaPeer() = default;
    ~SkiaPeer() { Stop(); }

    bool Running() {
        if (!tried) {
            tried = true;
            Start();
        }
        return toPeer != nullptr && fromPeer != nullptr;
    }

    void Start() {
        const char* modules = std::getenv("TEXTFX_SKIA_MODULES");
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/textfx-skia-scene-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (modules == nullptr || fd < 0) {
            std::fprintf(stderr, "skia: no scene file could be made\n");
            return;
        }
        close(fd);
        const std::string scene(name.data());
        if (!WriteScene(scene)) {
            std::fprintf(stderr, "skia: the scene file could not be written\n");
            unlink(scene.c_str());
            return;
        }
        const std::string script = std::string(TEXTFX_SOURCE_DIR) + "/bench/peers/skia-glyphs.js";
        int in[2], out[2];
        if (pipe(in) != 0) {
            unlink(scene.c_str());
            return;
        }
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            unlink(scene.c_str());
            return;
        }
        child = fork();
        if (child == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            setenv("NODE_PATH", modules, 1);
            char* const argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()),
                                  const_cast<char*>(scene.c_str()), nullptr};
            execvp("node", argv);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (child < 0) {
            close(in[1]);
            close(out[0]);
            unlink(scene.c_str());
            return;
        }
        toPeer = fdopen(in[1], "w");
        fromPeer = fdopen(out[0], "r");
        const bool ready = toPeer != nullptr && fromPeer != nullptr && ReadLine() == "ready";
        // The peer has read the scene by the time it is ready.
        unlink(scene.c_str());
        if (!ready) {
            std::fprintf(stderr, "skia: the peer did not start (node, %s)\n", modules);
            Stop();
        }
    }

    std::string ReadLine() {
        std::string line;
        int c;
        while ((c = std::fgetc(fromPeer)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        if (c == EOF) {
            Stop();
            return std::string();
        }
        return line;
    }

    void Stop() {
        if (toPeer != nullptr) {
            std::fputs("Q\n", toPeer);
            std::fclose(toPeer);
            toPeer = nullptr;
        }
        if (fromPeer != nullptr) {
            std::fclose(fromPeer);
            fromPeer = nullptr;
        }
        if (child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
            child = -1;
        }
    }

    bool tried = false;
    pid_t child = -1;
    std::FILE* toPeer = nullptr;
    std::FILE* fromPeer = nullptr;
};

size_t IndexOf(const GlyphWorkload* w) { return static_cast<size_t>(w - GlyphWorkloads().data()); }

// One frame drawn and read back by the peer: its CPU seconds, or a negative
// value when the peer is not there.
double SkiaFrame(const GlyphWorkload* w) {
    const std::string answer = SkiaPeer::Get().Ask("D " + std::to_string(IndexOf(w)));
    return answer.empty() ? -1.0 : std::strtod(answer.c_str(), nullptr);
}

// Seconds per frame and per draw call, from frames of no glyph and of 300
// glyphs of one pixel.
bool SkiaFixedCosts(int frames, double* perFrame, double* perDraw) {
    const std::string answer = SkiaPeer::Get().Ask("Z " + std::to_string(frames));
    return std::sscanf(answer.c_str(), "%lf %lf", perFrame, perDraw) == 2;
}

const bool kRegistered = [] {
    const char* modules = std::getenv("TEXTFX_SKIA_MODULES");
    if (modules == nullptr || *modules == '\0') {
        return false;
    }
    // A peer that writes to a closed pipe must not end the benchmark.
    signal(SIGPIPE, SIG_IGN);
    RegisterTimedGlyphEngine("skia", SkiaFrame);
    RegisterFixedCosts("skia", SkiaFixedCosts);
    return true;
}();

} // namespace
} // namespace bench
