// textfx render.
#include <cstdio>
#include <memory>

#include "AtomicFiles.h"
#include "Commands.h"
#include "Common.h"
#include "ImageEncoders.h"
#include "Progress.h"
#include "ToolError.h"

namespace tool {

namespace {

const char* const kFramesMarker = "frames.txt";

struct RenderOptions {
    CommonOptions common;
    std::string effect;
    bool haveEffect = false;
    std::string output;
    std::string framesDir;
    double still = 0.5;
    int effort = 25;
};

const char* const kUsage = "textfx render EFFECT [-o FILE.webp|FILE.png] [--frames DIR] [options]";
const char* const kAbout =
    "Plays one catalogue effect (exact name, see 'textfx list') on a text and writes\n"
    "what the module drew. Frame i of n has t = i / (n - 1), n = duration x fps.\n"
    "Each frame starts from a destination cleared to the background; the module's\n"
    "colour is the picture (with a transparent background, its coverage is the alpha).\n";

// The command's option table: a new option of render is one row here.
void AddRenderOptions(COptionTable& t, RenderOptions* r) {
    const char* g = "output (at least one)";
    t.Positional("EFFECT", &r->effect, &r->haveEffect);
    t.Text("-o,--output", "FILE",
           "FILE.webp: lossless animated WebP of every frame, looping;\n"
           "FILE.png: the single frame at --t",
           &r->output, g);
    t.Number("--t", "T",
             "progress of the PNG frame, 0 to 1 (default 0.5); the frames\n"
             "before it are played too, as effects may simulate motion",
             0, 1, &r->still, g);
    t.Text("--frames", "DIR",
           "every frame as DIR/frame-NNNN.png, and DIR/frames.txt with\n"
           "each frame's t and damage rectangles; missing directories\n"
           "above DIR are made",
           &r->framesDir, g);
    AddEffortOption(t, &r->effort, g);
    AddCommonOptions(t, &r->common,
                     kTextOptions | kSceneOptions | kTimeOptions | kPlayOptions | kDamageOption);
}

struct DamageSummary {
    uint32_t count = 0;
    CiRect bounds;
};

DamageSummary Summarise(const DirtyRectList& damage) {
    DamageSummary s;
    s.count = damage.Count();
    for (uint32_t i = 0; i < damage.Count(); ++i) {
        const CiRect& r = damage[i];
        if (i == 0) {
            s.bounds = r;
            continue;
        }
        s.bounds = CiRect(std::min(s.bounds.top, r.top), std::min(s.bounds.left, r.left),
                          std::max(s.bounds.bottom, r.bottom), std::max(s.bounds.right, r.right));
    }
    return s;
}

// What every output of one run plays: the effect on the resolved text.
struct Scene {
    const CModuleHost& module;
    std::string effect;
    ResolvedText text;
    CommonOptions options;
};

// --frames DIR: every frame as a PNG and a manifest of each frame's t and damage.
class CFrameDir {
public:
    CFrameDir(const std::string& pathIn, const Scene& scene)
        : path(pathIn), dir(pathIn, kFramesMarker, true) {
        const CommonOptions& o = scene.options;
        char line[160];
        snprintf(line, sizeof(line),
                 "# textfx render \"%s\" %s, %dx%d, %g fps\n# frame t rects union(top left bottom "
                 "right)\n",
                 scene.effect.c_str(), o.playback.directionFlag ? "entrance" : "exit",
                 o.backdrop.width, o.backdrop.height, o.fps);
        manifest = line;
    }

    void Add(size_t i, float t, const RgbaImage& frame, const DirtyRectList& damage) {
        char name[32];
        snprintf(name, sizeof(name), "frame-%04zu.png", i);
        WriteWholeFile(dir.File(name), EncodePng(frame));
        DamageSummary s = Summarise(damage);
        char line[160];
        snprintf(line, sizeof(line), "%zu %.6f %u %d %d %d %d\n", i, static_cast<double>(t),
                 s.count, s.bounds.top, s.bounds.left, s.bounds.bottom, s.bounds.right);
        manifest += line;
        ++frames;
    }

    void Commit() {
        WriteWholeFile(dir.File(kFramesMarker),
                       std::vector<uint8_t>(manifest.begin(), manifest.end()));
        dir.Commit();
        printf("wrote %s (%zu frames)\n", path.c_str(), frames);
    }

private:
    std::string path;
    CAtomicDir dir;
    std::string manifest;
    size_t frames = 0;
};

// -o FILE.webp: the lossless looping animation.
class CWebPFile {
public:
    CWebPFile(const std::string& pathIn, CAtomicFile& fileIn, const CommonOptions& o, int effort)
        : path(pathIn), file(fileIn), width(o.backdrop.width), height(o.backdrop.height),
          writer(o.backdrop.width, o.backdrop.height, WebPTiming{o.fps, o.hold}, effort) {}

    void Add(const RgbaImage& frame) {
        writer.Add(frame);
        ++frames;
    }

    void Commit() {
        std::vector<uint8_t> bytes = writer.Finish();
        file.Write(bytes);
        file.Commit();
        printf("wrote %s (%zu frames, %dx%d, %zu bytes)\n", path.c_str(), frames, width, height,
               bytes.size());
    }

private:
    std::string path;
    CAtomicFile& file;
    int width;
    int height;
    CWebPAnimWriter writer;
    size_t frames = 0;
};

// Plays the timeline once for the outputs that take every frame.
void PlayOutputs(Scene& scene, CFrameDir* dir, CWebPFile* animation) {
    if (dir == nullptr && animation == nullptr) {
        return;
    }
    const int n = FrameCount(scene.options);
    CProgress progress(static_cast<size_t>(n));
    std::vector<float> times = EvenTimes(n);
    PlayTimeline(scene.module, scene.effect, scene.text, scene.options, times,
                 [&](size_t i, RgbaImage& frame, const DirtyRectList& d) {
                     if (dir != nullptr) {
                         dir->Add(i, times[i], frame, d);
                     }
                     if (animation != nullptr) {
                         animation->Add(frame);
                     }
                     progress.Update(i + 1, scene.effect);
                 });
    if (dir != nullptr) {
        dir->Commit();
    }
    if (animation != nullptr) {
        animation->Commit();
    }
}

// -o FILE.png: the frame at t, after the frames of the timeline before it.
void WriteStill(Scene& scene, float still, const std::string& path, CAtomicFile& file) {
    std::vector<float> times;
    for (float t : EvenTimes(FrameCount(scene.options))) {
        if (t < still) {
            times.push_back(t);
        }
    }
    times.push_back(still);
    RgbaImage last;
    PlayTimeline(scene.module, scene.effect, scene.text, scene.options, times,
                 [&](size_t i, RgbaImage& frame, const DirtyRectList&) {
                     if (i + 1 == times.size()) {
                         last = frame;
                     }
                 });
    std::vector<uint8_t> bytes = EncodePng(last);
    file.Write(bytes);
    file.Commit();
    const Backdrop& b = scene.options.backdrop;
    printf("wrote %s (t = %g, %dx%d, %zu bytes)\n", path.c_str(), static_cast<double>(still),
           b.width, b.height, bytes.size());
}

} // namespace

int RunRender(const std::vector<std::string>& argv) {
    RenderOptions r;
    COptionTable table("render", kUsage, kAbout);
    AddRenderOptions(table, &r);
    if (!table.Parse(argv)) {
        return 0;
    }
    const CommonOptions& o = r.common;
    const std::string& effect = r.effect;
    const std::string& output = r.output;
    const std::string& framesDir = r.framesDir;
    const float still = static_cast<float>(r.still);
    const int effort = r.effort;
    if (!r.haveEffect) {
        UsageError("which effect? usage: textfx render EFFECT -o FILE (see 'textfx list')");
    }
    if (output.empty() && framesDir.empty()) {
        UsageError("no output: give -o FILE.webp, -o FILE.png or --frames DIR");
    }
    const bool webp = HasExtension(output, ".webp");
    const bool png = HasExtension(output, ".png");
    if (!output.empty() && !webp && !png) {
        UsageError("-o: '" + output + "' must end in .webp or .png");
    }

    std::unique_ptr<CModuleHost> module = LoadModule(o.modulePath);
    RequireEffect(*module, effect);
    Scene scene{*module, effect, ResolveText(*module, effect, o), o};
    WarnIfTooLarge(scene.text, o, "render");

    // Outputs are claimed before any work, so an unwritable path fails at once.
    std::unique_ptr<CAtomicFile> file;
    if (!output.empty()) {
        file = std::make_unique<CAtomicFile>(output);
    }
    std::unique_ptr<CFrameDir> dir;
    if (!framesDir.empty()) {
        dir = std::make_unique<CFrameDir>(framesDir, scene);
    }
    std::unique_ptr<CWebPFile> animation;
    if (webp) {
        animation = std::make_unique<CWebPFile>(output, *file, o, effort);
    }
    PlayOutputs(scene, dir.get(), animation.get());
    if (png) {
        WriteStill(scene, still, output, *file);
    }
    return 0;
}

} // namespace tool
