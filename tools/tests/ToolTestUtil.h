// Helpers of the preview tool's tests: running the textfx program, temporary
// directories, reading PNG and animated WebP files back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rgba.h"

namespace tooltest {

struct RunResult {
    int exitCode = -1; // the process's exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs bin/textfx with args (no shell) and collects its output. A non-zero
// interruptAfterMs sends SIGINT after that many milliseconds.
// A non-empty cwd runs it in that directory.
RunResult RunTool(const std::vector<std::string>& args, int interruptAfterMs = 0,
                  const std::string& cwd = "");

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Names in the directory, sorted, without "." and "..".
    std::vector<std::string> List() const;

private:
    std::string path;
};

bool Exists(const std::string& path);

tool::RgbaImage ReadPng(const std::string& path);

struct DecodedFrame {
    tool::RgbaImage image;
    int endMs = 0; // time at which the next frame replaces it
};
// Every frame of an animated WebP, fully composed, with its end time.
std::vector<DecodedFrame> DecodeWebP(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// The frame an animation shows at time ms.
const tool::RgbaImage& FrameAt(const std::vector<DecodedFrame>& frames, double ms);

// Count of pixels whose RGBA differ, and the largest difference of a channel.
struct PixelDiff {
    size_t pixels = 0;
    int maxChannel = 0;
};
PixelDiff Compare(const tool::RgbaImage& a, const tool::RgbaImage& b);

} // namespace tooltest
