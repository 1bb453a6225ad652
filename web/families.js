// The catalogue's effects grouped by family, with one line on each motion.
// One table for the gallery (the preview tool embeds this file) and for the
// playground. Names are the catalogue's, letter for letter; an effect the
// module offers but this table does not know is shown under "other".
// "ignoresDirection": entrance and exit play the same motion.
var TEXTFX_FAMILIES = [
  { id: "still", title: "No animation",
    motion: "The text at rest, drawn where the layout puts it.",
    effects: {
      "No Animation": "The laid-out text, unmoved, every frame." } },
  { id: "marching", title: "Marching",
    motion: "Glyphs march in single file along one curved path, shrink and grow back, tilt with the path and slide into place; the line fills from left to right.",
    effects: {
      "Stream": "Marching in single file on a path set by direction (+x, +y).",
      "Strut": "Marching in single file on a path set by direction (+x, -y).",
      "Swagger": "Marching in single file on a path set by direction (-x, +y).",
      "Parade": "Marching in single file on a path set by direction (-x, -y).",
      "Stream Fade": "Stream, fading in with the progress.",
      "Strut Fade": "Strut, fading in with the progress.",
      "Swagger Fade": "Swagger, fading in with the progress.",
      "Parade Fade": "Parade, fading in with the progress." } },
  { id: "flip", title: "Flip",
    motion: "All glyphs fly in from one far point, pass through the text turned by a half turn near the centre, and ease into place, upright throughout.",
    effects: {
      "Blossom": "Flying in from one far point, direction (+x, +y), through the half-turned text.",
      "Flower": "Flying in from one far point, direction (+x, -y), through the half-turned text.",
      "Grow": "Flying in from one far point, direction (-x, +y), through the half-turned text.",
      "Spread": "Flying in from one far point, direction (-x, -y), through the half-turned text.",
      "Blossom Fade": "Blossom, fading in with the progress.",
      "Flower Fade": "Flower, fading in with the progress.",
      "Grow Fade": "Grow, fading in with the progress.",
      "Spread Fade": "Spread, fading in with the progress." } },
  { id: "spring", title: "Spring",
    motion: "Every glyph shoots in from a random far point as if on a damped spring, overshoots and swings to rest.",
    effects: {
      "Spring": "Glyphs spring in from random points, overshoot and settle.",
      "Spring Fade": "Spring, fading in with the progress." } },
  { id: "scatter", title: "Scatter", ignoresDirection: true,
    motion: "The text starts whole; every glyph is pushed away in a random direction and shrinks to nothing. Entrance and exit play the same motion.",
    effects: {
      "Scatter": "Glyphs fly apart along straight lines and shrink to nothing.",
      "Scatter Fade": "Scatter, also fading the glyphs out." } },
  { id: "popup", title: "Pop-up",
    motion: "All glyphs grow together from nothing, overshoot and settle while the whole block slides in and swings past its place.",
    effects: {
      "Pop-Up Center": "Growing in place with an overshoot, no slide.",
      "Pop-Up Right": "Growing while the block slides in, direction (+x, +y).",
      "Pop-Up Right 2": "Growing while the block slides in, direction (+x, -y).",
      "Pop-Up Left": "Growing while the block slides in, direction (-x, +y).",
      "Pop-Up Left 2": "Growing while the block slides in, direction (-x, -y).",
      "Pop-Up Center Fade": "Pop-Up Center, fading in with the progress.",
      "Pop-Up Right Fade": "Pop-Up Right, fading in with the progress.",
      "Pop-Up Right Fade 2": "Pop-Up Right 2, fading in with the progress.",
      "Pop-Up Left Fade": "Pop-Up Left, fading in with the progress.",
      "Pop-Up Left Fade 2": "Pop-Up Left 2, fading in with the progress." } },
  { id: "twirl", title: "Twirl",
    motion: "Each glyph spins one full turn in place and grows from nothing on a damped spring, one after another from left to right.",
    effects: {
      "Twirl": "Glyphs spin a full turn and swell into place, left to right.",
      "Twirl Fade": "Twirl, the whole text fading in with the progress." } },
  { id: "lines", title: "Lines",
    motion: "The text starts squeezed onto a line through the centre, every glyph shrunk to nothing, and unfolds to its layout; lines start one after another.",
    effects: {
      "Sun and Moon": "Unfolding up and down from the horizontal centre line.",
      "Pinch": "Unfolding left and right from the vertical centre line.",
      "Twist Left": "Unfolding from a diagonal centre line.",
      "Twist Right": "Unfolding from the other diagonal centre line.",
      "Sun and Moon Fade": "Sun and Moon, each glyph fading in with its own progress.",
      "Pinch Fade": "Pinch, each glyph fading in with its own progress.",
      "Twist Left Fade": "Twist Left, each glyph fading in with its own progress.",
      "Twist Right Fade": "Twist Right, each glyph fading in with its own progress." } },
  { id: "sphere", title: "Sphere",
    motion: "Motion spreads radially from the centre of the destination: glyphs near it come first, the farthest last.",
    effects: {
      "Sphere": "Glyphs burst out of the centre like a growing sphere and stop in place.",
      "Sphere Wave": "Glyphs stay in place while a size wobble runs out from the centre.",
      "Sphere Fade": "Sphere, fading in with the progress.",
      "Sphere Wave Fade": "Sphere Wave, fading in with the progress." } },
  { id: "perspective", title: "Perspective",
    motion: "The text comes towards the viewer out of a vanishing point at the centre; lines start one after another.",
    effects: {
      "Perspective": "Glyphs travel out of the centre and grow to full size.",
      "Perspective Fade": "Perspective, each glyph fading in with its own progress." } },
  { id: "wave", title: "Wave",
    motion: "A wave runs across the text from left to right while every glyph stays in place.",
    effects: {
      "Wave": "Each glyph's size wobbles as the wave passes, then settles.",
      "Wave Fade": "Each glyph's opacity flickers as the wave passes, then settles opaque." } },
  { id: "wipe", title: "Wipe and curtains",
    motion: "Pure opacity effects: glyphs never move, grow or turn.",
    effects: {
      "Wipe": "A soft front sweeps across from left to right, all lines at once.",
      "Curtains": "The text fades in line by line, first line first, the ramps overlapping." } },
  { id: "core", title: "Core",
    motion: "The block closes in to its centre from twice its spread while it becomes opaque; the glyphs keep their size.",
    effects: {
      "Core": "Glyphs close in from twice their distance to the centre, fading in." } },
  { id: "blur", title: "Blur",
    motion: "The text at rest seen through a horizontal box blur whose window follows the progress, from 1 to 101 pixels.",
    effects: {
      "Blur": "The text at rest through a sideways blur that clears or thickens." } }
];

// The family of a catalogue name, or null.
function textfxFamilyOf(name) {
  for (var i = 0; i < TEXTFX_FAMILIES.length; i++) {
    if (Object.prototype.hasOwnProperty.call(TEXTFX_FAMILIES[i].effects, name)) {
      return TEXTFX_FAMILIES[i];
    }
  }
  return null;
}

// The catalogue's five flags, in words where their meaning is known from
// the catalogue itself, and the raw bytes.
function textfxFlagWords(name, flags) {
  var words = [];
  var family = textfxFamilyOf(name);
  if (flags[4] === 1) words.push("fades (a \u201cFade\u201d entry)");
  if (flags[2] === 0 || (family && family.ignoresDirection)) {
    words.push("ignores the direction: entrance and exit are the same");
  }
  return { words: words, raw: flags.join(" ") };
}

if (typeof module !== "undefined") {
  module.exports = { TEXTFX_FAMILIES: TEXTFX_FAMILIES, textfxFamilyOf: textfxFamilyOf,
                     textfxFlagWords: textfxFlagWords };
}
