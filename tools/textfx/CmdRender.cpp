// textfx render.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "AtomicFiles.h"
#include "Clip.h"
#include "Commands.h"
#include "Common.h"
#include "ImageEncoders.h"
#include "Progress.h"
#include "ToolError.h"
#include "VideoEncoders.h"
#include "WorkPool.h"

namespace tool {

namespace {

// Draws one effect, or a clip of entrance, rest and exit, and feeds the frames to a directory of
// PNGs, an animation file or a single still. The options are checked first, then the module is
// loaded and the text resolved into a Scene, then the output paths are claimed, and only then are
// frames drawn. Drawing stays on the calling thread, while worker pools encode copies of the
// frames. Each output is committed after its last frame is encoded, so an exception before that
// point leaves it uncommitted.
const char* const kFramesMarker = "frames.txt";

struct RenderOptions {
    CommonOptions common;
    std::string effect;
    bool haveEffect = false;
    std::string output;
    std::string framesDir;
    std::string format;
    bool apng = false;
    double still = 0.5;
    std::string clip;
    std::string exitEffect;
    int effort = 25;
    int quality = AnimationSettings().quality;
    std::string dither = "none";
    int plays = 0;
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that
    // into one thread. A machine with 32 threads gets 16 by default, though --jobs accepts up to
    // 64.
    int jobs = std::max(1, std::min(16, static_cast<int>(std::thread::hardware_concurrency())));
};

const char* const kUsage = "textfx render EFFECT [-o FILE] [--frames DIR] [options]";
const char* const kAbout =
    "Plays one catalogue effect (exact name, see 'textfx list') on a text and writes\n"
    "what the module drew. Frame i of n has t = i / (n - 1), n = duration x fps.\n"
    "Each frame starts from a destination cleared to the background; the module's\n"
    "colour is the picture (with a transparent background, its coverage is the alpha).\n"
    "\n"
    "The extension of -o picks the format (--format overrides it):\n"
    "  .webp  lossless animated WebP          .png   the single frame at --t\n"
    "  .apng  lossless animated PNG (or .png with --apng)\n"
    "  .gif   one palette for the clip, 1-bit alpha\n"
    "  .mp4   H.264, no alpha: a transparent background becomes black\n"
    "  .webm  VP9, with alpha when the background is transparent\n"
    "  .mov   ProRes 4444 with alpha       .mkv   FFV1 RGBA, lossless\n"
    "Video is BT.709, limited range, and tagged so.\n";

// "none, bayer, ..."; after '\n' when breakAfterFirst, for the help.
std::string DitherNames(bool breakAfterFirst = false) {
    std::string names;
    for (const char* const* d = kGifDithers; *d != nullptr; ++d) {
        names += (names.empty()                             ? ""
                  : d == kGifDithers + 1 && breakAfterFirst ? ",\n"
                                                            : ", ") +
                 std::string(*d);
    }
    return names;
}

// The command's option table: a new option of render is one row here.
void AddRenderOptions(COptionTable& t, RenderOptions* r) {
    const char* g = "output (at least one)";
    t.Positional("EFFECT", &r->effect, &r->haveEffect);
    t.Text("-o,--output", "FILE", "the animation, or one frame (FILE.png); see above", &r->output,
           g);
    t.Text("--format", "NAME",
           "webp, png, apng, gif, mp4, webm, mov or mkv, whatever\nFILE ends in", &r->format, g);
    t.Flag(
        "--apng", "-o FILE.png is an animated PNG of every frame", [r] { r->apng = true; }, g);
    t.Number("--t", "T",
             "progress of the PNG frame, 0 to 1 (default 0.5); the frames\n"
             "before it are played too, as effects may simulate motion",
             0, 1, &r->still, g);
    t.Text("--frames", "DIR",
           "every frame as DIR/frame-NNNN.png, and DIR/frames.txt with\n"
           "each frame's t and damage rectangles; missing directories\n"
           "above DIR are made",
           &r->framesDir, g);
    const char* c = "clip";
    t.Text("--clip", "in=S,hold=S,out=S",
           "entrance, text at rest, then exit, in one file (e.g.\n"
           "in=1s,hold=2s,out=1s; 500ms also works; a part may be left\n"
           "out); replaces --duration, --hold, --exit and --entrance",
           &r->clip, c);
    t.Text("--exit-effect", "NAME", "the effect of the clip's exit (default: EFFECT)",
           &r->exitEffect, c);
    const char* e = "encoding";
    t.Integer("--quality", "CRF",
              "H.264 and VP9 constant rate factor, 0 (best) to 51\n(default " +
                  std::to_string(r->quality) + ")",
              0, 51, &r->quality, e);
    t.Value(
        "--dither", "MODE", "GIF dithering (default none): " + DitherNames(true),
        [r](const std::string& v) {
            if (!IsGifDither(v)) {
                UsageError("--dither: '" + v + "' is not one of " + DitherNames());
            }
            r->dither = v;
        },
        e);
    t.Integer("--loop", "N", "GIF, WebP and APNG play N times; 0 loops forever (default 0)", 0,
              65535, &r->plays, e);
    AddEffortOption(t, &r->effort, e);
    t.Integer("--jobs", "N",
              "encoder threads, and threads writing --frames, 1 to 64\n(default " +
                  std::to_string(r->jobs) + ")",
              1, 64, &r->jobs, e);
    AddCommonOptions(t, &r->common,
                     kTextOptions | kSceneOptions | kTimeOptions | kPlayOptions | kDamageOption);
}

struct DamageSummary {
    uint32_t count = 0;
    CiRect bounds;
};

// Folds the damage list of one frame into a count and the smallest rectangle that covers all of
// it. With top, left, bottom, right, the rectangles 0 0 10 20 and 5 10 30 15 give 0 0 30 20.
DamageSummary Summarise(const DirtyRectList& damage) {
    DamageSummary s;
    s.count = damage.Count();
    for (uint32_t i = 0; i < damage.Count(); ++i) {
        const CiRect& r = damage[i];
        // The first rectangle seeds the union. Merging it with the default bounds instead could
        // stretch the result to take in an area that was not damaged.
        if (i == 0) {
            s.bounds = r;
            continue;
        }
        s.bounds = CiRect(std::min(s.bounds.top, r.top), std::min(s.bounds.left, r.left),
                          std::max(s.bounds.bottom, r.bottom), std::max(s.bounds.right, r.right));
    }
    return s;
}

// What every output of one run plays: the effect (or the clip) on the resolved text.
struct Scene {
    const CModuleHost& module;
    std::string effect;
    std::string exitEffect;
    ResolvedText text;
    CommonOptions options;
    bool isClip = false;
    ClipFrames clip;

    // Must equal the number of frames PlayFrames sends to its sink, since the progress total and
    // the offset of a second pass are computed from it.
    int FrameTotal() const { return isClip ? clip.Total() : FrameCount(options); }
};

// Every frame of the animation, or of the clip, in order.
void PlayFrames(Scene& s, const ClipSink& sink) {
    if (s.isClip) {
        PlayClip(s.module, s.effect, s.exitEffect, s.text, s.options, s.clip, sink);
        return;
    }
    const std::vector<float> times = EvenTimes(FrameCount(s.options));
    // Without a clip the whole timeline is one part, and the direction flag alone decides its
    // label: non-zero is the entrance, zero the exit.
    const ClipPart part = s.options.playback.directionFlag ? ClipPart::kEntrance : ClipPart::kExit;
    PlayTimeline(s.module, s.effect, s.text, s.options, times,
                 [&](size_t i, RgbaImage& frame, const DirtyRectList& d) {
                     sink(ClipFrame{i, part, times[i], frame, d});
                 });
}

// --frames DIR: every frame as a PNG, encoded on a pool of threads, and a
// manifest of each frame's t and damage.
class CFrameDir {
public:
    // The queue length grows with the thread count, so 8 jobs get a queue of 16. The manifest
    // begins with two lines marked by #, the second naming the columns that Add fills. For a clip
    // the first also gives the frame count of each part and the exit effect.
    CFrameDir(const std::string& pathIn, const Scene& scene, int jobs)
        : path(pathIn), dir(pathIn, kFramesMarker, true),
          pool(jobs, static_cast<size_t>(2 * jobs)) {
        const CommonOptions& o = scene.options;
        std::string what = o.playback.directionFlag ? "entrance" : "exit";
        if (scene.isClip) {
            what = "clip: entrance " + std::to_string(scene.clip.in) + ", hold " +
                   std::to_string(scene.clip.hold) + ", exit " + std::to_string(scene.clip.out) +
                   " frames of \"" + scene.exitEffect + "\"";
        }
        char line[320];
        snprintf(line, sizeof(line),
                 "# textfx render \"%s\" %s, %dx%d, %g fps\n# frame t rects union(top left bottom "
                 "right)\n",
                 scene.effect.c_str(), what.c_str(), o.backdrop.width, o.backdrop.height, o.fps);
        manifest = line;
    }

    // Queues the PNG and appends the manifest line at once on the calling thread. The manifest
    // therefore stays in frame order, whatever order the pool finishes the pictures in.
    void Add(const ClipFrame& f) {
        // Brings a failure from an earlier job to this thread, so a full disk, say, ends the run
        // at a following frame and not after the whole animation has been drawn.
        pool.RethrowFailure();
        char name[32];
        // Four digits are a minimum width: index 7 gives frame-0007.png, and index 12345 gives
        // frame-12345.png.
        snprintf(name, sizeof(name), "frame-%04zu.png", f.index);
        // The job may run after this call has returned, when PlayTimeline is already drawing the
        // next frame into the same image. The shared copy keeps the pixels unchanged until the job
        // is done with them.
        auto picture = std::make_shared<RgbaImage>(f.frame);
        const std::string file = dir.File(name);
        pool.Submit([picture, file] { WriteWholeFile(file, EncodePng(*picture)); });
        DamageSummary s = Summarise(f.damage);
        char line[160];
        snprintf(line, sizeof(line), "%zu %.6f %u %d %d %d %d\n", f.index, static_cast<double>(f.t),
                 s.count, s.bounds.top, s.bounds.left, s.bounds.bottom, s.bounds.right);
        manifest += line;
        ++frames;
    }

    // The order matters: all PNG jobs must be finished before the manifest is written, and the
    // directory is committed last, when both the frames and their list are in it.
    void Commit() {
        pool.Wait();
        WriteWholeFile(dir.File(kFramesMarker),
                       std::vector<uint8_t>(manifest.begin(), manifest.end()));
        dir.Commit();
        printf("wrote %s (%zu frames)\n", path.c_str(), frames);
    }

private:
    std::string path;
    CAtomicDir dir;
    CWorkPool pool; // after dir: its jobs end before the directory goes
    std::string manifest;
    size_t frames = 0;
};

// -o FILE in one of the animation formats. Frames are encoded on a thread
// of their own, in order, while the main thread draws the next ones.
class CAnimationFile {
public:
    // The writer works on the temporary path of a file that the caller owns, so that file must
    // outlive this object. The pool has exactly one thread because the writer must receive its
    // frames in order and one at a time.
    CAnimationFile(const std::string& pathIn, CAtomicFile& fileIn, OutputFormat format,
                   const AnimationSettings& s)
        : path(pathIn), file(fileIn), settings(s),
          writer(MakeAnimationWriter(format, s, fileIn.TempPath())), encoder(1, kQueued) {}

    int Passes() const { return writer->Passes(); }

    void Add(const RgbaImage& frame) {
        encoder.RethrowFailure();
        // The main thread prepares while the encoding thread encodes.
        auto copy = std::make_shared<RgbaImage>(frame);
        // This may run at the same moment as AddPrepared for an earlier frame on the other thread.
        // A writer's Prepare must therefore keep off any state that its AddPrepared uses.
        writer->Prepare(*copy);
        encoder.Submit([this, copy] { writer->AddPrepared(*copy); });
    }

    // Waits for the queue to drain first. Otherwise the writer could be told that the pass is over
    // while its last frames are still queued, and two threads would be inside it at once.
    void EndPass() {
        encoder.Wait();
        writer->EndPass();
    }

    // Finish completes the temporary file, and only then is it committed under its real name. Call
    // this after the last EndPass.
    void Commit() {
        encoder.Wait();
        writer->Finish();
        struct stat st;
        // The size is read while the temporary path still names the file, before the commit. If
        // stat fails, the message shows -1 and the commit goes ahead all the same.
        const long long bytes = stat(file.TempPath().c_str(), &st) == 0 ? st.st_size : -1;
        file.Commit();
        printf("wrote %s (%lld frames, %dx%d, %lld bytes)\n", path.c_str(),
               static_cast<long long>(writer->FramesWritten()), settings.width, settings.height,
               bytes);
    }

private:
    // Frames drawn ahead of the encoder: enough to ride out its uneven pace.
    static constexpr size_t kQueued = 3;

    std::string path;
    CAtomicFile& file;
    AnimationSettings settings;
    std::unique_ptr<CAnimationWriter> writer;
    CWorkPool encoder; // after writer: its job ends before the writer goes
};

// Plays the frames once for the outputs that take every frame, and again for
// an animation format that needs a second pass.
void PlayOutputs(Scene& scene, CFrameDir* dir, CAnimationFile* animation) {
    if (dir == nullptr && animation == nullptr) {
        return;
    }
    // The directory alone needs one pass. With an animation the writer decides: 60 frames in two
    // passes make 120 progress steps, and the first frame of the second pass reports 1 * 60 + 0 +
    // 1 = 61.
    const int passes = animation != nullptr ? animation->Passes() : 1;
    const size_t n = static_cast<size_t>(scene.FrameTotal());
    CProgress progress(n * static_cast<size_t>(passes), "frames");
    for (int pass = 0; pass < passes; ++pass) {
        PlayFrames(scene, [&](const ClipFrame& f) {
            // Later passes repeat the same frames, so without the pass check every picture would
            // be written again and listed in the manifest a second time.
            if (dir != nullptr && pass == 0) {
                dir->Add(f);
            }
            if (animation != nullptr) {
                animation->Add(f.frame);
            }
            progress.Update(static_cast<size_t>(pass) * n + f.index + 1, scene.effect);
        });
        if (animation != nullptr) {
            animation->EndPass();
        }
    }
    progress.Finish();
    // Nothing is committed until all passes are over. The directory goes first, so it stays in
    // place even if finishing the animation then fails.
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
        // The comparison is strict, so a frame that falls exactly on the requested t is not played
        // twice. With 5 frames and t = 0.5 the list is 0, 0.25, then 0.5 from the push below; with
        // t = 0 it is just 0.
        if (t < still) {
            times.push_back(t);
        }
    }
    times.push_back(still);
    RgbaImage last;
    PlayTimeline(scene.module, scene.effect, scene.text, scene.options, times,
                 [&](size_t i, RgbaImage& frame, const DirtyRectList&) {
                     // Earlier frames are drawn only to advance the effect. The last one must be
                     // copied, because the image belongs to PlayTimeline and is gone when that
                     // returns.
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

// The format -o and --format ask for; usage errors for a name or extension
// that is none of them.
OutputFormat ChooseFormat(const RenderOptions& r) {
    OutputFormat format = OutputFormat::kWebP;
    if (!r.format.empty()) {
        if (!FormatFromName(r.format, &format)) {
            UsageError("--format: '" + r.format +
                       "' is not webp, png, apng, gif, mp4, webm, mov or mkv");
        }
    } else if (!FormatFromPath(r.output, &format)) {
        UsageError("-o: '" + r.output +
                   "' must end in .webp, .png, .apng, .gif, .mp4, .webm, .mov or .mkv (or give "
                   "--format)");
    }
    if (r.apng) {
        if (format != OutputFormat::kPng) {
            UsageError("--apng: only with -o FILE.png");
        }
        format = OutputFormat::kApng;
    }
    return format;
}

} // namespace

int RunRender(const std::vector<std::string>& argv) {
    RenderOptions r;
    COptionTable table("render", kUsage, kAbout);
    AddRenderOptions(table, &r);
    if (!table.Parse(argv)) {
        return 0;
    }
    // A working copy, since --clip changes the hold below. Code from here on must read the common
    // options from o and not from r.common.
    CommonOptions o = r.common;
    if (!r.haveEffect) {
        UsageError("which effect? usage: textfx render EFFECT -o FILE (see 'textfx list')");
    }
    if (r.output.empty() && r.framesDir.empty()) {
        UsageError("no output: give -o FILE (.webp, .png, .mp4, ...) or --frames DIR");
    }
    if (r.output.empty() && (!r.format.empty() || r.apng)) {
        UsageError(std::string(r.apng ? "--apng" : "--format") + " needs -o FILE");
    }
    // Without -o the WebP value is only a filler: still and animation are then both false, so no
    // writer is made for it. With -o exactly one of the two is true.
    const OutputFormat format = r.output.empty() ? OutputFormat::kWebP : ChooseFormat(r);
    const bool still = !r.output.empty() && !IsAnimation(format);
    const bool animation = !r.output.empty() && IsAnimation(format);
    if (!r.exitEffect.empty() && r.clip.empty()) {
        UsageError("--exit-effect: only with --clip");
    }
    ClipFrames clipFrames;
    if (!r.clip.empty()) {
        if (still) {
            UsageError("--clip: -o FILE.png is one frame; give --apng for an animated PNG");
        }
        clipFrames = CountClipFrames(ParseClip(r.clip), o.fps);
        // A clip has its rest as real frames. Without this reset, the --hold value would also be
        // passed to the animation writer as holdSeconds.
        o.hold = 0;
    }

    std::unique_ptr<CModuleHost> module = LoadModule(o.modulePath);
    RequireEffect(*module, r.effect);
    const std::string exitEffect = r.exitEffect.empty() ? r.effect : r.exitEffect;
    // The exit effect is looked up even when it is the default, so a misspelt name fails here and
    // not halfway through the clip.
    RequireEffect(*module, exitEffect);
    Scene scene{*module, r.effect,        exitEffect, ResolveText(*module, r.effect, o),
                o,       !r.clip.empty(), clipFrames};
    WarnIfTooLarge(scene.text, o, "render");
    if (animation && o.backdrop.transparent && !FormatKeepsAlpha(format)) {
        fprintf(stderr,
                "textfx render: note: %s keeps no alpha, so the transparent background becomes "
                "black; --background RRGGBB picks another colour\n",
                FormatName(format));
    }

    // Outputs are claimed before any work, so an unwritable path fails at once.
    std::unique_ptr<CAtomicFile> file;
    if (!r.output.empty()) {
        file = std::make_unique<CAtomicFile>(r.output);
    }
    std::unique_ptr<CFrameDir> dir;
    if (!r.framesDir.empty()) {
        dir = std::make_unique<CFrameDir>(r.framesDir, scene, r.jobs);
    }
    std::unique_ptr<CAnimationFile> anim;
    if (animation) {
        AnimationSettings s;
        s.width = o.backdrop.width;
        s.height = o.backdrop.height;
        s.fps = o.fps;
        s.holdSeconds = o.hold;
        s.plays = r.plays;
        s.transparent = o.backdrop.transparent;
        s.quality = r.quality;
        s.dither = r.dither;
        s.threads = r.jobs;
        s.effort = r.effort;
        anim = std::make_unique<CAnimationFile>(r.output, *file, format, s);
    }
    PlayOutputs(scene, dir.get(), anim.get());
    // A still plays its own shortened timeline. With --frames as well, the effect is played twice:
    // once in full for the directory, then again up to t.
    if (still) {
        WriteStill(scene, static_cast<float>(r.still), r.output, *file);
    }
    return 0;
}

} // namespace tool
