#!/usr/bin/env python3
"""The gallery in a real browser: generate it into a temporary directory, let
headless Chromium load index.html from file://, and check from the dumped DOM
that every animation loaded and decoded; also save a screenshot.

Exit 0 passed, 1 failed, 77 skipped (no chromium on PATH or in $CHROMIUM).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def find_chromium():
    explicit = os.environ.get("CHROMIUM")
    if explicit:
        return explicit if os.access(explicit, os.X_OK) else None
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium_command(chromium, profile, extra):
    cmd = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
    return cmd + extra


def run(cmd, timeout):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          text=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--textfx", required=True, help="the textfx program")
    parser.add_argument("--screenshot", help="where to save a screenshot of the gallery")
    parser.add_argument("--keep", action="store_true", help="keep the generated gallery")
    args = parser.parse_args()

    chromium = find_chromium()
    if chromium is None:
        print("SKIP: chromium not found (install the Debian package chromium or set CHROMIUM)")
        return SKIP

    work = tempfile.mkdtemp(prefix="textfx-gallery-test-")
    try:
        gallery = os.path.join(work, "gallery")
        listing = run([args.textfx, "list", "--names"], 60)
        if listing.returncode != 0:
            print("FAIL: textfx list: " + listing.stderr)
            return 1
        effects = [n for n in listing.stdout.splitlines() if n]
        made = run([args.textfx, "gallery", "-o", gallery], 600)
        if made.returncode != 0:
            print("FAIL: textfx gallery exited %d: %s" % (made.returncode, made.stderr))
            return 1
        expected = 2 * len(effects)
        webps = sorted(f for f in os.listdir(gallery) if f.endswith(".webp"))
        if len(webps) != expected:
            print("FAIL: %d WebP files, expected %d" % (len(webps), expected))
            return 1

        url = "file://" + os.path.join(gallery, "index.html")
        profile = os.path.join(work, "profile")
        dom = run(chromium_command(chromium, profile, ["--virtual-time-budget=20000", "--dump-dom", url]),
                  300)
        status = re.search(r'<pre id="status"[^>]*>([^<]*)</pre>', dom.stdout)
        if status is None:
            print("FAIL: no status element in the dumped DOM (chromium exit %d)\n%s"
                  % (dom.returncode, dom.stderr[-2000:]))
            return 1
        want = "loaded %d of %d" % (expected, expected)
        print("status: " + status.group(1))
        if status.group(1) != want:
            bad = re.findall(r'<figure class="bad"><img class="anim" src="([^"]+)"', dom.stdout)
            print("FAIL: expected '%s'; not decoded: %s" % (want, ", ".join(bad) or "?"))
            return 1
        # Every effect's name appears as a card, in catalogue order.
        names = re.findall(r'<section class="card" data-name="([^"]*)"', dom.stdout)
        unescape = lambda s: s.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
        if [unescape(n) for n in names] != effects:
            print("FAIL: the cards do not list the catalogue in order")
            return 1

        if args.screenshot:
            shot_profile = os.path.join(work, "profile-shot")
            shot = run(chromium_command(chromium, shot_profile, [
                "--virtual-time-budget=5000", "--hide-scrollbars", "--window-size=1280,1600",
                "--screenshot=" + os.path.abspath(args.screenshot), url]), 300)
            if shot.returncode != 0 or not os.path.exists(args.screenshot):
                print("FAIL: no screenshot (chromium exit %d)\n%s" % (shot.returncode, shot.stderr[-2000:]))
                return 1
            print("screenshot: " + args.screenshot)
        print("PASS: %d animations of %d effects loaded and decoded" % (expected, len(effects)))
        if args.keep:
            print("gallery kept in " + gallery)
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
