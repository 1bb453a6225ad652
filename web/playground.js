// The playground: this page is the host of the effects module. It lays the
// text out with the browser's own text engine (one glyph image per grapheme
// cluster, advances and the baseline from measureText), fills the records
// the engine fills (SceneRecords.h gives their byte layout) and plays them
// with the module built for WebAssembly, reached through fentry_ and the
// symbol table (PageHost.cpp).
(function () {
  "use strict";

  var $ = function (id) { return document.getElementById(id); };
  var frameCanvas = $("frame"), overlay = $("overlay");
  var frameCtx = frameCanvas.getContext("2d", { willReadFrequently: true });
  var overlayCtx = overlay.getContext("2d");
  var probe = document.createElement("canvas").getContext("2d", { willReadFrequently: true });

  // Every setting, with the name it has in the link, its default and its bounds.
  var DEFAULTS = {
    text: "Hello, world", effect: "Pop-Up Center", direction: "entrance", fade: "name",
    font: "DejaVu Sans", size: 56, align: "center", color: "ffffff", background: "1e2430",
    transparent: false, width: 640, height: 360, duration: 2, fps: 30, damage: false, loop: true,
    t: 1
  };
  var BOUNDS = { size: [4, 400], width: [16, 4096], height: [16, 4096], duration: [0.1, 60],
                 fps: [1, 120], t: [0, 1] };

  var mod = null;          // the WebAssembly module
  var catalog = [];        // [{ name, flags }]
  var droppedFonts = {};   // family -> true, for the fonts dropped on the page
  var scene = 0;           // CScene* of the current layout, 0 when none
  var sceneBytes = null;   // the bytes it was built from
  var sceneKey = "";       // the settings it was built from
  var animatorKey = "";
  var rendered = [];       // the t of every frame rendered since the animator was built
  var lastT = -1;
  var playing = false, playStart = 0, playFrame = 0;
  var costs = [];
  var failed = false;

  function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }

  function showMessage(text) {
    failed = !!text;
    var m = $("message");
    m.hidden = !text;
    m.textContent = text || "";
    if (text) {
      // Never a blank canvas: the message is drawn there too.
      var w = frameCanvas.width, h = frameCanvas.height;
      frameCtx.fillStyle = "#2a1416";
      frameCtx.fillRect(0, 0, w, h);
      frameCtx.fillStyle = "#ffd7d7";
      frameCtx.font = "16px sans-serif";
      frameCtx.textAlign = "center";
      frameCtx.fillText(text, w / 2, h / 2, w - 20);
      frameCtx.textAlign = "start";
      overlayCtx.clearRect(0, 0, overlay.width, overlay.height);
    }
  }

  // ---------------------------------------------------------------- settings

  function readSettings() {
    var s = {};
    s.text = $("text").value;
    s.effect = $("effect").value;
    s.direction = document.querySelector("input[name=direction]:checked").value;
    s.fade = $("fade").value;
    s.font = $("font").value.trim();
    s.size = clamp(Math.round(Number($("size").value) || DEFAULTS.size), 4, 400);
    s.align = $("align").value;
    s.color = $("color").value.slice(1);
    s.background = $("background").value.slice(1);
    s.transparent = $("transparent").checked;
    s.width = clamp(Math.round(Number($("width").value) || DEFAULTS.width), 16, 4096);
    s.height = clamp(Math.round(Number($("height").value) || DEFAULTS.height), 16, 4096);
    s.duration = clamp(Number($("duration").value) || DEFAULTS.duration, 0.1, 60);
    s.fps = clamp(Math.round(Number($("fps").value) || DEFAULTS.fps), 1, 120);
    s.damage = $("show-damage").checked;
    s.loop = $("loop").checked;
    s.t = Number($("scrub").value) / 1000;
    return s;
  }

  function writeSettings(s) {
    $("text").value = s.text;
    if (s.effect) $("effect").value = s.effect;
    document.querySelector("input[name=direction][value=" + (s.direction === "exit" ? "exit" : "entrance") + "]").checked = true;
    $("fade").value = s.fade;
    $("font").value = s.font;
    $("size").value = s.size;
    $("align").value = s.align;
    $("color").value = "#" + s.color;
    $("background").value = "#" + s.background;
    $("transparent").checked = s.transparent;
    $("width").value = s.width;
    $("height").value = s.height;
    $("duration").value = s.duration;
    $("fps").value = s.fps;
    $("show-damage").checked = s.damage;
    $("loop").checked = s.loop;
    $("scrub").value = Math.round(s.t * 1000);
  }

  // The settings as the fragment of the page's link, and back.
  function settingsToHash(s) {
    var p = new URLSearchParams();
    Object.keys(DEFAULTS).forEach(function (k) {
      var v = s[k];
      p.set(k, typeof v === "boolean" ? (v ? "1" : "0") : String(v));
    });
    return "#" + p.toString();
  }

  function hashToSettings(hash) {
    var p = new URLSearchParams(hash.replace(/^#/, ""));
    var s = {};
    Object.keys(DEFAULTS).forEach(function (k) {
      var d = DEFAULTS[k];
      if (!p.has(k)) { s[k] = d; return; }
      var v = p.get(k);
      if (typeof d === "boolean") s[k] = v === "1";
      else if (typeof d === "number") {
        var n = Number(v);
        s[k] = isFinite(n) ? clamp(n, BOUNDS[k][0], BOUNDS[k][1]) : d;
      } else s[k] = v;
    });
    if (!/^[0-9a-f]{6}$/i.test(s.color)) s.color = DEFAULTS.color;
    if (!/^[0-9a-f]{6}$/i.test(s.background)) s.background = DEFAULTS.background;
    if (["name", "on", "off"].indexOf(s.fade) < 0) s.fade = DEFAULTS.fade;
    if (["left", "center"].indexOf(s.align) < 0) s.align = DEFAULTS.align;
    if (s.direction !== "exit") s.direction = "entrance";
    return s;
  }

  // A single-quoted word for a POSIX shell.
  function shellWord(s) {
    return /^[A-Za-z0-9_.,:\/=+-]+$/.test(s) ? s : "'" + s.replace(/'/g, "'\\''") + "'";
  }

  // The preview tool's command for the same look (its --text reads \n as a
  // line break and \\ as a backslash).
  function command(s) {
    var text = s.text.replace(/\\/g, "\\\\").replace(/\r\n|\r|\n/g, "\\n");
    var out = ["textfx", "render", shellWord(s.effect), "-o",
               shellWord(s.effect.toLowerCase().replace(/[^a-z0-9]+/g, "-") + ".webp"),
               "--text", shellWord(text), "--font", shellWord(s.font), "--size", String(s.size),
               "--color", s.color, "--background", s.transparent ? "transparent" : s.background,
               "--width", String(s.width), "--height", String(s.height),
               "--fps", String(s.fps), "--duration", String(s.duration)];
    if (s.align !== "center") out.push("--align", s.align);
    if (s.direction === "exit") out.push("--exit");
    if (s.fade === "on") out.push("--fade");
    if (s.fade === "off") out.push("--no-fade");
    if (s.damage) out.push("--show-damage");
    var line = out.join(" ");
    if (droppedFonts[s.font]) line += "   # " + s.font + " was dropped on the page: install it for textfx";
    return line;
  }

  // ---------------------------------------------------------------- layout

  function fontString(s) {
    var generic = ["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"];
    var family = generic.indexOf(s.font) >= 0 ? s.font : '"' + s.font.replace(/["\\]/g, "") + '"';
    return s.size + "px " + family;
  }

  // An installed or dropped family draws differently from both fallbacks.
  function fontKnown(s) {
    if (s.font === "") return false;
    var generic = ["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"];
    if (generic.indexOf(s.font) >= 0) return true;
    var sample = "mmmmmmmmmmlli1WQ@#\u00e9\u00df";
    var fam = '"' + s.font.replace(/["\\]/g, "") + '"';
    return ["monospace", "serif"].some(function (fallback) {
      probe.font = "40px " + fallback;
      var plain = probe.measureText(sample).width;
      probe.font = "40px " + fam + ", " + fallback;
      return probe.measureText(sample).width !== plain;
    });
  }

  // One grapheme cluster drawn into its own image: the whole-pixel pen
  // position, the fraction of the pen drawn into the pixels, the tight ink box.
  function rasterCluster(cluster, penX, s, rgb) {
    probe.font = fontString(s);
    var m = probe.measureText(cluster);
    var ix = Math.floor(penX), frac = penX - ix;
    var x0 = Math.floor(frac - m.actualBoundingBoxLeft) - 2;
    var x1 = Math.ceil(frac + m.actualBoundingBoxRight) + 2;
    var y0 = Math.floor(-m.actualBoundingBoxAscent) - 2;
    var y1 = Math.ceil(m.actualBoundingBoxDescent) + 2;
    var w = x1 - x0, h = y1 - y0;
    if (!(w > 0 && h > 0) || w > 2048 || h > 2048) return null;
    var c = document.createElement("canvas");
    c.width = w; c.height = h;
    var g = c.getContext("2d", { willReadFrequently: true });
    g.font = fontString(s);
    g.fillStyle = "#ffffff";
    g.fillText(cluster, frac - x0, -y0);
    var a = g.getImageData(0, 0, w, h).data;
    var minX = w, minY = h, maxX = -1, maxY = -1;
    for (var y = 0; y < h; y++) {
      for (var x = 0; x < w; x++) {
        if (a[(y * w + x) * 4 + 3] !== 0) {
          if (x < minX) minX = x;
          if (x > maxX) maxX = x;
          if (y < minY) minY = y;
          if (y > maxY) maxY = y;
        }
      }
    }
    if (maxX < 0) return null; // whitespace: no record, its advance stays
    var bw = maxX - minX + 1, bh = maxY - minY + 1;
    var px = new Uint8Array(bw * bh * 4);
    for (y = 0; y < bh; y++) {
      for (x = 0; x < bw; x++) {
        var o = (y * bw + x) * 4;
        px[o] = rgb[0]; px[o + 1] = rgb[1]; px[o + 2] = rgb[2];
        px[o + 3] = a[((y + minY) * w + x + minX) * 4 + 3];
      }
    }
    return { penX: ix, left: x0 + minX, top: y0 + minY, width: bw, height: bh, pixels: px };
  }

  // The text laid out as the engine lays it out for the module; an error
  // message string when it cannot be.
  function layOut(s) {
    if (!fontKnown(s)) return "unknown font '" + s.font + "': not installed and not dropped on the page";
    if (s.text === "") return "the text is empty";
    probe.font = fontString(s);
    var fm = probe.measureText("Hg");
    var asc = Math.ceil(fm.fontBoundingBoxAscent), desc = Math.ceil(fm.fontBoundingBoxDescent);
    var lh = asc + desc;
    var colour = parseInt(s.transparent ? "ffffff" : s.color, 16);
    var rgb = [colour >> 16 & 255, colour >> 8 & 255, colour & 255];
    var segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
    var lines = s.text.split(/\r\n|\r|\n/);
    var rasters = [], lineWidths = [];
    lines.forEach(function (line) {
      var row = [];
      var width = function (str) { return str === "" ? 0 : probe.measureText(str).width; };
      for (var seg of segmenter.segment(line)) {
        probe.font = fontString(s);
        var pen = width(line.slice(0, seg.index));
        var next = width(line.slice(0, seg.index + seg.segment.length));
        var r = rasterCluster(seg.segment, pen, s, rgb);
        if (r) { r.advance = Math.round(next - pen); row.push(r); }
      }
      probe.font = fontString(s);
      rasters.push(row);
      lineWidths.push(Math.ceil(width(line)));
    });
    var total = rasters.reduce(function (n, row) { return n + row.length; }, 0);
    if (total === 0) return "the text has no visible character";

    var blockLine = Math.max.apply(null, lineWidths);
    var alignOffset = [], minInkX = Infinity, firstBaseline = asc;
    rasters.forEach(function (row, l) {
      alignOffset[l] = s.align === "center" ? Math.floor((blockLine - lineWidths[l]) / 2) : 0;
      row.forEach(function (r) {
        minInkX = Math.min(minInkX, alignOffset[l] + r.penX + r.left);
        firstBaseline = Math.max(firstBaseline, -r.top - l * lh); // top row at y >= 0
      });
    });
    var shiftX = Math.max(0, -minInkX);
    var width = blockLine + shiftX, height = firstBaseline + (lines.length - 1) * lh + desc;
    var glyphs = [], linesWithGlyphs = 0;
    rasters.forEach(function (row, l) {
      if (row.length) linesWithGlyphs++;
      var baseline = firstBaseline + l * lh;
      row.forEach(function (r) {
        var x = shiftX + alignOffset[l] + r.penX;
        glyphs.push({ x: x, y: baseline, cellW: Math.max(r.advance, 0), cellH: asc + desc,
                      cellX: -r.left, cellY: -asc - r.top, w: r.width, h: r.height,
                      originX: r.left, originY: r.top, pixels: r.pixels });
        width = Math.max(width, x + r.left + r.width);
        height = Math.max(height, baseline + r.top + r.height);
      });
    });
    // Centred in the destination, as the preview tool places it.
    var left = Math.trunc((s.width - width) / 2), top = Math.trunc((s.height - height) / 2);
    return { destW: s.width, destH: s.height, top: top, left: left, bottom: top + height,
             right: left + width, lineCount: linesWithGlyphs, glyphs: glyphs };
  }

  // The layout as the bytes SceneRecords.h reads.
  function sceneToBytes(L) {
    var size = 40;
    L.glyphs.forEach(function (g) { size += 40 + g.w * g.h * 4; });
    var buf = new ArrayBuffer(size), v = new DataView(buf), u8 = new Uint8Array(buf), at = 0;
    var u32 = function (x) { v.setUint32(at, x >>> 0, true); at += 4; };
    var i32 = function (x) { v.setInt32(at, x | 0, true); at += 4; };
    var f32 = function (x) { v.setFloat32(at, x, true); at += 4; };
    u32(0x53584654); u32(1); u32(L.destW); u32(L.destH);
    i32(L.top); i32(L.left); i32(L.bottom); i32(L.right); i32(L.lineCount); u32(L.glyphs.length);
    L.glyphs.forEach(function (g) {
      f32(g.x); f32(g.y); u32(g.cellW); u32(g.cellH); i32(g.cellX); i32(g.cellY);
      u32(g.w); u32(g.h); i32(g.originX); i32(g.originY);
      u8.set(g.pixels, at); at += g.pixels.length;
    });
    return u8;
  }

  // ---------------------------------------------------------------- module

  function lastError() { return mod.UTF8ToString(mod._tfx_last_error()); }

  function withString(str, fn) {
    var n = mod.lengthBytesUTF8(str) + 1, p = mod._malloc(n);
    mod.stringToUTF8(str, p, n);
    try { return fn(p); } finally { mod._free(p); }
  }

  function readCatalog() {
    var p = mod._tfx_catalog(), list = [];
    for (var i = 0; p && i < 1000; i++, p += 69) {
      var name = mod.UTF8ToString(p);
      if (name === "") break;
      list.push({ name: name, flags: Array.prototype.slice.call(mod.HEAPU8.subarray(p + 64, p + 69)) });
    }
    return list;
  }

  function buildScene(s) {
    var key = JSON.stringify([s.text, s.font, s.size, s.align, s.color, s.transparent, s.width, s.height]);
    if (scene && key === sceneKey) return true;
    if (scene) { mod._tfx_scene_free(scene); scene = 0; }
    sceneKey = ""; animatorKey = "";
    var L = layOut(s);
    if (typeof L === "string") { showMessage(L); return false; }
    var bytes = sceneToBytes(L);
    var p = mod._malloc(bytes.length);
    mod.HEAPU8.set(bytes, p);
    scene = mod._tfx_scene_new(p, bytes.length);
    mod._free(p);
    if (!scene) { showMessage("the module refused the layout: " + lastError()); return false; }
    sceneBytes = bytes;
    sceneKey = key;
    [frameCanvas, overlay].forEach(function (c) { c.width = s.width; c.height = s.height; });
    return true;
  }

  function playFlags(s) {
    return { direction: s.direction === "exit" ? 0 : 1, fade: s.fade === "on" ? 1 : 0,
             nameDecides: s.fade === "name" ? 1 : 0 };
  }

  function buildAnimator(s, force) {
    var key = JSON.stringify([sceneKey, s.effect, s.direction, s.fade]);
    if (!force && key === animatorKey) return true;
    var f = playFlags(s);
    var status = withString(s.effect, function (name) {
      return mod._tfx_scene_play(scene, name, f.direction, f.fade, f.nameDecides);
    });
    if (status !== 0) { animatorKey = ""; showMessage(lastError()); return false; }
    animatorKey = key;
    rendered = [];
    lastT = -1;
    return true;
  }

  function clearWord(s) {
    if (s.transparent) return 0;
    var c = parseInt(s.background, 16);
    return (0xFF000000 | (c >> 16 & 255) | (c & 0xFF00) | (c & 255) << 16) >>> 0;
  }

  function frameTimes(s) {
    var n = Math.max(2, Math.round(s.fps * s.duration)), times = [];
    for (var i = 0; i < n; i++) times.push(Math.fround(i / (n - 1)));
    return times;
  }

  // Renders one frame at t on the current animator and shows it.
  function renderAt(s, t) {
    var t0 = performance.now();
    var status = mod._tfx_scene_render(scene, t, clearWord(s));
    var t1 = performance.now();
    if (status !== 0) { showMessage("'" + s.effect + "' failed to render at t = " + t + " (status " + status + ")"); return false; }
    rendered.push(Math.fround(t));
    lastT = t;
    var p = mod._tfx_scene_picture(scene, parseInt(s.color, 16), s.transparent ? 1 : 0);
    var n = s.width * s.height * 4;
    var image = new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, p, n).slice(), s.width, s.height);
    frameCtx.putImageData(image, 0, 0);
    overlayCtx.clearRect(0, 0, overlay.width, overlay.height);
    if (s.damage) {
      var d = mod._tfx_scene_damage(scene) >> 2, count = mod.HEAP32[d];
      overlayCtx.strokeStyle = "#ff00ff";
      overlayCtx.lineWidth = 1;
      for (var i = 0; i < count; i++) {
        var top = mod.HEAP32[d + 1 + 4 * i], left = mod.HEAP32[d + 2 + 4 * i];
        var bottom = mod.HEAP32[d + 3 + 4 * i], right = mod.HEAP32[d + 4 + 4 * i];
        overlayCtx.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
      }
    }
    var t2 = performance.now();
    costs.push(t1 - t0);
    if (costs.length > 120) costs.shift();
    var mean = costs.reduce(function (a, b) { return a + b; }, 0) / costs.length;
    $("cost").textContent = "frame cost: module " + (t1 - t0).toFixed(2) + " ms, with display " +
      (t2 - t0).toFixed(2) + " ms; module mean " + mean.toFixed(2) + " ms over " + costs.length + " frames";
    $("t-value").textContent = "t = " + t.toFixed(3);
    return true;
  }

  // Shows the frame at t as the engine would reach it: effects may simulate
  // their motion, so the frames of the timeline before t are played first
  // (from the start when going back).
  function seek(s, t) {
    if (!mod || !buildScene(s) || !buildAnimator(s, t < lastT)) return false;
    showMessage("");
    var times = frameTimes(s);
    for (var i = 0; i < times.length; i++) {
      if (times[i] > lastT && times[i] < t) {
        if (!renderAt(s, times[i])) return false;
      }
    }
    return renderAt(s, t);
  }

  // ---------------------------------------------------------------- playing

  function tick() {
    if (!playing) return;
    var s = readSettings(), times = frameTimes(s);
    var due = Math.min(times.length - 1, Math.floor((performance.now() - playStart) / 1000 * s.fps));
    while (playFrame <= due) {
      if (!seek(s, times[playFrame])) { playing = false; return; }
      $("scrub").value = Math.round(times[playFrame] * 1000);
      playFrame++;
    }
    if (playFrame >= times.length) {
      if (!s.loop) { playing = false; updateLink(); if (onClipEnd) onClipEnd(); return; }
      if (onClipEnd) { playing = false; onClipEnd(); return; }
      playFrame = 0;
      playStart = performance.now();
      lastT = 2; // the next frame starts a new animator
    }
    requestAnimationFrame(tick);
  }

  var onClipEnd = null;

  function play() {
    if (!mod) return;
    playing = true;
    playFrame = 0;
    playStart = performance.now();
    lastT = 2;
    requestAnimationFrame(tick);
  }

  function pause() { playing = false; updateLink(); }

  // ---------------------------------------------------------------- outputs

  function download(blob, name) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  }

  function slug(s) { return s.effect.toLowerCase().replace(/[^a-z0-9]+/g, "-"); }

  function exportPng() {
    var s = readSettings();
    frameCanvas.toBlob(function (blob) { download(blob, slug(s) + "-t" + s.t.toFixed(3) + ".png"); }, "image/png");
  }

  function exportWebm() {
    if (typeof MediaRecorder === "undefined" || !frameCanvas.captureStream) {
      showMessage("this browser cannot record a canvas (MediaRecorder)");
      return;
    }
    var s = readSettings();
    var stream = frameCanvas.captureStream(s.fps);
    var type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"].filter(function (t) {
      return MediaRecorder.isTypeSupported(t);
    })[0];
    var rec = new MediaRecorder(stream, type ? { mimeType: type } : undefined);
    var chunks = [];
    rec.ondataavailable = function (e) { if (e.data.size) chunks.push(e.data); };
    rec.onstop = function () {
      $("export-webm").disabled = false;
      download(new Blob(chunks, { type: "video/webm" }), slug(s) + ".webm");
    };
    $("export-webm").disabled = true;
    onClipEnd = function () { onClipEnd = null; setTimeout(function () { rec.stop(); }, 200); };
    rec.start();
    play();
  }

  function copyText(input) {
    input.select();
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(input.value).catch(function () { document.execCommand("copy"); });
    } else {
      document.execCommand("copy");
    }
  }

  function updateLink() {
    var s = readSettings();
    var hash = settingsToHash(s);
    if (location.hash !== hash) window.history.replaceState(null, "", hash);
    $("link").value = location.href;
    $("command").value = command(s);
  }

  // The effect's own line, then its family's motion and the catalogue flags.
  function describe() {
    var name = $("effect").value, family = textfxFamilyOf(name);
    var entry = catalog.filter(function (e) { return e.name === name; })[0];
    var box = $("effect-description");
    box.textContent = "";
    if (family) {
      box.appendChild(document.createElement("strong")).textContent = family.effects[name];
      box.appendChild(document.createElement("br"));
      box.appendChild(document.createTextNode(family.title + ": " + family.motion));
    }
    if (entry) {
      var f = textfxFlagWords(name, entry.flags);
      box.appendChild(document.createElement("br"));
      box.appendChild(document.createTextNode("Catalogue flags " + f.raw +
        (f.words.length ? ": " + f.words.join("; ") : "") + "."));
    }
  }

  function fillEffects() {
    var sel = $("effect");
    sel.textContent = "";
    var known = {};
    TEXTFX_FAMILIES.forEach(function (fam) {
      var group = document.createElement("optgroup");
      group.label = fam.title;
      catalog.forEach(function (e) {
        if (fam.effects[e.name] === undefined) return;
        known[e.name] = true;
        var o = document.createElement("option");
        o.value = o.textContent = e.name;
        o.title = fam.effects[e.name];
        group.appendChild(o);
      });
      if (group.children.length) sel.appendChild(group);
    });
    var other = document.createElement("optgroup");
    other.label = "other";
    catalog.forEach(function (e) {
      if (known[e.name]) return;
      var o = document.createElement("option");
      o.value = o.textContent = e.name;
      other.appendChild(o);
    });
    if (other.children.length) sel.appendChild(other);
  }

  function refresh() {
    var s = readSettings();
    describe();
    updateLink();
    if (!playing) seek(s, s.t);
  }

  function loadFontFile(file) {
    var family = file.name.replace(/\.[^.]*$/, "").replace(/["\\]/g, "") || "dropped font";
    file.arrayBuffer().then(function (data) {
      var face = new FontFace(family, data);
      return face.load();
    }).then(function (face) {
      document.fonts.add(face);
      droppedFonts[family] = true;
      $("font").value = family;
      sceneKey = "";
      refresh();
    }).catch(function (e) {
      showMessage("the font file '" + file.name + "' cannot be used: " + e.message);
    });
  }

  // ---------------------------------------------------------------- wiring

  function wire() {
    var form = $("controls");
    form.addEventListener("input", function (e) {
      if (e.target.id === "font-file") return;
      refresh();
    });
    form.addEventListener("change", function (e) {
      if (e.target.id === "font-file") { if (e.target.files[0]) loadFontFile(e.target.files[0]); return; }
      refresh();
    });
    $("scrub").addEventListener("input", function () { playing = false; refresh(); });
    $("loop").addEventListener("change", updateLink);
    $("play").addEventListener("click", play);
    $("pause").addEventListener("click", pause);
    $("export-png").addEventListener("click", exportPng);
    $("export-webm").addEventListener("click", exportWebm);
    $("copy-link").addEventListener("click", function () { updateLink(); copyText($("link")); });
    $("copy-command").addEventListener("click", function () { updateLink(); copyText($("command")); });
    var zone = $("drop-zone");
    ["dragenter", "dragover"].forEach(function (t) {
      document.addEventListener(t, function (e) { e.preventDefault(); zone.classList.add("over"); });
    });
    document.addEventListener("dragleave", function () { zone.classList.remove("over"); });
    document.addEventListener("drop", function (e) {
      e.preventDefault();
      zone.classList.remove("over");
      if (e.dataTransfer.files[0]) loadFontFile(e.dataTransfer.files[0]);
    });
    window.addEventListener("hashchange", function () {
      if (location.hash !== settingsToHash(readSettings())) { writeSettings(hashToSettings(location.hash)); refresh(); }
    });
  }

  // For tests and for people who want the records: what the page built and
  // played, as the native preview tool's host would replay it.
  window.textfxPlayground = {
    settings: readSettings,
    settingsFromLink: function (href) { return hashToSettings(new URL(href).hash); },
    seek: function (t) { $("scrub").value = Math.round(t * 1000); playing = false; return refresh(); },
    exportRecords: function () {
      var s = readSettings(), f = playFlags(s), b = "";
      for (var i = 0; i < sceneBytes.length; i += 0x8000) {
        b += String.fromCharCode.apply(null, sceneBytes.subarray(i, i + 0x8000));
      }
      return { scene: btoa(b), effect: s.effect, direction: f.direction, fade: f.fade,
               nameDecides: f.nameDecides, clear: clearWord(s), colour: parseInt(s.color, 16),
               transparent: s.transparent ? 1 : 0, times: rendered.slice() };
    },
    failed: function () { return failed; }
  };

  wire();
  var ready;
  if (typeof TextfxModule !== "function") {
    ready = Promise.reject(new Error("the module bundle textfx_web.js did not load"));
  } else {
    ready = TextfxModule().then(function (m) {
      mod = m;
      var status = mod._tfx_open();
      if (status !== 0) throw new Error(lastError());
      catalog = readCatalog();
      if (catalog.length === 0) throw new Error("the module's catalogue is empty");
      fillEffects();
      var s = hashToSettings(location.hash);
      if (!catalog.some(function (e) { return e.name === s.effect; })) s.effect = catalog[0].name;
      writeSettings(s);
      return document.fonts.ready;
    }).then(function () { refresh(); });
  }
  window.textfxPlayground.ready = ready.then(function () { return true; }, function (e) {
    showMessage("the effects module failed to start: " + e.message);
    return false;
  });
})();
