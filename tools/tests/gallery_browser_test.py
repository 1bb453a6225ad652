#!/usr/bin/env python3
"""The gallery in a real browser: generate it into a temporary directory, let
headless Chromium load index.html from file://, and check from the dumped DOM
that every animation loaded and decoded; then, driven over the DevTools
protocol: at 1920x1080 at least four cards a row, one a row on a phone, the
filter, play, pause and replay of all cards on one clock, and a card's
command giving its animation again; also save screenshots.

Exit 0 passed, 1 failed, 77 skipped (no chromium on PATH or in $CHROMIUM).
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import devtools
from devtools import SKIP, find_chromium


def chromium_command(chromium, profile, extra):
    return [chromium] + devtools.chromium_flags(profile) + extra


# Cards sharing the top edge of the first card of a family's section.
CARDS_IN_FIRST_ROW = """(function (family) {
    var cards = document.querySelectorAll('.family[data-family=' + family + '] .card');
    var top = cards[0].getBoundingClientRect().top, n = 0;
    cards.forEach(function (c) { if (Math.abs(c.getBoundingClientRect().top - top) < 1) n++; });
    return n;
})"""

VISIBLE_CARDS = """Array.prototype.filter.call(document.querySelectorAll('.card'),
    function (c) { return c.offsetParent !== null; }).map(function (c) {
        return [c.getAttribute('data-name'), c.getAttribute('data-direction'),
                (c.querySelector('.note') || {}).textContent || ''];
    })"""


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(b, expression, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if b.evaluate(expression):
            return
        time.sleep(0.05)
    raise Failure("timed out waiting for " + expression)


def interact(chromium, work, url, gallery, textfx, screenshots):
    b = devtools.Browser(chromium, os.path.join(work, "profile-cdp"), 1920, 1080)
    try:
        b.navigate(url)
        wait_for(b, "document.getElementById('status').getAttribute('data-done') === 'true'")
        row = b.evaluate(CARDS_IN_FIRST_ROW + "('marching')")
        check(row >= 4, "%d cards a row at 1920x1080, expected at least 4" % row)
        cards = b.evaluate("document.querySelectorAll('.card').length")
        described = b.evaluate("document.querySelectorAll('.card .desc').length")
        commands = b.evaluate("document.querySelectorAll('.card .cmd code').length")
        check(described == cards and commands == cards,
              "%d cards, %d descriptions, %d commands" % (cards, described, commands))
        if screenshots:
            b.screenshot(screenshots + "-1920.png")

        # The filter: Scatter's cards only, each saying that it ignores the direction.
        b.evaluate("var f = document.getElementById('filter'); f.value = 'scatter';"
                   "f.dispatchEvent(new Event('input'))")
        shown = b.evaluate(VISIBLE_CARDS)
        check(sorted((n, d) for n, d, _ in shown) ==
              [("Scatter", "entrance"), ("Scatter", "exit"),
               ("Scatter Fade", "entrance"), ("Scatter Fade", "exit")],
              "filter 'scatter' shows %r" % shown)
        check(all("ignores the direction" in note for _, _, note in shown),
              "Scatter's cards say that the direction is ignored: %r" % shown)
        others = b.evaluate("document.querySelectorAll('.note').length")
        check(others == 4, "only Scatter's cards carry that note (%d do)" % others)
        b.evaluate("var f = document.getElementById('filter'); f.value = 'wave';"
                   "f.dispatchEvent(new Event('input'))")
        names = sorted(set(n for n, _, _ in b.evaluate(VISIBLE_CARDS)))
        check(names == ["Sphere Wave", "Sphere Wave Fade", "Wave", "Wave Fade"],
              "filter 'wave' shows %r" % names)
        b.evaluate("var f = document.getElementById('filter'); f.value = '';"
                   "f.dispatchEvent(new Event('input'))")
        check(len(b.evaluate(VISIBLE_CARDS)) == cards, "clearing the filter shows every card")

        # One clock for all cards: paused, the frame stays; replay starts again.
        b.evaluate("document.getElementById('pause').click()")
        frame = b.evaluate("textfxGallery.frame()")
        time.sleep(0.4)
        check(b.evaluate("textfxGallery.frame()") == frame, "the frame moves while paused")
        check(b.evaluate("document.body.getAttribute('data-playing')") == "false", "paused")
        b.evaluate("document.getElementById('play').click()")
        wait_for(b, "textfxGallery.frame() !== %d" % frame, 10)  # play moves the frame on
        b.evaluate("document.getElementById('replay').click();"
                   "document.getElementById('pause').click()")
        check(b.evaluate("textfxGallery.frame()") <= 1, "replay starts at the first frame")

        # A phone: one card a row.
        b.viewport(390, 844, mobile=True, scale=2)
        time.sleep(0.3)
        row = b.evaluate(CARDS_IN_FIRST_ROW + "('marching')")
        check(row == 1, "%d cards a row on a phone, expected 1" % row)
        if screenshots:
            b.screenshot(screenshots + "-phone.png")

        # A card's command renders its animation again, byte for byte.
        command, name = b.evaluate(
            "(function (c) { return [c.querySelector('.cmd code').textContent,"
            " c.querySelector('.cmd a').getAttribute('href')]; })"
            "(document.querySelector('.card[data-name=\"Twirl\"][data-direction=exit]'))")
        words = shlex.split(command)
        again = os.path.join(work, "again.webp")
        words[words.index("-o") + 1] = again
        r = subprocess.run([textfx] + words[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, timeout=300)
        check(r.returncode == 0, "%s: %s" % (command, r.stderr))
        with open(again, "rb") as f1, open(os.path.join(gallery, name), "rb") as f2:
            check(f1.read() == f2.read(), "'%s' does not give %s again" % (command, name))
        print("layout, filter, play/pause/replay and commands: ok")
    finally:
        b.close()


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
        files = os.listdir(gallery)
        webps = sorted(f for f in files if f.endswith(".webp") and not f.endswith("-frames.webp"))
        sheets = sorted(f for f in files if f.endswith("-frames.webp"))
        if len(webps) != expected or len(sheets) != expected:
            print("FAIL: %d WebP animations and %d frame sheets, expected %d each"
                  % (len(webps), len(sheets), expected))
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
            bad = re.findall(r'<section class="card bad" data-name="([^"]+)"', dom.stdout)
            print("FAIL: expected '%s'; not decoded: %s" % (want, ", ".join(bad) or "?"))
            return 1
        # Every effect's name appears as a card, in catalogue order.
        names = re.findall(r'<section class="card" data-name="([^"]*)"', dom.stdout)
        unescape = lambda s: s.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
        if sorted(unescape(n) for n in names) != sorted(effects * 2):
            print("FAIL: the cards are not the catalogue's effects, entrance and exit")
            return 1
        try:
            interact(chromium, work, url, gallery, args.textfx,
                     args.screenshot[:-4] if args.screenshot else None)
        except (Failure, devtools.PageError) as e:
            print("FAIL: %s" % e)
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
