// The playground's bundle under Node.js: the module opens through its entry
// function and the symbol table, its catalogue is the one the page's family
// table describes, a scene of glyph records plays, and malformed records
// are refused with a reason.
"use strict";
const assert = require("assert");
const path = require("path");
const families = require(path.join(__dirname, "..", "families.js"));

const bundle = process.argv[2];
if (!bundle) {
  console.error("usage: bundle_test.js textfx_web.js");
  process.exit(2);
}

// One glyph of w x h opaque pixels of colour rgb at layout position (x, y).
function sceneBytes({ destW = 64, destH = 32, rect = [4, 6, 24, 30], glyph = null, extra = 0 }) {
  const g = glyph || { x: 3, y: 10, w: 5, h: 4, originX: 1, originY: -6, rgb: [200, 40, 10] };
  const size = 40 + (40 + g.w * g.h * 4) + extra;
  const v = new DataView(new ArrayBuffer(size));
  let at = 0;
  const u32 = (x) => { v.setUint32(at, x >>> 0, true); at += 4; };
  const i32 = (x) => { v.setInt32(at, x, true); at += 4; };
  const f32 = (x) => { v.setFloat32(at, x, true); at += 4; };
  u32(0x53584654); u32(1); u32(destW); u32(destH);
  rect.forEach(i32); i32(1); u32(1);
  f32(g.x); f32(g.y); u32(g.w + 1); u32(12); i32(-g.originX); i32(-8 - g.originY);
  u32(g.w); u32(g.h); i32(g.originX); i32(g.originY);
  for (let k = 0; k < g.w * g.h; k++) {
    v.setUint8(at++, g.rgb[0]); v.setUint8(at++, g.rgb[1]); v.setUint8(at++, g.rgb[2]);
    v.setUint8(at++, 255);
  }
  return { bytes: new Uint8Array(v.buffer), glyph: g };
}

require(path.resolve(bundle))().then((m) => {
  const str = (p) => m.UTF8ToString(p);
  const withBytes = (bytes, fn) => {
    const p = m._malloc(bytes.length);
    m.HEAPU8.set(bytes, p);
    try { return fn(p); } finally { m._free(p); }
  };
  const withString = (s, fn) => {
    const n = m.lengthBytesUTF8(s) + 1, p = m._malloc(n);
    m.stringToUTF8(s, p, n);
    try { return fn(p); } finally { m._free(p); }
  };

  assert.strictEqual(m._tfx_catalog(), 0, "no catalogue before the module is opened");
  assert.strictEqual(m._tfx_open(), 0, str(m._tfx_last_error()));
  assert.strictEqual(m._tfx_open(), 0, "opening twice is harmless");

  const names = [];
  for (let p = m._tfx_catalog(); str(p) !== ""; p += 69) names.push(str(p));
  assert.strictEqual(names.length, 53);
  assert.strictEqual(names[0], "No Animation");
  assert.strictEqual(names[52], "Core");
  const described = families.TEXTFX_FAMILIES.flatMap((f) => Object.keys(f.effects));
  assert.deepStrictEqual([...described].sort(), [...names].sort(),
                         "the family table names every catalogue entry once");

  // "No Animation" draws the glyph at target origin + (x, y) + glyph origin.
  const { bytes, glyph } = sceneBytes({});
  const scene = withBytes(bytes, (p) => m._tfx_scene_new(p, bytes.length));
  assert.notStrictEqual(scene, 0, str(m._tfx_last_error()));
  assert.strictEqual(withString("No Animation", (n) => m._tfx_scene_play(scene, n, 1, 0, 1)), 0);
  const clear = 0xFF302010; // R 0x10, G 0x20, B 0x30
  assert.strictEqual(m._tfx_scene_render(scene, 1.0, clear), 0);
  const pic = m.HEAPU8.subarray(m._tfx_scene_picture(scene, 0xffffff, 0));
  const px = (x, y) => Array.from(pic.subarray((y * 64 + x) * 4, (y * 64 + x) * 4 + 4));
  const left = 6 + glyph.x + glyph.originX, top = 4 + glyph.y + glyph.originY;
  const inside = px(left + 2, top + 2);
  glyph.rgb.forEach((c, i) => assert.ok(Math.abs(inside[i] - c) <= 4, `glyph pixel ${inside}`));
  assert.deepStrictEqual(px(0, 0), [0x10, 0x20, 0x30, 255], "background elsewhere");
  assert.deepStrictEqual(px(left + glyph.w + 1, top), [0x10, 0x20, 0x30, 255]);
  const d = m._tfx_scene_damage(scene) >> 2;
  assert.ok(m.HEAP32[d] >= 1, "the frame reports damage");
  const [dt, dl, db, dr] = Array.from(m.HEAP32.subarray(d + 1, d + 5));
  assert.ok(dt <= top && dl <= left && db >= top + glyph.h && dr >= left + glyph.w,
            `damage ${[dt, dl, db, dr]} covers the glyph`);

  // Transparent: the text colour with the coverage as alpha, 0 elsewhere.
  const white = sceneBytes({ glyph: Object.assign({}, glyph, { rgb: [255, 255, 255] }) });
  const ts = withBytes(white.bytes, (p) => m._tfx_scene_new(p, white.bytes.length));
  assert.strictEqual(withString("No Animation", (n) => m._tfx_scene_play(ts, n, 1, 0, 1)), 0);
  assert.strictEqual(m._tfx_scene_render(ts, 1.0, 0), 0);
  const tp = m.HEAPU8.subarray(m._tfx_scene_picture(ts, 0x123456, 1));
  assert.deepStrictEqual(Array.from(tp.subarray(0, 4)), [0, 0, 0, 0]);
  const o = ((top + 2) * 64 + left + 2) * 4;
  assert.deepStrictEqual(Array.from(tp.subarray(o, o + 3)), [0x12, 0x34, 0x56]);
  assert.ok(tp[o + 3] >= 251, `alpha ${tp[o + 3]}`);
  m._tfx_scene_free(ts);

  assert.strictEqual(withString("Nothing Like It", (n) => m._tfx_scene_play(scene, n, 1, 0, 1)), 1);
  assert.match(str(m._tfx_last_error()), /no animator for 'Nothing Like It'/);
  assert.strictEqual(m._tfx_scene_render(scene, 0.5, clear), -1, "no animator, no frame");
  m._tfx_scene_free(scene);

  // Malformed records: refused, with the reason.
  const refused = [
    ["truncated", bytes.subarray(0, bytes.length - 1), /truncated glyph pixels/],
    ["header only", bytes.subarray(0, 20), /truncated header/],
    ["trailing byte", sceneBytes({ extra: 1 }).bytes, /bytes after the last glyph/],
    ["other magic", Uint8Array.from(bytes, (b, i) => (i === 0 ? b ^ 1 : b)), /not a scene/],
    ["zero-width destination", sceneBytes({ destW: 0 }).bytes, /destination size/],
    ["empty glyph", sceneBytes({ glyph: Object.assign({}, glyph, { w: 0 }) }).bytes, /glyph size/],
  ];
  for (const [what, b, why] of refused) {
    assert.strictEqual(withBytes(b, (p) => m._tfx_scene_new(p, b.length)), 0, what);
    assert.match(str(m._tfx_last_error()), why, what);
  }
  console.log("PASS: 53 effects, a scene played, " + refused.length + " malformed scenes refused");
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
