// Pictures to files: PNG (libpng), lossless animated WebP (WebPAnimEncoder),
// and files and directories that appear only when complete: everything is
// written under a temporary name in the destination's own directory and
// renamed into place, so an error or an interruption leaves nothing behind.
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
};
// A looping animation, frame i shown from i / fps. effort 0 (fastest) to 100
// (smallest); lossless either way, and colours under transparent pixels are
// kept, so decoding gives back exactly the frames added. Frames are encoded
// as they are added, so a long animation is never held in memory whole.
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

// A file that takes its final name only at Commit.
class CAtomicFile {
public:
    // Creates the temporary file at once, so an unwritable path fails before
    // any work; throws ToolError(kExitOutput).
    explicit CAtomicFile(const std::string& path);
    ~CAtomicFile(); // removes the temporary file unless committed
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    void Write(const std::vector<uint8_t>& bytes);
    void Commit();

private:
    std::string path;
    std::string temp;
    int fd = -1;
    bool committed = false;
};

// A directory built under a temporary name beside its final place.
class CAtomicDir {
public:
    // marker: a file whose presence shows that an existing directory at path
    // was made by this tool and may be replaced (an empty one may be too).
    // createParents makes the directories above path that are missing.
    CAtomicDir(const std::string& path, const std::string& marker, bool createParents = false);
    ~CAtomicDir(); // removes the temporary tree unless committed
    CAtomicDir(const CAtomicDir&) = delete;
    CAtomicDir& operator=(const CAtomicDir&) = delete;

    const std::string& Temp() const { return temp; }
    std::string File(const std::string& name) const { return temp + "/" + name; }
    // Replaces what is at path (see marker) with the temporary directory.
    void Commit();

private:
    std::string path;
    std::string marker;
    std::string temp;
    bool committed = false;
};

// Writes bytes to path directly (inside a CAtomicDir); throws kExitOutput.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Removes a directory tree; errors are ignored.
void RemoveTree(const std::string& path);

} // namespace tool
