#!/usr/bin/env python3
"""A WebM with alpha in a real browser: render a clip with a transparent
background, serve it to headless Chromium, play it to its end in a <video>
element over a checkerboard, read its last frame back through a canvas and
compare it with the module's last frame (the same run's --frames PNG).
Chromium is driven over the DevTools protocol on a pipe (--remote-debugging-pipe).

Exit 0 passed, 1 failed, 77 skipped (no chromium on PATH or in $CHROMIUM).
"""
import argparse
import base64
import fcntl
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gallery_browser_test import SKIP, chromium_command, find_chromium  # noqa: E402

# The clip: an entrance, then the text at rest, so the last frame shows text.
FPS = 20
CLIP = "in=0.5s,hold=0.5s"
# Chromium's VP9 decoding and YUV to RGB conversion against the module's
# RGBA: what the codec and the browser's conversion may change.
MIN_PSNR_DB = 32.0

PAGE = """<!doctype html>
<meta charset="utf-8">
<style>
  body { margin: 0; background: #c03060; }
  #stage { display: inline-block; padding: 16px;
           background: repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
  video { display: block; }
</style>
<div id="stage"><video id="v" muted playsinline preload="auto" src="clip.webm"></video></div>
<script>
// Plays again from the start and pauses once the frame at t seconds is on
// screen, for a screenshot of the video as it plays.
window.showAt = function (t) {
  const v = document.getElementById('v');
  return new Promise(function (done) {
    function frame(now, meta) {
      if (meta.mediaTime + 1e-3 >= t) { v.pause(); setTimeout(function () { done(meta.mediaTime); }, 200); }
      else v.requestVideoFrameCallback(frame);
    }
    v.requestVideoFrameCallback(frame);
    v.currentTime = 0;
    v.play();
  });
};
window.result = (async function () {
  const v = document.getElementById('v');
  const ended = new Promise(function (resolve, reject) {
    v.addEventListener('ended', resolve);
    v.addEventListener('error', function () { reject('video error ' + (v.error && v.error.code)); });
  });
  await v.play();
  await ended;
  // The ended element shows its last frame.
  const w = v.videoWidth, h = v.videoHeight;
  function pixels(source) {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    g.drawImage(source, 0, 0);
    return g.getImageData(0, 0, w, h).data;
  }
  const got = pixels(v);
  const img = new Image();
  img.src = 'last.png';
  await img.decode();
  const want = pixels(img);
  // PSNR of alpha, and of colour as it shows (premultiplied by alpha).
  let alphaSq = 0, colourSq = 0, opaque = 0, clear = 0, wantOpaque = 0;
  for (let i = 0; i < got.length; i += 4) {
    const da = got[i + 3] - want[i + 3];
    alphaSq += da * da;
    for (let c = 0; c < 3; c++) {
      const d = got[i + c] * got[i + 3] / 255 - want[i + c] * want[i + 3] / 255;
      colourSq += d * d;
    }
    if (got[i + 3] === 255) opaque++;
    if (got[i + 3] === 0) clear++;
    if (want[i + 3] === 255) wantOpaque++;
  }
  const n = got.length / 4;
  const psnr = function (sq, count) { return sq === 0 ? 99 : 10 * Math.log10(255 * 255 * count / sq); };
  const q = v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality() : null;
  return { ended: v.ended, currentTime: v.currentTime, duration: v.duration, width: w, height: h,
           alphaPsnr: psnr(alphaSq, n), colourPsnr: psnr(colourSq, 3 * n),
           opaque: opaque, clear: clear, wantOpaque: wantOpaque, frames: q ? q.totalVideoFrames : -1 };
})();
</script>
"""


class DevTools:
    """The DevTools protocol over the pipe Chromium reads on fd 3 and writes on fd 4."""

    def __init__(self, cmd):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        # Above 4, so placing them at 3 and 4 in the child clobbers neither.
        child_r = fcntl.fcntl(to_chrome_r, fcntl.F_DUPFD, 10)
        child_w = fcntl.fcntl(from_chrome_w, fcntl.F_DUPFD, 10)
        os.close(to_chrome_r)
        os.close(from_chrome_w)

        def place():
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)

        self.proc = subprocess.Popen(cmd + ["--remote-debugging-pipe"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, preexec_fn=place, pass_fds=(3, 4))
        os.close(child_r)
        os.close(child_w)
        self.buffer = b""
        self.next_id = 0

    def call(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        timer = threading.Timer(timeout, self.proc.kill)
        timer.start()
        try:
            while True:
                while b"\0" not in self.buffer:
                    chunk = os.read(self.from_chrome, 1 << 16)
                    if not chunk:
                        raise RuntimeError("chromium closed the pipe during " + method)
                    self.buffer += chunk
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise RuntimeError("%s: %s" % (method, reply["error"]))
                    return reply.get("result", {})
        finally:
            timer.cancel()

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--textfx", required=True, help="the textfx program")
    parser.add_argument("--screenshot", help="where to save a screenshot of the played clip")
    parser.add_argument("--effect", default="Pop-Up Center")
    parser.add_argument("--clip", default=CLIP, help="--clip of the rendered WebM")
    parser.add_argument("--width", type=int, default=320)
    parser.add_argument("--height", type=int, default=120)
    parser.add_argument("--shot-at", type=float, help="screenshot the frame at this time (default: the end)")
    parser.add_argument("--keep", action="store_true", help="keep the rendered files")
    args = parser.parse_args()

    chromium = find_chromium()
    if chromium is None:
        print("SKIP: chromium not found (install the Debian package chromium or set CHROMIUM)")
        return SKIP

    work = tempfile.mkdtemp(prefix="textfx-video-test-")
    server = None
    tools = None
    try:
        site = os.path.join(work, "site")
        os.mkdir(site)
        made = subprocess.run(
            [args.textfx, "render", args.effect, "--clip", args.clip, "--background", "transparent",
             "--width", str(args.width), "--height", str(args.height), "--size", "fit", "--fps", str(FPS), "--color",
             "ffb020", "-o", os.path.join(site, "clip.webm"), "--frames",
             os.path.join(work, "frames")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        if made.returncode != 0:
            print("FAIL: textfx render exited %d: %s" % (made.returncode, made.stderr))
            return 1
        frames = sorted(f for f in os.listdir(os.path.join(work, "frames")) if f.endswith(".png"))
        shutil.copy(os.path.join(work, "frames", frames[-1]), os.path.join(site, "last.png"))
        with open(os.path.join(site, "index.html"), "w") as page:
            page.write(PAGE)

        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/index.html" % server.server_address[1]

        tools = DevTools(chromium_command(chromium, os.path.join(work, "profile"), [
            "--autoplay-policy=no-user-gesture-required", "--hide-scrollbars",
            "--window-size=%d,%d" % (args.width + 80, args.height + 80), "about:blank"]))
        target = tools.call("Target.createTarget", {"url": url})["targetId"]
        session = tools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        # The page may still be loading: wait for its script's promise to exist.
        wait = ("new Promise(function (done) { (function poll() {"
                " if (window.result) done(window.result); else setTimeout(poll, 50); })(); })")
        for attempt in range(50):
            try:
                value = tools.call("Runtime.evaluate", {"expression": wait, "awaitPromise": True,
                                                        "returnByValue": True}, session, timeout=120)
                break
            except RuntimeError as e:
                # Asked while the new tab still navigated from about:blank.
                if "context" not in str(e) or attempt == 49:
                    raise
                time.sleep(0.1)
        if "exceptionDetails" in value:
            print("FAIL: the page failed: %s" % json.dumps(value["exceptionDetails"])[:2000])
            return 1
        r = value["result"]["value"]
        print("played: %s" % json.dumps(r, sort_keys=True))
        if args.screenshot:
            if args.shot_at is not None:
                tools.call("Runtime.evaluate", {"expression": "window.showAt(%r)" % args.shot_at,
                                                "awaitPromise": True}, session)
            shot = tools.call("Page.captureScreenshot", {"format": "png"}, session)
            with open(args.screenshot, "wb") as out:
                out.write(base64.b64decode(shot["data"]))
            print("screenshot: " + args.screenshot)

        failures = []
        if not r["ended"]:
            failures.append("the video did not play to its end")
        if abs(r["duration"] - len(frames) / FPS) > 1e-6:
            failures.append("duration %r s, expected %g s" % (r["duration"], len(frames) / FPS))
        if (r["width"], r["height"]) != (args.width, args.height):
            failures.append("size %dx%d" % (r["width"], r["height"]))
        if r["alphaPsnr"] < MIN_PSNR_DB or r["colourPsnr"] < MIN_PSNR_DB:
            failures.append("last frame: alpha %.1f dB, colour %.1f dB, below %.0f dB"
                            % (r["alphaPsnr"], r["colourPsnr"], MIN_PSNR_DB))
        # Transparency kept: most of the frame shows the page through, the text does not.
        if r["clear"] < r["width"] * r["height"] // 2 or (r["wantOpaque"] > 0 and r["opaque"] == 0):
            failures.append("no transparency: %d clear, %d opaque pixels" % (r["clear"], r["opaque"]))
        if failures:
            print("FAIL: " + "; ".join(failures))
            return 1
        print("PASS: %d frames played to the end; last frame alpha %.1f dB, colour %.1f dB"
              % (len(frames), r["alphaPsnr"], r["colourPsnr"]))
        return 0
    finally:
        if tools is not None:
            tools.close()
        if server is not None:
            server.shutdown()
        if args.keep:
            print("files kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
