// A plain reference of the glyph rasteriser, written step by step from its
// definition with no fast path: the scratch copy with its alpha scaled and a
// transparent border, the clip to the bounds widened by one pixel, the
// inverse mapping in 16.16 fixed point, the span walk, the bilinear sample
// with its case analysis and the blend, one pixel at a time. It shares only
// the bounds (tested on their own), the sine and cosine and the saturating
// conversion with the code under test.
#pragma once

#include <cstdint>

class CDImage;

namespace testkit {

// Applies glyph.Draw(plane, ...) to dest, width x height pixels row-major,
// from the glyph image's public state and its grid's pixels as they are now.
// Returns true when the draw passes its area test, after which the real
// destination's active area is whole again.
bool ReferenceDraw(const CDImage& glyph, uint32_t plane, uint32_t* dest, uint32_t width,
                   uint32_t height);

} // namespace testkit
