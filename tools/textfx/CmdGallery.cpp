// textfx gallery: every catalogue entry, entrance and exit, as animated WebP
// files with an index.html that needs nothing but the files beside it.
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "AtomicFiles.h"
#include "Commands.h"
#include "Common.h"
#include "ImageEncoders.h"
#include "Progress.h"
#include "ToolError.h"
#include "WorkPool.h"

namespace tool {

namespace {

const char* const kIndex = "index.html";
// Memory the frames waiting for their encoders may take.
constexpr uint64_t kMemoryBudget = 1ull << 30;

struct GalleryOptions {
    CommonOptions common;
    std::string output;
    int jobs = 1;
    int effort = 25;
};

const char* const kUsage = "textfx gallery -o DIR [options]";
const char* const kAbout =
    "Every catalogue entry with its own sample text (or --text), as an entrance and\n"
    "an exit: DIR/NN-name-entrance.webp, DIR/NN-name-exit.webp and DIR/index.html,\n"
    "which shows them all with their names and flags and reports, in its element\n"
    "#status, how many of the animations loaded and decoded. The catalogue name\n"
    "decides each entry's fade unless --fade or --no-fade is given. Frames are\n"
    "drawn on one thread, as the module requires, and encoded on several. DIR is\n"
    "written under a temporary name and renamed into place when complete; an\n"
    "existing DIR is replaced only if it is empty or an earlier gallery; missing\n"
    "directories above DIR are made.\n";

// The command's option table: a new option of gallery is one row here.
void AddGalleryOptions(COptionTable& t, GalleryOptions* g) {
    t.Text("-o,--output", "DIR", "", &g->output);
    t.Integer("--jobs", "N", "encoding threads, 1 to 64 (default " + std::to_string(g->jobs) + ")",
              1, 64, &g->jobs);
    AddEffortOption(t, &g->effort);
    AddCommonOptions(t, &g->common, kTextOptions | kSceneOptions | kTimeOptions | kFadeOptions);
    t.Refuse("--exit,--entrance",
             "--exit and --entrance do not apply: the gallery shows every effect both as an "
             "entrance and as an exit");
}

std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Fmt(const char* format, double v) {
    char buf[64];
    snprintf(buf, sizeof(buf), format, v);
    return buf;
}

struct Entry {
    CatalogItem item;
    double size = 0;
    std::string files[2]; // entrance, exit
};

// The loader script counts an animation as loaded once its load event has
// fired with a non-zero naturalWidth and its picture has decoded
// (createImageBitmap; HTMLImageElement.decode waits for a rendered frame,
// which a headless browser may never produce).
const char* const kScript = R"JS(
(function () {
  var imgs = Array.prototype.slice.call(document.querySelectorAll('img.anim'));
  var status = document.getElementById('status');
  var settled = 0, decoded = 0;
  function report() {
    status.textContent = 'loaded ' + decoded + ' of ' + imgs.length;
    status.setAttribute('data-done', 'true');
  }
  function settle(img, ok) {
    if (img.getAttribute('data-state')) return;
    img.setAttribute('data-state', ok ? 'ok' : 'bad');
    if (ok) decoded++; else img.parentNode.classList.add('bad');
    if (++settled === imgs.length) report();
  }
  imgs.forEach(function (img) {
    function loaded() {
      if (!(img.naturalWidth > 0)) { settle(img, false); return; }
      if (!window.createImageBitmap) { settle(img, true); return; }
      // Decodes the picture itself, which a truncated or damaged file fails.
      createImageBitmap(img).then(function (bitmap) { settle(img, bitmap.width > 0); bitmap.close(); },
                                  function () { settle(img, false); });
    }
    if (img.complete) {
      if (img.naturalWidth > 0) loaded(); else settle(img, false);
    } else {
      img.addEventListener('load', loaded);
      img.addEventListener('error', function () { settle(img, false); });
    }
  });
  if (imgs.length === 0) report();
  var filter = document.getElementById('filter');
  filter.addEventListener('input', function () {
    var q = filter.value.toLowerCase();
    document.querySelectorAll('.card').forEach(function (card) {
      card.hidden = q !== '' && card.getAttribute('data-name').toLowerCase().indexOf(q) < 0;
    });
  });
})();
)JS";

std::string IndexHtml(const std::vector<Entry>& entries, const CommonOptions& o,
                      const std::string& font, const std::string& moduleName) {
    const std::string w = std::to_string(o.backdrop.width), h = std::to_string(o.backdrop.height);
    std::string imgBackground =
        o.backdrop.transparent
            ? "background: repeating-conic-gradient(#3a3f48 0 25%, #2c3038 0 50%) 0 0 / 16px 16px;"
            : "";
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"generator\" content=\"textfx gallery\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>textfx effects gallery</title>\n<style>\n"
         ":root { color-scheme: dark; }\n"
         "body { margin: 0; padding: 20px 24px; background: #101318; color: #d8dce4;\n"
         "  font: 14px/1.4 \"DejaVu Sans\", Verdana, sans-serif; }\n"
         "header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 8px 20px; "
         "margin-bottom: 16px; }\n"
         "h1 { font-size: 20px; margin: 0; }\n"
         ".meta { color: #8a909c; margin: 0; }\n"
         "#status { margin: 0; padding: 2px 8px; border-radius: 4px; background: #1f2530; "
         "font-size: 13px; }\n"
         "#filter { background: #181c23; color: inherit; border: 1px solid #2e3440; border-radius: "
         "4px; padding: 4px 8px; }\n"
         ".grid { display: flex; flex-wrap: wrap; gap: 16px; }\n"
         ".card { background: #181c23; border-radius: 8px; padding: 10px 12px 12px; }\n"
         ".card h2 { font-size: 15px; margin: 0; display: inline; }\n"
         ".idx { color: #8a909c; font-weight: normal; margin-right: 6px; }\n"
         ".flags { font: 12px monospace; color: #8a909c; margin-left: 10px; }\n"
         ".pair { display: flex; flex-wrap: wrap; gap: 8px; margin-top: 8px; }\n"
         "figure { margin: 0; }\n"
         "figcaption { color: #8a909c; font-size: 12px; margin-top: 2px; }\n"
         "img.anim { display: block; border-radius: 4px; " +
         imgBackground +
         " }\n"
         "figure.bad img { outline: 2px solid #e05050; }\n"
         "</style>\n</head>\n<body>\n<header>\n<h1>textfx effects gallery</h1>\n";
    s += "<p class=\"meta\">" + std::to_string(entries.size()) +
         " effects, entrance and exit &middot; " + w + "&times;" + h + " &middot; " +
         Fmt("%g", o.fps) + " fps &middot; " + Fmt("%g", o.duration) + " s, last frame held " +
         Fmt("%g", o.hold) + " s &middot; " + Html(font) + " &middot; " + Html(moduleName) +
         "</p>\n";
    s += "<pre id=\"status\">loading</pre>\n"
         "<input id=\"filter\" type=\"search\" placeholder=\"filter by name\" aria-label=\"filter "
         "by name\">\n"
         "</header>\n<main class=\"grid\">\n";
    for (const Entry& e : entries) {
        const std::string name = Html(e.item.name);
        s += "<section class=\"card\" data-name=\"" + name + "\">\n<h2><span class=\"idx\">" +
             std::to_string(e.item.index) + "</span>" + name +
             "</h2><span class=\"flags\" title=\"" +
             "flags[0] .. flags[4] of the catalogue entry\">flags " + FlagsText(e.item) +
             "</span>" + "<span class=\"flags\">" + Fmt("%.4g", e.size) +
             " px</span>\n<div class=\"pair\">\n";
        static const char* const kCaption[2] = {"entrance", "exit"};
        for (int d = 0; d < 2; ++d) {
            s += "<figure><img class=\"anim\" src=\"" + Html(e.files[d]) + "\" width=\"" + w +
                 "\" height=\"" + h + "\" alt=\"" + name + ", " + kCaption[d] + "\"><figcaption>" +
                 kCaption[d] + "</figcaption></figure>\n";
        }
        s += "</div>\n</section>\n";
    }
    s += "</main>\n<script>";
    s += kScript;
    s += "</script>\n</body>\n</html>\n";
    return s;
}

} // namespace

int RunGallery(const std::vector<std::string>& argv) {
    GalleryOptions go;
    CommonOptions& o = go.common;
    o.backdrop.width = 480;
    o.backdrop.height = 200;
    o.fps = 25;
    o.duration = 2;
    o.hold = 0.6;
    o.size = kFitSize;
    go.jobs = std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
    COptionTable table("gallery", kUsage, kAbout);
    AddGalleryOptions(table, &go);
    if (!table.Parse(argv)) {
        return 0;
    }
    const std::string& output = go.output;
    int jobs = go.jobs;
    const int effort = go.effort;
    if (output.empty()) {
        UsageError("no output directory: textfx gallery -o DIR");
    }
    std::unique_ptr<CModuleHost> module = LoadModule(o.modulePath);
    if (o.textGiven && o.text.empty()) {
        throw ToolError(kExitInput, "the text is empty");
    }
    const FontMatch font = MatchFont(o.font);
    CAtomicDir dir(output, kIndex, true);

    const auto& catalog = module->Catalog();
    const std::vector<float> times = EvenTimes(FrameCount(o));
    const WebPTiming timing{o.fps, o.hold};
    std::atomic<uint64_t> bytes{0};
    std::vector<Entry> entries;
    // Frames wait in memory for their encoder: the pool and its queue are
    // kept within a budget, and an animation too large for it is encoded
    // frame by frame as it is drawn.
    const uint64_t animationBytes =
        static_cast<uint64_t>(o.backdrop.width) * o.backdrop.height * 4 * times.size();
    const uint64_t held = std::max<uint64_t>(1, kMemoryBudget / animationBytes);
    const bool streamed = held < 2;
    jobs = static_cast<int>(std::min<uint64_t>(jobs, std::max<uint64_t>(1, held / 2)));
    const size_t queueLimit =
        static_cast<size_t>(std::min<uint64_t>(2 * jobs, std::max<uint64_t>(1, held - jobs)));
    {
        CWorkPool pool(jobs, queueLimit);
        CProgress progress(catalog.size() * 2);
        size_t done = 0;
        for (const CatalogItem& item : catalog) {
            Entry e;
            e.item = item;
            ResolvedText text = ResolveText(*module, item.name, o);
            e.size = text.font->Size();
            char prefix[8];
            snprintf(prefix, sizeof(prefix), "%02d-", item.index);
            for (int d = 0; d < 2; ++d) {
                ThrowIfInterrupted();
                pool.RethrowFailure();
                CommonOptions ro = o;
                ro.playback.directionFlag = d == 0 ? 1 : 0;
                e.files[d] = prefix + Slug(item.name) + (d == 0 ? "-entrance.webp" : "-exit.webp");
                std::string path = dir.File(e.files[d]);
                if (streamed) {
                    CWebPAnimWriter writer(o.backdrop.width, o.backdrop.height, timing, effort);
                    PlayTimeline(
                        *module, item.name, text, ro, times,
                        [&](size_t, RgbaImage& frame, const DirtyRectList&) { writer.Add(frame); });
                    std::vector<uint8_t> webp = writer.Finish();
                    WriteWholeFile(path, webp);
                    bytes += webp.size();
                    progress.Update(++done, item.name + (d == 0 ? " (entrance)" : " (exit)"));
                    continue;
                }
                auto frames = std::make_shared<std::vector<RgbaImage>>();
                frames->reserve(times.size());
                PlayTimeline(*module, item.name, text, ro, times,
                             [&](size_t, RgbaImage& frame, const DirtyRectList&) {
                                 frames->push_back(frame);
                             });
                pool.Submit([frames, path, timing, effort, &bytes] {
                    std::vector<uint8_t> webp = EncodeAnimatedWebP(*frames, timing, effort);
                    WriteWholeFile(path, webp);
                    bytes += webp.size();
                });
                progress.Update(++done, item.name + (d == 0 ? " (entrance)" : " (exit)"));
            }
            entries.push_back(std::move(e));
        }
        pool.Wait();
    }
    std::string moduleName = module->Path().substr(module->Path().rfind('/') + 1);
    std::string html = IndexHtml(
        entries, o,
        font.family + (o.size == kFitSize ? " (fitted, at most each effect's preview size)" : ""),
        moduleName);
    WriteWholeFile(dir.File(kIndex), std::vector<uint8_t>(html.begin(), html.end()));
    dir.Commit();
    printf("wrote %s: %zu animations of %zu effects, %llu bytes, %s\n", output.c_str(),
           entries.size() * 2, entries.size(), static_cast<unsigned long long>(bytes.load()),
           kIndex);
    return 0;
}

} // namespace tool
