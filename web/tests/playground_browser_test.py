#!/usr/bin/env python3
"""The playground in headless Chromium, opened from file://: typed text
played by effects of three families at t = 0, 0.5 and 1, each frame read
back from the canvas and compared with the same glyph records played by the
native module (textfx_scene_replay); every effect plays; the link holds
every setting; the command it gives is one the preview tool accepts; errors
show their message on the page and on the canvas.

Exit 0 passed, 1 failed, 77 skipped (no chromium).
"""
import argparse
import base64
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "tests"))
import devtools  # noqa: E402

TEXT = "Typed words\nsecond line \u00e9\u0301!"
# Three families: marching, scatter (simulated frame by frame), sphere.
EFFECTS = ["Strut Fade", "Scatter", "Sphere Wave"]


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def set_control(b, element_id, value):
    """Sets a control as a person would and lets the page hear of it."""
    b.evaluate("""(function () {
        var e = document.getElementById(%s), v = %s;
        if (e.type === 'checkbox') e.checked = v; else e.value = v;
        e.dispatchEvent(new Event('input', { bubbles: true }));
        e.dispatchEvent(new Event('change', { bubbles: true }));
    })()""" % (repr(element_id), "true" if value is True else "false" if value is False
               else repr(str(value))))


def canvas_uniform(b):
    """True when every pixel of the canvas is the same."""
    return b.evaluate("""(function () {
        var c = document.getElementById('frame');
        var d = new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
        for (var i = 1; i < d.length; i++) if (d[i] !== d[0]) return false;
        return true;
    })()""")


def canvas_rgba(b):
    data = b.evaluate("""(function () {
        var c = document.getElementById('frame');
        var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, s = '';
        for (var i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return btoa(s);
    })()""")
    return base64.b64decode(data)


def message(b):
    return b.evaluate("(function (m) { return m.hidden ? '' : m.textContent; })"
                      "(document.getElementById('message'))")


def parse_scene(data):
    """The records of a scene's bytes (web/SceneRecords.h)."""
    head = struct.unpack_from("<4I5iI", data, 0)
    check(head[0] == 0x53584654 and head[1] == 1, "scene header %r" % (head[:2],))
    scene = {"dest": head[2:4], "rect": head[4:8], "lineCount": head[8], "glyphs": []}
    at = 40
    for _ in range(head[9]):
        x, y, cw, ch, cx, cy, w, h, ox, oy = struct.unpack_from("<2f2I2i2I2i", data, at)
        at += 40 + w * h * 4
        scene["glyphs"].append({"x": x, "y": y, "cell": (cw, ch, cx, cy), "size": (w, h),
                                "origin": (ox, oy)})
    check(at == len(data), "scene bytes end after the last glyph")
    return scene


def test_records(records):
    """One record per visible grapheme cluster, one baseline per line, all
    pixels inside the text block, as the native host lays text out."""
    scene = parse_scene(base64.b64decode(records["scene"]))
    lines = TEXT.split("\n")
    # Visible clusters: every character but spaces, the accent joining its letter.
    visible = sum(len(l.replace(" ", "")) for l in lines) - TEXT.count("\u0301")
    check(len(scene["glyphs"]) == visible,
          "%d glyph records for %d visible clusters" % (len(scene["glyphs"]), visible))
    check(scene["lineCount"] == len(lines), "lineCount %d" % scene["lineCount"])
    baselines = sorted(set(g["y"] for g in scene["glyphs"]))
    check(len(baselines) == len(lines), "baselines %r" % baselines)
    top, left, bottom, right = scene["rect"]
    for g in scene["glyphs"]:
        x0, y0 = g["x"] + g["origin"][0], g["y"] + g["origin"][1]
        check(g["x"] == int(g["x"]) and x0 >= 0 and y0 >= 0 and
              x0 + g["size"][0] <= right - left and y0 + g["size"][1] <= bottom - top,
              "a glyph outside its block: %r" % g)
        check(g["cell"][1] > 0 and g["cell"][2] == -g["origin"][0], "cell grid %r" % (g,))
    print("records: %d glyphs on %d lines" % (len(scene["glyphs"]), scene["lineCount"]))


def replay(replay_bin, records, work):
    scene = os.path.join(work, "scene.bin")
    with open(scene, "wb") as f:
        f.write(base64.b64decode(records["scene"]))
    out = os.path.join(work, "frames")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    args = [replay_bin, scene, out, "effect=" + records["effect"],
            "direction=%d" % records["direction"], "fade=%d" % records["fade"],
            "namedecides=%d" % records["nameDecides"], "clear=%x" % records["clear"],
            "colour=%06x" % records["colour"], "transparent=%d" % records["transparent"]]
    args += [repr(t) for t in records["times"]]
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    check(r.returncode == 0, "textfx_scene_replay: " + r.stderr)
    last = os.path.join(out, "frame-%d.rgba" % (len(records["times"]) - 1))
    with open(last, "rb") as f:
        return f.read()


def test_frames_match_native(b, replay_bin, work):
    b.evaluate("document.getElementById('text').focus(); document.getElementById('text').select()")
    b.insert_text(TEXT)
    check(b.evaluate("textfxPlayground.settings().text") == TEXT, "the typed text reached the page")
    for effect in EFFECTS:
        set_control(b, "effect", effect)
        frames = []
        for t in (0.0, 0.5, 1.0):
            set_control(b, "scrub", int(t * 1000))
            check(message(b) == "", "%s at %g: %s" % (effect, t, message(b)))
            # Some effects draw random numbers from tables the module keeps
            # for the whole process, so each new animator moves differently:
            # the comparison opens the look's link in a fresh page, whose one
            # animator is the first, as in the fresh native process.
            link = b.evaluate("document.getElementById('link').value")
            b.navigate("about:blank")
            b.navigate(link)
            check(b.evaluate("textfxPlayground.ready"), "the link's page started")
            pixels = canvas_rgba(b)
            records = b.evaluate("textfxPlayground.exportRecords()")
            check(records["effect"] == effect and records["times"][-1] == t,
                  "%s: the records are those of the frame shown" % effect)
            if effect == EFFECTS[0] and t == 0.0:
                test_records(records)
            native = replay(replay_bin, records, work)
            check(len(native) == len(pixels), "%s at %g: frame sizes differ" % (effect, t))
            crc_page, crc_native = zlib.crc32(pixels), zlib.crc32(native)
            check(crc_page == crc_native, "%s at t = %g: page CRC %08x, native %08x"
                  % (effect, t, crc_page, crc_native))
            frames.append(pixels)
            print("%-12s t = %.1f  %3d frames  CRC %08x" % (effect, t, len(records["times"]),
                                                           crc_page))
        check(len(set(frames)) > 1, "%s: the three frames are all the same" % effect)
        background = frames[0][0:4]
        check(any(f != background * (len(f) // 4) for f in frames), "%s drew nothing" % effect)


def test_every_effect_plays(b):
    names = b.evaluate("Array.prototype.map.call(document.querySelectorAll('#effect option'),"
                       " function (o) { return o.value; })")
    check(len(names) == 53, "53 effects in the picker, not %d" % len(names))
    groups = b.evaluate("document.querySelectorAll('#effect optgroup').length")
    check(groups >= 13, "effects grouped by family (%d groups)" % groups)
    for name in names:
        set_control(b, "effect", name)
        inked = False
        for t in (0.0, 0.3, 1.0):
            set_control(b, "scrub", int(t * 1000))
            check(message(b) == "", "%s at %g: %s" % (name, t, message(b)))
            inked = inked or not canvas_uniform(b)
        check(inked, "%s shows no text at t = 0, 0.3 or 1" % name)
    print("every effect: %d played on the typed text" % len(names))


SETTINGS = [("text", "two\nlines & 'quotes' \\ here"), ("effect", "Twist Left Fade"),
            ("fade", "off"), ("font", "DejaVu Serif"), ("size", "41"), ("align", "left"),
            ("color", "#ff8800"), ("background", "#102030"), ("transparent", True),
            ("width", "500"), ("height", "220"), ("duration", "1.5"), ("fps", "24"),
            ("show-damage", True), ("loop", False), ("scrub", "250")]


def test_link_round_trip(b, page_url, textfx):
    for element_id, value in SETTINGS:
        set_control(b, element_id, value)
    b.evaluate("document.querySelector('input[name=direction][value=exit]').click()")
    before = b.evaluate("textfxPlayground.settings()")
    check(before["direction"] == "exit" and before["transparent"] and before["t"] == 0.25,
          "the controls took the settings: %r" % before)
    link = b.evaluate("document.getElementById('link').value")
    command = b.evaluate("document.getElementById('command').value")
    b.navigate("about:blank")
    b.navigate(link)
    check(b.evaluate("textfxPlayground.ready"), "the page started again")
    after = b.evaluate("textfxPlayground.settings()")
    check(after == before, "the link lost settings:\n%r\n%r" % (before, after))
    check(message(b) == "", "the page plays the settings of the link: " + message(b))
    # The preview tool accepts the command and plays the same look.
    words = shlex.split(command)
    check(words[:2] == ["textfx", "render"], command)
    out = os.path.join(tempfile.mkdtemp(prefix="textfx-cmd-"), "clip.webp")
    words[words.index("-o") + 1] = out
    r = subprocess.run([textfx] + words[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=300)
    check(r.returncode == 0 and os.path.getsize(out) > 0, "%s\n%s" % (command, r.stderr))
    for option in ("--exit", "--no-fade", "--align left", "--background transparent",
                   "--show-damage", "--fps 24", "--duration 1.5", "--width 500"):
        check(option in command, "the command lacks %s: %s" % (option, command))
    shutil.rmtree(os.path.dirname(out), ignore_errors=True)
    print("link: %d settings round-trip; the command runs" % len(before))


def test_errors(b, page_dir, work):
    cases = [("text", "", "the text is empty"),
             ("text", " \n ", "the text has no visible character"),
             ("font", "No Such Family 4711", "unknown font 'No Such Family 4711'")]
    for element_id, value, want in cases:
        b.navigate("file://" + os.path.join(page_dir, "index.html"))
        check(b.evaluate("textfxPlayground.ready"), "the page started")
        set_control(b, element_id, value)
        got = message(b)
        check(want in got, "%r = %r: message %r, expected %r" % (element_id, value, got, want))
        check(not canvas_uniform(b), "%r: the canvas is blank" % want)
    # A page whose module does not load says so.
    broken = os.path.join(work, "broken")
    shutil.copytree(page_dir, broken)
    os.remove(os.path.join(broken, "textfx_web.js"))
    b.navigate("file://" + os.path.join(broken, "index.html"))
    check(b.evaluate("textfxPlayground.ready") is False, "a page without its module reports failure")
    got = message(b)
    check("module failed to start" in got, "no module: message %r" % got)
    check(not canvas_uniform(b), "no module: the canvas is blank")
    print("errors: %d messages shown" % (len(cases) + 1))


def test_play(b, page_url, shot):
    b.navigate(page_url)
    check(b.evaluate("textfxPlayground.ready"), "the page started")
    set_control(b, "show-damage", True)
    b.evaluate("document.getElementById('play').click()")
    b.evaluate("new Promise(function (r) { setTimeout(r, 700); })")
    t = b.evaluate("textfxPlayground.settings().t")
    cost = b.evaluate("document.getElementById('cost').textContent")
    check(0 < t < 1 or b.evaluate("textfxPlayground.settings().loop"), "playing moves t (%r)" % t)
    check(cost.startswith("frame cost: module "), cost)
    print(cost)
    if shot:
        b.evaluate("document.getElementById('pause').click()")
        b.screenshot(shot, full_page=True)
        print("screenshot: " + shot)


def test_exports(b, page_url, work):
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    b.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    b.navigate(page_url.split("#")[0] + "#effect=Twirl&duration=0.5&fps=20&t=0.5")
    check(b.evaluate("textfxPlayground.ready"), "the page started")
    b.evaluate("document.getElementById('export-png').click()")
    b.evaluate("document.getElementById('export-webm').click()")
    wait_files = lambda: sorted(f for f in os.listdir(downloads) if not f.endswith(".crdownload"))
    deadline = time.time() + 30
    while len(wait_files()) < 2 and time.time() < deadline:
        time.sleep(0.1)
    files = wait_files()
    check(files == ["twirl-t0.500.png", "twirl.webm"], "downloads: %r" % files)
    with open(os.path.join(downloads, files[0]), "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the frame is a PNG file")
    with open(os.path.join(downloads, files[1]), "rb") as f:
        clip = f.read()
    check(clip[:4] == b"\x1a\x45\xdf\xa3" and len(clip) > 1000, "the clip is a WebM file")
    print("exports: %s, %s (%d bytes)" % (files[0], files[1], len(clip)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the playground's index.html")
    parser.add_argument("--replay", required=True, help="textfx_scene_replay of the native build")
    parser.add_argument("--textfx", help="the native textfx (default: beside --replay)")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    chromium = devtools.find_chromium()
    if chromium is None:
        print("SKIP: chromium not found (install the Debian package chromium or set CHROMIUM)")
        return devtools.SKIP
    textfx = args.textfx or os.path.join(os.path.dirname(args.replay), "textfx")
    for program in (args.replay, textfx):
        if not os.access(program, os.X_OK):
            print("FAIL: %s is not built (cmake --build --preset native --target "
                  "textfx_scene_replay textfx_tool)" % program)
            return 1
    page = os.path.abspath(args.page)
    work = tempfile.mkdtemp(prefix="textfx-playground-test-")
    b = None
    try:
        b = devtools.Browser(chromium, os.path.join(work, "profile"), 1400, 1000)
        url = "file://" + page
        b.navigate(url)
        check(b.evaluate("textfxPlayground.ready"), "the page did not start: " + message(b))
        test_frames_match_native(b, args.replay, work)
        test_every_effect_plays(b)
        test_link_round_trip(b, url, textfx)
        test_errors(b, os.path.dirname(page), work)
        test_exports(b, url, work)
        test_play(b, url, args.screenshot)
        print("PASS: %d frames equal to the native module's, every effect played, link, "
              "command and errors" % (3 * len(EFFECTS)))
        return 0
    except (Failure, devtools.PageError) as e:
        print("FAIL: %s" % e)
        if b is not None and b.logs:
            print("page log:\n  " + "\n  ".join(b.logs[-20:]))
        return 1
    finally:
        if b is not None:
            b.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
