// Glyph frames with Skia, through @napi-rs/canvas: the peer process of
// bench/peers/SkiaGlyphs.cpp. It loads the scene file the benchmark wrote
// (the destination, the glyph sets and every workload's transforms), then
// answers one command per line on standard input:
//
//   D <workload>  draw one frame of the workload and read one pixel back;
//                 answers the frame's CPU seconds
//   Z <frames>    the fixed costs: frames of no glyph, and of 300 glyphs of
//                 1x1; answers the CPU seconds per frame and per draw call
//   Q             quit
//
// Every glyph is a premultiplied canvas of its own (putImageData takes
// straight alpha and the canvas keeps it premultiplied), drawn with
// drawImage under the glyph's forward affine transform in the pixel-centre
// convention, bilinear ("low" smoothing: no mipmaps). The one-pixel
// getImageData at the end of a frame makes Skia rasterise the frame's draws
// instead of only recording them.
'use strict';

const fs = require('fs');
const readline = require('readline');
const { createCanvas, ImageData } = require('@napi-rs/canvas');

function fail(message) {
    process.stderr.write(`skia-glyphs: ${message}\n`);
    process.exit(1);
}

// A reader over the scene file: little-endian, as the benchmark wrote it.
class Reader {
    constructor(buffer) {
        this.buffer = buffer;
        this.at = 0;
    }
    u32() {
        const v = this.buffer.readUInt32LE(this.at);
        this.at += 4;
        return v;
    }
    f64() {
        const v = this.buffer.readDoubleLE(this.at);
        this.at += 8;
        return v;
    }
    // count pixels 0xAARRGGBB as the RGBA bytes of an ImageData.
    pixels(count) {
        const end = this.at + 4 * count;
        if (end > this.buffer.length) {
            fail('scene file is truncated');
        }
        const rgba = new Uint8ClampedArray(4 * count);
        for (let i = 0, j = this.at; i < 4 * count; i += 4, j += 4) {
            rgba[i] = this.buffer[j + 2];
            rgba[i + 1] = this.buffer[j + 1];
            rgba[i + 2] = this.buffer[j];
            rgba[i + 3] = this.buffer[j + 3];
        }
        this.at = end;
        return rgba;
    }
}

function canvasOf(width, height, rgba) {
    const canvas = createCanvas(width, height);
    canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
    return canvas;
}

function loadScene(path) {
    const r = new Reader(fs.readFileSync(path));
    if (r.u32() !== 0x31534654) {
        fail('not a scene file');
    }
    const destWidth = r.u32();
    const destHeight = r.u32();
    const destPixels = new ImageData(r.pixels(destWidth * destHeight), destWidth, destHeight);
    const sets = [];
    for (let s = 0, n = r.u32(); s < n; ++s) {
        const glyphs = [];
        for (let g = 0, count = r.u32(); g < count; ++g) {
            const width = r.u32();
            const height = r.u32();
            glyphs.push(canvasOf(width, height, r.pixels(width * height)));
        }
        sets.push(glyphs);
    }
    const workloads = [];
    for (let w = 0, n = r.u32(); w < n; ++w) {
        const glyphs = sets[r.u32()];
        const transforms = [];
        for (let g = 0, count = r.u32(); g < count; ++g) {
            // xx, xy, x0, yx, yy, y0 as the benchmark's Affine.
            const m = [r.f64(), r.f64(), r.f64(), r.f64(), r.f64(), r.f64()];
            transforms.push([m[0], m[3], m[1], m[4], m[2], m[5]]);
        }
        workloads.push({ glyphs, transforms, context: null });
    }
    return { destWidth, destHeight, destPixels, workloads };
}

function newDestination(scene) {
    const canvas = createCanvas(scene.destWidth, scene.destHeight);
    const context = canvas.getContext('2d');
    context.putImageData(scene.destPixels, 0, 0);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.globalCompositeOperation = 'source-over';
    return { canvas, context };
}

function cpuSeconds() {
    const u = process.cpuUsage();
    return 1e-6 * (u.user + u.system);
}

function drawFrame(context, glyphs, transforms) {
    for (let i = 0; i < glyphs.length; ++i) {
        const t = transforms[i];
        context.setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
        context.drawImage(glyphs[i], 0, 0);
    }
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.getImageData(0, 0, 1, 1);
}

function timedFrame(context, glyphs, transforms) {
    const start = cpuSeconds();
    drawFrame(context, glyphs, transforms);
    return cpuSeconds() - start;
}

// Frames of no glyph (a frame's own cost: the read-back) and of 300 glyphs
// of one pixel each (a draw call's cost, the pixels negligible).
function fixedCosts(scene, frames) {
    const dest = newDestination(scene);
    const dot = canvasOf(1, 1, new Uint8ClampedArray([200, 100, 50, 255]));
    const dots = new Array(300).fill(dot);
    const places = dots.map((_, i) => [1, 0, 0, 1, 3 + (i % 60) * 31.25, 5 + Math.floor(i / 60) * 200.5]);
    let empty = 0;
    let full = 0;
    for (let f = 0; f < frames; ++f) {
        empty += timedFrame(dest.context, [], []);
        full += timedFrame(dest.context, dots, places);
    }
    const perFrame = empty / frames;
    return [perFrame, Math.max(0, full / frames - perFrame) / dots.length];
}

function main() {
    if (process.argv.length !== 3) {
        fail('usage: node skia-glyphs.js SCENE-FILE');
    }
    const scene = loadScene(process.argv[2]);
    const input = readline.createInterface({ input: process.stdin, terminal: false });
    const answer = (line) => process.stdout.write(`${line}\n`);
    answer('ready');
    input.on('line', (line) => {
        const [command, argument] = line.trim().split(/\s+/);
        if (command === 'D') {
            const w = scene.workloads[Number(argument)];
            if (w === undefined) {
                answer('-1');
                return;
            }
            if (w.context === null) {
                w.context = newDestination(scene).context;
            }
            answer(timedFrame(w.context, w.glyphs, w.transforms).toPrecision(9));
        } else if (command === 'Z') {
            const frames = Math.max(1, Math.min(100000, Number(argument) || 1));
            answer(fixedCosts(scene, frames).map((v) => v.toPrecision(9)).join(' '));
        } else if (command === 'Q') {
            input.close();
        } else {
            answer('-1');
        }
    });
    input.on('close', () => process.exit(0));
}

main();
