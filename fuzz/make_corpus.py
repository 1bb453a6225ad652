#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: fuzz/corpus/<target>/.

    python3 fuzz/make_corpus.py [OUTPUT_DIR]     (default: fuzz/corpus beside this script)

Each seed is a small, typical case in the byte format the target's decoder
reads (documented at the top of fuzz/fuzz_<target>.cpp and in
fuzz/FuzzSupport.h): the fuzzers start from working animations and mutate
them towards the edges. The files are deterministic; rerunning the script
rewrites the same bytes.
"""

import os
import struct
import sys

# Catalogue entries the effect seeds start from: one per effect class, plus
# "No Animation".
EFFECT_SEEDS = {
    "no-animation": 0,
    "stream-fade": 1,
    "pop-up-center-fade": 9,
    "blossom": 23,
    "spring-fade": 27,
    "twirl": 30,
    "wipe": 31,
    "curtains": 32,
    "wave-fade": 33,
    "wave": 34,
    "scatter-fade": 35,
    "perspective": 38,
    "sun-and-moon-fade": 39,
    "sphere-fade": 47,
    "sphere-wave": 50,
    "blur": 51,
    "core": 52,
}


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def flag(v):
    """PickFlag: a selector below 200 gives selector % 3."""
    return u8(v)


def small_int(v):
    """PickInt: selector < 160 then a signed byte."""
    return u8(0) + u8(v & 0xFF)


def coord(v):
    """PickCoord: selector < 128 then a signed 16-bit quarter-pixel value."""
    return u8(0) + u16(int(round(v * 4)))


def special(i):
    """PickCoord / PickProgress special value i (see SpecialFloat)."""
    return u8(192) + u8(i)


def progress(t):
    """PickProgress: selector < 128 is selector / 127."""
    return u8(int(round(t * 127)))


def glyph_effects(x, y_sel, width=10, height=12, pattern=3, colour=0xFF3050F0):
    """One glyph of fuzz_effects: box-and-bar letter, same line or next line."""
    out = u8(width) + u8(height) + u8(pattern) + u32(colour) + u32(1) + u8(0) + u8(0)
    out += coord(x)
    out += u8(y_sel)  # < 128 same y as the previous glyph, < 192 one line lower
    out += u8(0)  # glyph flags: engine defaults
    return out


def text_lines(count, per_line, advance=11, width=10, height=12, first_x=2):
    """count glyphs of a text, per_line to a line, each line one y lower."""
    glyphs = []
    for k in range(count):
        column = k % per_line
        y_sel = 128 if column == 0 and k else 0
        pattern = 3 if k % 3 else 5
        glyphs.append(glyph_effects(first_x + advance * column, y_sel, width, height, pattern,
                                    0xFF000000 | (0x3050F0 + 0x010203 * k)))
    return glyphs


def animation(entry, glyphs, rect, line_sel=0, name=None, direction=1, fade=1):
    """One animation: name, flags, target "None" with rect (top, left, bottom, right)."""
    out = u8(entry) if name is None else name
    out += flag(direction) + flag(fade) + coord(1.0) + flag(0) + flag(0)
    out += u8(0)  # target: "None"
    out += b"".join(small_int(v) if -128 <= v < 128 else u8(160) + u16(v) for v in rect)
    out += u8(0)  # layout present
    out += u8(line_sel)
    if len(glyphs) < 24:
        out += u8(len(glyphs))
    elif len(glyphs) >= 100:
        out += u8(248) + u16(len(glyphs) - 100)
    else:
        out += u8(224) + u16(len(glyphs))
    out += b"".join(glyphs)
    return out


def destination(width, height, fill=0):
    if width <= 128 and height <= 128:
        out = u8(0) + u8(width) + u8(height)
    else:
        out = u8(240) + u16(width) + u16(height)
    return out + u8(fill) + u32(7)


def case(anims, ops, dest=(64, 48), failure=b"", kernels=0):
    out = u8(kernels) + u8(len(anims) - 1) + b"".join(anims)
    out += destination(*dest)
    out += failure if failure else u8(0)
    out += u8(len(ops)) + b"".join(ops)
    return out


def effect_case(entry, ops, glyphs=None, dest=(64, 48), line_sel=0, name=None, kernels=0):
    if glyphs is None:
        glyphs = [glyph_effects(2 + 11 * k, 0 if k % 4 else (128 if k else 0)) for k in range(8)]
    anim = animation(entry, glyphs, (4, 2, dest[1], dest[0] - 1), line_sel, name)
    return case([anim], ops, dest, kernels=kernels)


def render(t):
    return u8(0) + progress(t)


def render_special(i):
    return u8(0) + u8(160) + u8(i)


def invalidate(who=0):
    return u8(125) + u8(who)


def spare(who=0):
    return u8(133) + u8(who)


CLEAR_DAMAGE = u8(140)


def shrink(who, n):
    return u8(145) + u8(who) + u8(n)


def grow(who, glyphs):
    return u8(152) + u8(who) + u8(len(glyphs)) + b"".join(glyphs)


def replace(who, slot, glyph):
    return u8(160) + u8(who) + u16(slot) + glyph


def move_target(who, dy, dx):
    return u8(170) + u8(who) + small_int(dy) + small_int(dx)


def resize(width, height):
    if width <= 128 and height <= 128:
        return u8(180) + u8(0) + u8(width) + u8(height)
    return u8(180) + u8(224) + u16(width) + u16(height)


def render_no_dest(who, t):
    return u8(190) + u8(who) + progress(t)


def frame_no_damage(t):
    return u8(198) + progress(t)


def fail_allocation(n):
    return u8(176) + u16(n - 1)


def fail_resize(n):
    return u8(216) + u16(n - 1)


def effects_corpus():
    seeds = {}
    frames = [render(t) for t in (0.0, 0.25, 0.5, 0.75, 1.0)] + [invalidate(), render(0.5), spare()]
    for k, (name, entry) in enumerate(EFFECT_SEEDS.items()):
        seeds[name] = effect_case(entry, frames, kernels=k)
    # Progress outside 0..1 and not a number, going back and forth.
    seeds["progress-edges"] = effect_case(
        36, [render_special(0), render(1.0), render_special(1), render(0.0), render_special(2),
             u8(0) + u8(140) + u16(0xFFFF), CLEAR_DAMAGE, render(0.3)])
    # Glyphs at negative and non-finite positions, and an empty glyph.
    odd = [u8(10) + u8(12) + u8(3) + u32(0xFF20C040) + u32(1) + u8(0) + u8(0) + coord(-30.0) + u8(0) + u8(0),
           u8(10) + u8(12) + u8(2) + u32(0xFFE03020) + u32(1) + u8(0) + u8(0) + special(0) + u8(0) + u8(0),
           u8(8) + u8(8) + u8(0) + u32(0x00FFFFFF) + u32(1) + u8(0) + u8(0) + coord(20.0) + u8(192) + special(1) + u8(0),
           u8(1) + u8(1) + u8(1) + u32(0xFF000000) + u32(1) + u8(0) + u8(0) + coord(40.0) + u8(128) + u8(0)]
    seeds["odd-positions"] = effect_case(39, frames, glyphs=odd)
    # A line count that does not match the glyphs' lines.
    seeds["line-count-mismatch"] = effect_case(44, frames, line_sel=202)
    # A destination of no area.
    seeds["empty-destination"] = effect_case(51, frames, dest=(0, 0))
    # A name that is nearly a catalogue name.
    seeds["near-miss-name"] = effect_case(0, frames, name=u8(220) + u8(14) + u8(1))

    # The host's side: the target moves between frames ("Blur" reads it every frame).
    moving = [render(0.2), move_target(0, 20, 0), render(0.4), move_target(0, 20, 3), render(0.6),
              move_target(0, -40, -3), render(0.8), render(1.0)]
    seeds["target-move-blur"] = effect_case(51, moving, dest=(96, 80))
    seeds["target-move-wave"] = effect_case(34, moving, dest=(96, 80), kernels=1)
    # The destination grows and shrinks between frames.
    resizing = [render(0.2), resize(120, 100), render(0.4), resize(30, 20), render(0.6), resize(0, 0),
                render(0.7), resize(64, 48), render(1.0)]
    seeds["resize-spring"] = effect_case(27, resizing)
    seeds["resize-blur"] = effect_case(51, resizing, kernels=2)
    # The engine grows its list, replaces records and shortens it again.
    relaid = [render(0.3), grow(0, text_lines(5, 5, first_x=30)), render(0.5),
              replace(0, 2, glyph_effects(40, 0, 14, 9, 2, 0xFFE03020)), render(0.6),
              shrink(0, 3), render(0.8), render_no_dest(0, 0.9), render(1.0)]
    seeds["relayout-twirl"] = effect_case(30, relaid)
    seeds["relayout-curtains"] = effect_case(32, relaid, kernels=1)
    # The list loses slots below the glyphs the animator holds: those slots
    # are unreadable, and no effect may draw from them.
    shortened = [render(0.3), shrink(0, 3), render(0.5), shrink(0, 2), render(0.8), render(1.0)]
    seeds["shortened-twirl"] = effect_case(30, shortened)
    seeds["shortened-wave"] = effect_case(34, shortened, kernels=1)
    # Three animators live at once over one destination.
    three = [animation(51, text_lines(6, 6), (0, 0, 48, 64)),
             animation(34, text_lines(6, 3, first_x=20), (20, 4, 48, 64)),
             animation(38, text_lines(4, 2, first_x=40), (8, 8, 48, 64), direction=0)]
    seeds["three-animators"] = case(three, [render(t / 8) for t in range(9)] + [move_target(0, 10, 0),
                                    render(0.5), invalidate(1), frame_no_damage(0.6), render(0.7)])
    # An engine failure: the damage list cannot grow in the third frame (the
    # 51st and 53rd resizes here), or an allocation partway through
    # construction.
    forty = text_lines(40, 10, advance=6, width=6, height=8)
    for n in (51, 53):
        seeds[f"failure-damage-growth-{n}"] = case([animation(34, forty, (0, 0, 64, 64))],
                                                   [render(t / 6) for t in range(7)], (64, 64),
                                                   fail_resize(n))
    seeds["failure-allocation"] = case([animation(33, forty, (0, 0, 64, 64))],
                                       [render(t / 6) for t in range(7)], (64, 64),
                                       fail_allocation(20))
    # Large texts on large destinations: 100 to 300 visible glyphs.
    for count, entry, dest, per_line in ((120, 34, (640, 200), 40), (200, 1, (800, 360), 50),
                                         (300, 27, (1024, 400), 60), (160, 51, (700, 300), 40)):
        text = text_lines(count, per_line, advance=13, width=12, height=16)
        anim = animation(entry, text, (8, 4, dest[1], dest[0]))
        ops = [render(t / 5) for t in range(6)] + [move_target(0, 6, 2), render(0.5), resize(*dest)]
        seeds[f"large-{count}"] = case([anim], ops + [render(0.9)], dest)
    return seeds


def raster_glyph(width, height, pattern, colour, origin=None):
    out = u8(width) + u8(height) + u8(pattern) + u32(colour) + u32(5) + u8(3) + u8(2)
    if origin is None:
        out += u8(0)
    else:
        out += u8(1) + small_int(origin[0]) + small_int(origin[1])
    return out


def raster_case(ops, glyphs=None, dest=(48, 40), kernels=0):
    if glyphs is None:
        glyphs = [raster_glyph(10, 8, 3, 0xFF3050F0), raster_glyph(7, 9, 4, 0x80E03020)]
    out = u8(kernels) + b"".join(glyphs) + u8(0) + u8(dest[0]) + u8(dest[1]) + u8(3) + u32(11)
    out += u8(len(ops)) + b"".join(ops)
    return out


def r_opacity(t):
    return u8(0) + progress(t)


def r_scale(s):
    return u8(1) + coord(s * 16.0) + u8(1)


def r_rotation(radians):
    return u8(2) + coord(radians * 64.0) + u8(1)


def r_position(x, y):
    return u8(3) + coord(x) + coord(y)


def r_anchor(ax, ay, ox, oy):
    return u8(4) + progress(ax) + progress(ay) + coord(ox) + coord(oy) + u8(1)


R_DRAW = u8(5) + u8(0)
R_BOUNDS = u8(7)
R_SWITCH = u8(9) + u8(1)


def raster_corpus():
    return {
        "plain": raster_case([r_position(20, 20), R_DRAW, R_BOUNDS]),
        "plain-second-kernels": raster_case([r_position(20, 20), R_DRAW, R_BOUNDS], kernels=1),
        "plain-third-kernels": raster_case([r_position(20, 20), R_DRAW, R_BOUNDS], kernels=2),
        "faded-scaled": raster_case(kernels=1, ops=[r_position(24, 18), r_opacity(0.5), r_scale(2.5), R_DRAW,
                                     r_opacity(0.0), R_DRAW, r_opacity(1.0), r_scale(0.25), R_DRAW]),
        "rotated": raster_case(kernels=2, ops=[r_position(24, 20), r_rotation(0.7), R_DRAW, r_rotation(3.14159),
                                R_DRAW, r_anchor(0.0, 0.0, 5.0, 6.0), r_rotation(-1.2), R_DRAW]),
        "edges": raster_case([r_position(-3, 38), R_DRAW, r_position(46, -4), r_scale(3.0), R_DRAW,
                              R_SWITCH, r_position(10, 10), R_DRAW]),
        "origin": raster_case([r_position(12, 12), R_DRAW],
                              glyphs=[raster_glyph(12, 12, 2, 0xFFFFFFFF, origin=(3, -2)),
                                      raster_glyph(0, 5, 0, 0)]),
    }


def blur_case(width, factor, rows, image, kernels=0):
    out = u8(kernels)  # kernel set
    # PickWidth: a selector below 128 is width + 4; PickFactor: selector 0, then u16 % 257.
    out += u8(width + 4) if 0 <= width + 4 < 128 else u8(128) + u16(width + 8)
    out += u8(0) + u16(factor)
    out += u8(len(rows))
    for (n, pattern, fill) in rows:
        out += u16(n) + u8(pattern) + u32(3) + u8(fill) + u32(9)
    iw, ih, pattern, dw, dh, area = image
    out += u8(iw) + u8(ih) + u8(pattern) + u32(21) + u8(dw) + u8(dh) + u8(4) + u32(2)
    out += b"".join(small_int(v) for v in area)
    return out


def blur_corpus():
    return {
        "identity": blur_case(1, 256, [(16, 1, 0)], (20, 6, 1, 32, 16, (2, 3, 16, 32))),
        "wide": blur_case(51, 127, [(40, 3, 4), (1, 1, 0)], (30, 10, 3, 40, 20, (5, 0, 20, 40)), kernels=1),
        "widest": blur_case(101, 256, [(120, 4, 2)], (60, 4, 4, 50, 10, (0, 0, 10, 50)), kernels=2),
        "even": blur_case(2, 255, [(7, 0, 1)], (9, 9, 0, 12, 12, (0, 0, 12, 12))),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    for target, seeds in (("fuzz_effects", effects_corpus()), ("fuzz_raster", raster_corpus()),
                          ("fuzz_blur", blur_corpus())):
        directory = os.path.join(root, target)
        os.makedirs(directory, exist_ok=True)
        for name, data in sorted(seeds.items()):
            with open(os.path.join(directory, name + ".bin"), "wb") as f:
                f.write(data)
        print(f"{directory}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
