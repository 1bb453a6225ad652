// The glyph and blur kernels that are the same for both register widths,
// written once as templates over the register type V (__m128i: four pixels,
// SSE2; __m256i: eight, AVX2) on the overloads of x86/Vec.h.
//
// A template cannot take its instruction set from its argument, so this
// file is included by each variant's source inside that variant's own
// unnamed namespace, with TEXTFX_SIMD defined as the variant's target
// attribute (empty for SSE2): every instantiation is private to its
// translation unit and compiled for its own instruction set.
//
// Layout: a register of pixels split into its even bytes (0 and 2) and its
// odd bytes (1 and 3), each channel in a 16-bit word, exactly the
// two-channels-per-word arithmetic of the reference, so that a per-pixel
// value (a weight, a rounding term) is one 32-bit lane broadcast to its two
// words. See RasterReference.h for why 16-bit lanes modulo 2^16 give the
// reference's results bit for bit.
#pragma once

#if !defined(TEXTFX_SIMD)
#error "define TEXTFX_SIMD (the variant's target attribute) before including SimdKernels.h"
#endif

using namespace ::raster::x86;

// v, as a value the compiler may not rebuild. With the vector registers
// taken in a loop, GCC 12 otherwise makes a constant again at every step
// (from a general register, then a broadcast) on the pipes the loop is
// short of; behind the empty asm it is kept, or spilled once and read.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V KeptValue(V v) {
    __asm__("" : "+x"(v));
    return v;
}

// A lane value w (below 2^16) in both 16-bit words of its lane.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V Broadcast(V w) {
    return Or(w, Shl32<16>(w));
}

// The bilinear weight, bits 8-15 of a 16.16 coordinate, per lane.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V WeightOf(V coordinate) {
    return And(Shr32<kWeightShift>(coordinate), Set32(V(), 0xFFu));
}

// Byte offsets of the scratch pixels (u >> 16, v >> 16): one multiply-add of
// the words (column, row) with (1, pitch in pixels).
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V PixelOffsets(V u, V v, V pitchWords) {
    const V words = Or(Shr32<16>(u), And(v, Set32(V(), 0xFFFF0000u)));
    return Shl32<2>(MulAdd16(words, pitchWords));
}

// (1, pitch in pixels) in the two words of every lane.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V PitchWords(ptrdiff_t pitch) {
    return Set32(V(), 1u | (static_cast<uint32_t>(pitch / 4) << 16));
}

// p + floor(((q - p) * f + r) / 256) in every word, p and q in 0..255.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V Lerp(V p, V q, V f, V r) {
    const V t = Add16(Mul16(Sub16(q, p), f), r);
    return And(Add16(p, Shr16<8>(t)), Set16(V(), 0xFF));
}

// The same lerp as floor((p (256 - f) + q f + r) / 256), g = 256 - f: the
// sum is at most 255 * 256 + r, within a word for r below 256, and its
// high byte needs no mask.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V LerpSum(V p, V q, V f, V g, V r) {
    return Shr16<8>(Add16(Add16(Mul16(p, g), Mul16(q, f)), r));
}

// The same lerp with the weight given as 128 f (f7, below 2^15), as a
// signed multiply whose result needs no mask: p + floor((q - p) f / 256)
// lies between p and q. Rounding to nearest (r = 128) is the rounding
// multiply, floor(((q - p) 128 f + 16384) / 32768); rounding down (r = 0)
// is the high half of 2 (q - p) times 128 f.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V LerpNear(V p, V q, V f7) {
    return Add16(p, MulHiRound16(Sub16(q, p), f7));
}
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V LerpDown(V p, V q, V f7) {
    return Add16(p, MulHi16(Shl16<1>(Sub16(q, p)), f7));
}

// How much of dest a register of lanes may touch.
enum class Span {
    kWhole,  // every lane's pixel is drawn
    kMasked, // only the lanes set: the others may lie outside the row (AVX2)
    kWithin, // only the lanes set are drawn, but every lane's pixel is the
             // caller's to read and write back unchanged
};

// d + floor((s - d) a / 256) on colour bytes 0..2, byte 3 ending 0: the
// high byte of each 16-bit sum d (256 - a) + s a, at most 255 * 256. Two
// multiplies a word instead of a multiply between shifts, as the shift
// units are the ones the gathers and weights keep busy. sEven: the
// sample's bytes 0 and 2, one a word; sOdd: its byte 1 in the low word of
// each lane (the high word's product is never taken); a: the alpha,
// 0..255, in both words of each lane. even, byte1 and word256: the masks
// kEvenBytes, kByte1 and 256 in every word, for a caller that keeps them.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE V BlendChannels(V d, V sEven, V sOdd, V a,
                                                 V even = Set32(V(), kEvenBytes),
                                                 V byte1 = Set32(V(), kByte1),
                                                 V word256 = Set16(V(), 256)) {
    const V keep = Sub16(word256, a);
    const V sumEven = Add16(Mul16(And(d, even), keep), Mul16(sEven, a));
    const V sumOdd = Add16(Mul16(Shr16<8>(d), keep), Mul16(sOdd, a));
    return Select(byte1, sumOdd, Shr16<8>(sumEven));
}

template <typename V, Span kSpan, bool kMostlyOpaque = false>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void BlendSamples(uint32_t* dest, V s, V alpha, V visible,
                                                   V lanes);

// The two masks of BlendManySamples that no other step shares; Kept()
// makes them once, outside a loop that would otherwise rebuild them at
// every register, as PairConstants does.
template <typename V> struct ManyConstants {
    TEXTFX_SIMD TEXTFX_RASTER_INLINE ManyConstants()
        : lowByte(Set32(V(), 0xFFu)), opaqueFloor(Set32(V(), 0x00FEFFFFu)) {}
    static TEXTFX_SIMD TEXTFX_RASTER_INLINE ManyConstants Kept() {
        ManyConstants k;
        k.lowByte = KeptValue(k.lowByte);
        k.opaqueFloor = KeptValue(k.opaqueFloor);
        return k;
    }
    V lowByte;
    V opaqueFloor; // o is at most 0x00FF00FF: opaque exactly when above
};

// BlendSamples of samples given split as the lerps leave them: e the even
// bytes, o the odd ones (byte 1 in the low word, the alpha in the high
// word of each lane). Needs HighWords (AVX2).
template <typename V, Span kSpan>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void BlendManySamples(uint32_t* dest, V e, V o, V visible,
                                                       V lanes,
                                                       const ManyConstants<V>& k = {}) {
    const V lowByte = k.lowByte;
    const V opaque = Gt32(o, k.opaqueFloor);
    V d;
    if constexpr (kSpan == Span::kMasked) {
        d = MaskLoad(dest, lanes);
    } else {
        d = LoadU(V(), dest);
    }
    // One multiply a channel pair, not BlendChannels' two: the six lerps
    // before it keep the multipliers busy, most of all along level rows.
    const V a7 = Shl16<7>(HighWords(o));
    const V bEven = LerpDown(And(d, Set32(V(), kEvenBytes)), e, a7);
    const V bOdd = LerpDown(And(Shr32<8>(d), lowByte), And(o, lowByte), a7);
    const V blended = Or(bEven, Shl32<8>(bOdd));
    const V out = Select(visible, Select(opaque, Or(e, Shl16<8>(o)), blended), d);
    if constexpr (kSpan == Span::kMasked) {
        MaskStore(dest, lanes, out);
    } else {
        StoreU(dest, out);
    }
}

// Samples of visible lanes all of many colours, all rounded to nearest
// (wx, wy: 128 times the weights), blended.
template <typename V, Span kSpan>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void ManySamples(uint32_t* dest, const Quad<V>& q, V wx, V wy,
                                                  V visible, V lanes,
                                                  const ManyConstants<V>& k) {
    const V evenMask = Set32(V(), kEvenBytes);
    const V e = LerpNear(LerpNear(And(q.p00, evenMask), And(q.p01, evenMask), wx),
                         LerpNear(And(q.p10, evenMask), And(q.p11, evenMask), wx), wy);
    const V o = LerpNear(LerpNear(Shr16<8>(q.p00), Shr16<8>(q.p01), wx),
                         LerpNear(Shr16<8>(q.p10), Shr16<8>(q.p11), wx), wy);
    BlendManySamples<V, kSpan>(dest, e, o, visible, lanes, k);
}

// Samples of visible lanes all of one colour, p00's, the alpha alone lerped
// and rounded down (wx, wy: 128 times the weights), blended.
template <typename V, Span kSpan>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void OneColourSamples(uint32_t* dest, const Quad<V>& q, V wx, V wy,
                                                       V visible, V lanes) {
    const V top = LerpDown(Shr32<kAlphaShift>(q.p00), Shr32<kAlphaShift>(q.p01), wx);
    const V bot = LerpDown(Shr32<kAlphaShift>(q.p10), Shr32<kAlphaShift>(q.p11), wx);
    const V alpha = LerpDown(top, bot, wy);
    const V s = Or(And(q.p00, Set32(V(), kColourMask)), Shl32<kAlphaShift>(alpha));
    BlendSamples<V, kSpan>(dest, s, alpha, visible, lanes);
}

// ManySamples without the rounding multiply: each lerp in words, rounding
// to nearest, and the blend of the samples split as the lerps leave them
// (e the even bytes, o the odd ones, the alpha in o's high word), which is
// BlendSamples' blend without splitting the sample again.
template <typename V, Span kSpan>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void ManyWordSamples(uint32_t* dest, const Quad<V>& q, V fx, V fy,
                                                      V visible, V lanes) {
    const V evenMask = Set32(V(), kEvenBytes);
    const V r = Set32(V(), kLerpRound);
    const V word256 = Set16(V(), 256);
    const V gx = Sub16(word256, fx);
    const V gy = Sub16(word256, fy);
    const V e = LerpSum(LerpSum(And(q.p00, evenMask), And(q.p01, evenMask), fx, gx, r),
                        LerpSum(And(q.p10, evenMask), And(q.p11, evenMask), fx, gx, r), fy, gy, r);
    const V o = LerpSum(LerpSum(Shr16<8>(q.p00), Shr16<8>(q.p01), fx, gx, r),
                        LerpSum(Shr16<8>(q.p10), Shr16<8>(q.p11), fx, gx, r), fy, gy, r);
    // o is at most 0x00FF00FF: opaque exactly when above.
    const V opaque = Gt32(o, Set32(V(), 0x00FEFFFFu));
    V d;
    if constexpr (kSpan == Span::kMasked) {
        d = MaskLoad(dest, lanes);
    } else {
        d = LoadU(V(), dest);
    }
    const V blended = BlendChannels(d, e, o, Broadcast(Shr32<16>(o)));
    const V out = Select(visible, Select(opaque, Or(e, Shl16<8>(o)), blended), d);
    if constexpr (kSpan == Span::kMasked) {
        MaskStore(dest, lanes, out);
    } else {
        StoreU(dest, out);
    }
}

// SampleAndBlend lane by lane: samples the neighbourhoods with per-lane
// weights fx, fy (each in both words of its lane) and blends the samples
// into dest; lanes whose neighbourhood is transparent, or that are not set
// in lanes, keep their destination pixel. kIdentical: registers whose
// neighbourhoods are all identical take a shortcut (the other paths give
// the same pixels for them), worth it where such registers come in runs,
// as along the inside of a stroke drawn level; along rotated rows they are
// scattered and the test mispredicts more than the shortcut saves.
// kSkipEmpty: a register with no visible lane returns at once; without it
// it goes the way of one of many colours where kManyFirst, as most
// registers of a glyph of many colours do, with one test less to
// mispredict where strokes come and go every few registers, or (SSE2
// only, for a glyph likely of one colour) the way of one colour.
template <typename V, Span kSpan = Span::kWhole, bool kIdentical = true, bool kSkipEmpty = true,
          bool kManyFirst = !kSkipEmpty>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void SampleBlend(uint32_t* dest, const Quad<V>& q, V fx, V fy,
                                                  V lanes, const ManyConstants<V>& many = {}) {
    const V zero = Zero(V());
    const V any = Or(Or(q.p00, q.p01), Or(q.p10, q.p11));
    const V visible = And(lanes, Gt32(Shr32<kAlphaShift>(any), zero));
    if (kSkipEmpty && None(visible)) {
        return;
    }
    const V differ = Or(Or(Xor(q.p00, q.p01), Xor(q.p00, q.p10)), Xor(q.p00, q.p11));
    const V evenMask = Set32(V(), kEvenBytes);
    V s;
    V alpha;
    if (kIdentical && None(differ)) {
        s = q.p00; // identical neighbourhoods
        alpha = Shr32<kAlphaShift>(s);
        BlendSamples<V, kSpan, true>(dest, s, alpha, visible, lanes);
        return;
    }
    // One colour: the alpha lerp rounds down (r = 0), otherwise to nearest.
    const V oneColour = Eq32(And(differ, Set32(V(), kColourMask)), zero);
    if constexpr (Width<V>::kRoundingMultiply) {
        const V wx = Shl16<7>(fx);
        const V wy = Shl16<7>(fy);
        if (!kSkipEmpty && None(And(oneColour, visible))) {
            ManySamples<V, kSpan>(dest, q, wx, wy, visible, lanes, many);
            return;
        }
        if (Covers(oneColour, visible)) {
            // Text is mostly one colour per glyph: p00's, and the alpha alone.
            OneColourSamples<V, kSpan>(dest, q, wx, wy, visible, lanes);
            return;
        }
        if (None(And(oneColour, visible))) {
            ManySamples<V, kSpan>(dest, q, wx, wy, visible, lanes, many);
            return;
        }
    } else if constexpr (!kIdentical) {
        // Without the rounding multiply, along rows that leave out the
        // identical test (the turned rows; the level rows' loops, short of
        // registers, run slower with more ways): the same two shortcuts, the
        // alpha lerps of one colour rounding down through the high half,
        // the lerps of many all rounding to nearest in words.
        if (kManyFirst && None(And(oneColour, visible))) {
            ManyWordSamples<V, kSpan>(dest, q, fx, fy, visible, lanes);
            return;
        }
        if (Covers(oneColour, visible)) {
            OneColourSamples<V, kSpan>(dest, q, Shl16<7>(fx), Shl16<7>(fy), visible, lanes);
            return;
        }
        if (None(And(oneColour, visible))) {
            ManyWordSamples<V, kSpan>(dest, q, fx, fy, visible, lanes);
            return;
        }
    }
    {
        const V roundEven = Set32(V(), kLerpRound);
        const V roundOdd = Sub32(roundEven, And(oneColour, Set32(V(), 0x00800000u)));
        // Where the four colours agree the even bytes are p00's own.
        const V e = Covers(oneColour, visible)
                        ? And(q.p00, evenMask)
                        : Lerp(Lerp(And(q.p00, evenMask), And(q.p01, evenMask), fx, roundEven),
                               Lerp(And(q.p10, evenMask), And(q.p11, evenMask), fx, roundEven), fy,
                               roundEven);
        const V o = Lerp(Lerp(Shr16<8>(q.p00), Shr16<8>(q.p01), fx, roundOdd),
                         Lerp(Shr16<8>(q.p10), Shr16<8>(q.p11), fx, roundOdd), fy, roundOdd);
        s = Or(e, Shl16<8>(o));
        alpha = Shr32<16>(o);
    }
    BlendSamples<V, kSpan>(dest, s, alpha, visible, lanes);
}

// Blends samples s (alpha alone in each lane of alpha) into dest where
// visible; the other lanes keep their pixels (those not in lanes are not
// touched). kMostlyOpaque: the samples are likely all opaque (identical
// neighbourhoods, the inside of a stroke), worth a test that skips the
// blend. Elsewhere a register of only opaque samples is too rare and too
// scattered for the test to pay for its mispredictions.
template <typename V, Span kSpan, bool kMostlyOpaque>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void BlendSamples(uint32_t* dest, V s, V alpha, V visible,
                                                   V lanes) {
    const V evenMask = Set32(V(), kEvenBytes);
    const V lowByte = Set32(V(), 0xFFu);
    const V opaque = Eq32(alpha, lowByte);
    if (kMostlyOpaque && Covers(opaque, lanes)) {
        // Every sample opaque: the destination is neither read nor blended.
        if constexpr (kSpan == Span::kWithin) {
            StoreU(dest, Select(lanes, s, LoadU(V(), dest)));
        } else if constexpr (kSpan == Span::kMasked) {
            MaskStore(dest, lanes, s);
        } else {
            StoreU(dest, s);
        }
        return;
    }
    V d;
    if constexpr (kSpan == Span::kMasked) {
        d = MaskLoad(dest, lanes);
    } else {
        d = LoadU(V(), dest);
    }
    const V blended = BlendChannels(d, And(s, evenMask), Shr16<8>(s), Broadcast(alpha));
    const V out = Select(visible, Select(opaque, s, blended), d);
    if constexpr (kSpan == Span::kMasked) {
        MaskStore(dest, lanes, out);
    } else {
        StoreU(dest, out);
    }
}

template <typename V, bool kIdentical = true, bool kSkipEmpty = true>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void SampleBlend(uint32_t* dest, const Quad<V>& q, V fx, V fy) {
    SampleBlend<V, Span::kWhole, kIdentical, kSkipEmpty>(dest, q, fx, fy, Set32(V(), 0xFFFFFFFFu));
}

// Both bilinear weights 255: where a glyph sits on whole pixels, the
// mapping's just-under-half-pixel offset puts every point at fraction
// 0xFFxx. Per channel the lerp is then
//     lerp(p, q, 255, 128) = q - [q - p >= 129] + [p - q >= 128]
//     lerp(p, q, 255, 0)   = q - [q > p]
// (p + floor((255 (q - p) + r) / 256) with |q - p| <= 255), so a sample
// takes a few byte operations on all four channels at once instead of
// multiplies in 16-bit words: the same pixels as SampleBlend with
// fx = fy = 255.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V Lerp255(V p, V q) {
    const V zero = Zero(V());
    const V down = Gt8(zero, SubSat8(SubSat8(q, p), Set32(V(), 0x01010101u)));
    const V up = Gt8(zero, SubSat8(p, q));
    return Sub8(Add8(q, down), up);
}
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V Lerp255Down(V p, V q) {
    return Sub8(q, Min8(SubSat8(q, p), Set32(V(), 0x01010101u)));
}

template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void SampleBlendWhole(uint32_t* dest, const Quad<V>& q) {
    const V zero = Zero(V());
    const V any = Or(Or(q.p00, q.p01), Or(q.p10, q.p11));
    const V visible = Gt32(Shr32<kAlphaShift>(any), zero);
    if (None(visible)) {
        return;
    }
    const V differ = Or(Or(Xor(q.p00, q.p01), Xor(q.p00, q.p10)), Xor(q.p00, q.p11));
    // One colour: the alpha rounds down; the colour bytes come out as the
    // common colour either way.
    const V oneColour = Eq32(And(differ, Set32(V(), kColourMask)), zero);
    const V alphaByte = Set32(V(), 0xFF000000u);
    const V down = Lerp255Down(Lerp255Down(q.p00, q.p01), Lerp255Down(q.p10, q.p11));
    // Text is mostly one colour per glyph: its colour is p00's own.
    const V s = Covers(oneColour, visible)
                    ? Select(alphaByte, down, q.p00)
                    : Select(And(oneColour, alphaByte), down,
                             Lerp255(Lerp255(q.p00, q.p01), Lerp255(q.p10, q.p11)));
    BlendSamples<V, Span::kWhole>(dest, s, Shr32<kAlphaShift>(s), visible, Set32(V(), 0xFFFFFFFFu));
}

// The points (u, v), (u + du, v + dv), ... of one register, sampled at
// their weights and blended.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void
SampleBlendAt(uint32_t* dest, V uu, V vv, const uint8_t* pixels, ptrdiff_t pitch, V pitchWords) {
    const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
    SampleBlend(dest, q, WeightWords(uu), WeightWords(vv));
}

// The neighbourhoods of the points i .. i + lanes - 1 of a translated run:
// their pixels and right neighbours in the scratch rows row0 and row1.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE Quad<V> RunQuad(const uint8_t* row0, const uint8_t* row1,
                                                 int32_t i) {
    return Quad<V>{LoadU(V(), row0 + 4 * i), LoadU(V(), row0 + 4 * i + 4), LoadU(V(), row1 + 4 * i),
                   LoadU(V(), row1 + 4 * i + 4)};
}

// A run of count >= lanes points, each one pixel right of the one before
// (a translation): the weights are the same for every pixel and the
// neighbours are consecutive pixels, loaded straight from the two scratch
// rows from row0 and row1. The last partial register is drawn as the run's
// last lanes pixels, the lanes drawn already written back as they are now.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void DrawTranslatedTail(uint32_t* dest, int32_t count, int32_t i,
                                                         const uint8_t* row0, const uint8_t* row1,
                                                         V fx, V fy) {
    constexpr int32_t kLanes = Width<V>::kLanes;
    const int32_t first = count - kLanes;
    const V lanes = Gt32(Lanes(V(), static_cast<uint32_t>(first), 1u),
                         Set32(V(), static_cast<uint32_t>(i - 1)));
    SampleBlend<V, Span::kWithin>(dest + first, RunQuad<V>(row0, row1, first), fx, fy, lanes);
}

template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void DrawTranslatedRun(uint32_t* dest, int32_t count,
                                                        const uint8_t* row0, const uint8_t* row1,
                                                        V fx, V fy, bool whole, int32_t start = 0) {
    constexpr int32_t kLanes = Width<V>::kLanes;
    int32_t i = start; // the points before it are drawn already
    // Without the pairs (SSE2) every row of a translation comes here: a
    // loop for each kind of weights, so that no register tests which.
    // With them, only the rows the pairs leave, and the pairs' loop is
    // better off without a second loop in its code.
    if constexpr (Width<V>::kRoundingMultiply) {
        for (; i + kLanes <= count; i += kLanes) {
            if (whole) {
                SampleBlendWhole(dest + i, RunQuad<V>(row0, row1, i));
            } else {
                SampleBlend(dest + i, RunQuad<V>(row0, row1, i), fx, fy);
            }
        }
    } else if (whole) {
        for (; i + kLanes <= count; i += kLanes) {
            SampleBlendWhole(dest + i, RunQuad<V>(row0, row1, i));
        }
    } else {
        for (; i + kLanes <= count; i += kLanes) {
            SampleBlend(dest + i, RunQuad<V>(row0, row1, i), fx, fy);
        }
    }
    if (i < count) {
        DrawTranslatedTail(dest, count, i, row0, row1, fx, fy);
    }
}

// The constants of the pairs of rows, made once per glyph and kept: the
// compiler would otherwise build them again (a few instructions each) at
// every pair, whose loop keeps them on the stack anyway.
template <typename V> struct PairConstants {
    TEXTFX_SIMD TEXTFX_RASTER_INLINE PairConstants()
        : opaque(KeptValue(Set32(V(), kOpaque))), colour(KeptValue(Set32(V(), kColourMask))),
          even(KeptValue(Set32(V(), kEvenBytes))), byte1(KeptValue(Set32(V(), kByte1))),
          word256(KeptValue(Set16(V(), 256))) {}
    V opaque, colour, even, byte1, word256;
};

// BlendManySamples of a whole register as BlendChannels' weighted sum
// d (256 - a) + s a: the odd channel's sum then needs no shift down and
// back, its high byte is taken as it stands, for two more multiplies,
// which the pairs of rows have to spare.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void BlendSplitSamples(uint32_t* dest, V e, V o, V visible,
                                                        const PairConstants<V>& k) {
    const V d = LoadU(V(), dest);
    const V a = HighWords(o);
    // The alpha 255 in both words: the mask of the even bytes, already at hand.
    const V opaque = Eq32(a, k.even);
    // o's high words (the alphas) wrap in the blend, and are left out.
    const V blended = BlendChannels(d, e, o, a, k.even, k.byte1, k.word256);
    const V out = Select(visible, Select(opaque, Or(e, Shl16<8>(o)), blended), d);
    StoreU(dest, out);
}

// One register of two destination rows of a level glyph (b = 0), points
// in the same columns, the second row's scratch rows either the first's
// (kSame, the glyph scaled up) or one row lower. Scratch rows x, y and z,
// each as its pixels and their right neighbours: the first row samples
// (x, y) with vertical weight fy0, the second (x, y) with fy1 if kSame,
// else (y, z); wx, wy0 and wy1 are 128 times the horizontal weights, fy0
// and fy1. Where no visible lane of either has one colour, all of them
// round to nearest, and the horizontal lerps serve both rows. Otherwise
// nothing is drawn and the result is false: the rows go on one by one
// (SampleBlend), which a glyph of one colour does from its first such
// register on. Only the lanes set in lanes are drawn; the others write
// back the pixels they read (Span::kWithin). Needs the rounding multiply
// (AVX2).
template <typename V, bool kSame>
TEXTFX_SIMD TEXTFX_RASTER_INLINE bool
SampleBlendRowPair(uint32_t* dest0, uint32_t* dest1, V x0, V x1, V y0, V y1, V z0, V z1, V wx,
                   V wy0, V wy1, const PairConstants<V>& k, V lanes = Set32(V(), 0xFFFFFFFFu)) {
    const V zero = Zero(V());
    const V anyX = Or(x0, x1);
    const V anyY = Or(y0, y1);
    const V anyZ = Or(z0, z1);
    // Transparent throughout, as much of a glyph of text is: one test of
    // the alpha bits of the lanes drawn.
    if (Disjoint(kSame ? Or(anyX, anyY) : Or(Or(anyX, anyY), anyZ), And(lanes, k.opaque))) {
        return true;
    }
    const V visible0 = And(lanes, Gt32(Shr32<kAlphaShift>(Or(anyX, anyY)), zero));
    const V visible1 =
        kSame ? visible0 : And(lanes, Gt32(Shr32<kAlphaShift>(Or(anyY, anyZ)), zero));
    const V colourMask = k.colour;
    const V acrossY = Xor(y0, y1);
    if constexpr (kSame) {
        const V one = Eq32(And(Or(Or(Xor(x0, x1), Xor(x0, y0)), acrossY), colourMask), zero);
        if (!None(And(one, visible0))) {
            return false;
        }
    } else {
        // Both neighbourhoods hold y0 and y1: one of one colour needs those
        // alike, which colours changing from column to column rule out at
        // once; then x0 or z0 like y0. Those tests for both rows at once,
        // and the exact one only where they find a visible lane.
        const V visible = Or(visible0, visible1);
        if (!None(And(Eq32(And(acrossY, colourMask), zero), visible))) {
            const V nearX = And(Xor(x0, y0), colourMask);
            const V nearZ = And(Xor(y0, z0), colourMask);
            const V maybe = Eq32(And(Or(acrossY, MinU32(nearX, nearZ)), colourMask), zero);
            if (!None(And(maybe, visible))) {
                const V one0 = Eq32(And(Or(Or(Xor(x0, x1), nearX), acrossY), colourMask), zero);
                const V one1 = Eq32(And(Or(Or(Xor(z0, z1), nearZ), acrossY), colourMask), zero);
                if (!None(Or(And(one0, visible0), And(one1, visible1)))) {
                    return false;
                }
            }
        }
    }
    const V evenMask = k.even;
    const V xE = LerpNear(And(x0, evenMask), And(x1, evenMask), wx);
    const V xO = LerpNear(Shr16<8>(x0), Shr16<8>(x1), wx);
    const V yE = LerpNear(And(y0, evenMask), And(y1, evenMask), wx);
    const V yO = LerpNear(Shr16<8>(y0), Shr16<8>(y1), wx);
    // The second row's lower lerps: y's again, or z's.
    const V lowE = kSame ? yE : LerpNear(And(z0, evenMask), And(z1, evenMask), wx);
    const V lowO = kSame ? yO : LerpNear(Shr16<8>(z0), Shr16<8>(z1), wx);
    // A row with no visible lane writes back the pixels it read.
    BlendSplitSamples(dest0, LerpNear(xE, yE, wy0), LerpNear(xO, yO, wy0), visible0, k);
    BlendSplitSamples(dest1, LerpNear(kSame ? xE : yE, lowE, wy1),
                      LerpNear(kSame ? xO : yO, lowO, wy1), visible1, k);
    return true;
}

// The registers of DrawTranslatedRun of two destination rows that
// SampleBlendRowPair draws, dest0 over scratch rows row0 and row0 + pitch,
// dest1 one row below over row0 + pitch and row0 + 2 pitch (count of at
// least a register). Returns how many points of each row are drawn: count,
// or a multiple of the lanes where a register was declined. wx and wy:
// 128 times the weights.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE int32_t DrawTranslatedRowPair(uint32_t* dest0, uint32_t* dest1,
                                                               int32_t count, const uint8_t* row0,
                                                               ptrdiff_t pitch, V wx, V wy,
                                                               const PairConstants<V>& k) {
    constexpr int32_t kLanes = Width<V>::kLanes;
    const uint8_t* const row1 = row0 + pitch;
    const uint8_t* const row2 = row1 + pitch;
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        if (!SampleBlendRowPair<V, false>(dest0 + i, dest1 + i, LoadU(V(), row0 + 4 * i),
                                          LoadU(V(), row0 + 4 * i + 4), LoadU(V(), row1 + 4 * i),
                                          LoadU(V(), row1 + 4 * i + 4), LoadU(V(), row2 + 4 * i),
                                          LoadU(V(), row2 + 4 * i + 4), wx, wy, wy, k)) {
            return i;
        }
    }
    if (i < count) {
        // The last partial register as the run's last lanes points, the
        // lanes drawn already written back as they are: a glyph a few
        // registers wide spends as much on its tails as on the rest.
        const int32_t first = count - kLanes;
        const V lanes = Gt32(Lanes(V(), static_cast<uint32_t>(first), 1u),
                             Set32(V(), static_cast<uint32_t>(i - 1)));
        if (SampleBlendRowPair<V, false>(
                dest0 + first, dest1 + first, LoadU(V(), row0 + 4 * first),
                LoadU(V(), row0 + 4 * first + 4), LoadU(V(), row1 + 4 * first),
                LoadU(V(), row1 + 4 * first + 4), LoadU(V(), row2 + 4 * first),
                LoadU(V(), row2 + 4 * first + 4), wx, wy, wy, k, lanes)) {
            return count;
        }
    }
    return i;
}

// DrawTranslatedRun for the rows of a translated glyph: the weights of
// its points are the same in every row, those of (u, v). With the
// rounding multiply, two rows one scratch row apart may go together
// (Pair).
template <typename V> struct TranslatedRun {
    static constexpr bool kPairs = Width<V>::kRoundingMultiply;
    TEXTFX_SIMD TEXTFX_RASTER_INLINE TranslatedRun(uint32_t u, uint32_t v, ptrdiff_t rowPitch)
        : fx(Broadcast(Set32(V(), (u >> kWeightShift) & 0xFFu))),
          fy(Broadcast(Set32(V(), (v >> kWeightShift) & 0xFFu))), wx(Shl16<7>(fx)),
          wy(Shl16<7>(fy)), whole(((u & v) >> kWeightShift & 0xFFu) == 0xFFu), pitch(rowPitch) {}
    TEXTFX_SIMD TEXTFX_RASTER_INLINE void operator()(uint32_t* dest, int32_t count,
                                                     const uint8_t* row0) const {
        DrawTranslatedRun(dest, count, row0, row0 + pitch, fx, fy, whole);
    }
    // Rows dest0 and dest1, the second one destination row and one
    // scratch row below the first. False where a register could not be
    // drawn as a pair.
    TEXTFX_SIMD TEXTFX_RASTER_INLINE bool Pair(uint32_t* dest0, uint32_t* dest1, int32_t count,
                                               const uint8_t* row0) const {
        int32_t drawn = 0;
        if constexpr (kPairs) {
            if (!whole) {
                drawn = DrawTranslatedRowPair(dest0, dest1, count, row0, pitch, wx, wy, constants);
            }
        }
        DrawTranslatedRun(dest0, count, row0, row0 + pitch, fx, fy, whole, drawn);
        DrawTranslatedRun(dest1, count, row0 + pitch, row0 + 2 * pitch, fx, fy, whole, drawn);
        constexpr int32_t kLanes = Width<V>::kLanes;
        return whole || drawn + kLanes > count;
    }
    V fx, fy;
    V wx, wy; // 128 fx and 128 fy, for the pairs, made once per glyph
    bool whole;
    ptrdiff_t pitch;
    // Only the pairs use them.
    struct NoPairs {};
    std::conditional_t<kPairs, PairConstants<V>, NoPairs> constants;
};

// Whether a row kernel K draws two rows at once too (K::kPairs, K::Pair).
template <typename K, typename = void> struct RowPairs { static constexpr bool kValue = false; };
template <typename K> struct RowPairs<K, std::void_t<decltype(K::kPairs)>> {
    static constexpr bool kValue = K::kPairs;
};

// PrefetchRun for rows whose runs all span the same columns, the hints
// offsets worked out once per glyph: a row's loop over its lines costs a
// hint and a count, not a clamp and a bound read back each. The same
// lines: every kPixelsPerLine pixels from the run's first, and its last
// pixel; three hints without a loop for a run of a glyph of text.
struct LevelHints {
    TEXTFX_RASTER_INLINE LevelHints(const GlyphRows& job, const InsideRun& run)
        : first(Offset(job, run.first)),
          middle(Offset(job, run.first + kPixelsPerLine < run.end ? run.first + kPixelsPerLine
                                                                  : run.end - 1)),
          last(Offset(job, run.end - 1)),
          lines((run.end - run.first + kPixelsPerLine - 1) / kPixelsPerLine),
          end(job.height - kPrefetchRows) {}
    static TEXTFX_RASTER_INLINE ptrdiff_t Offset(const GlyphRows& job, int32_t x) {
        return 4 * static_cast<ptrdiff_t>(x) + kPrefetchRows * job.destPitch;
    }
    TEXTFX_RASTER_INLINE void operator()(int32_t y, const uint8_t* row) const {
#if defined(__GNUC__)
        if (y < end) {
            if (lines <= 2) {
                __builtin_prefetch(row + first, 1, 3);
                __builtin_prefetch(row + middle, 1, 3);
            } else {
                const uint8_t* p = row + first;
                for (int32_t k = 0; k < lines; ++k, p += 4 * kPixelsPerLine) {
                    __builtin_prefetch(p, 1, 3);
                }
            }
            __builtin_prefetch(row + last, 1, 3);
        }
#else
        (void)y;
        (void)row;
#endif
    }
    ptrdiff_t first, middle, last;
    int32_t lines, end;
};

// Every row of a glyph that is not rotated (b = 0): its points move by a
// along a row and by a from row to row, u does not change from row to row
// and v not along a row. So every row that is inside at all (its v within
// the image) has the same run of columns, found once; a row costs a
// compare and its run. src is the image the kernels read (the scratch
// image, or a plane of the same geometry). drawRun(dest, count, before,
// after, u, v) is the variant's run kernel; translations (a = one pixel)
// of at least a register use drawTranslated(dest, count, at) instead, at
// being the pixel of src under the run's first point: their weights are
// the same in every row, those of job.u and job.v. A kernel with pairs
// (RowPairs) draws a row and the next together, through its Pair, where
// the next one's scratch rows are the same or one lower.
// The rows of DrawLevelRows for a translation, with its kernel draw that
// takes the run's first pixel of src (column: the pixel of row 0 under the
// run's first point). Its rows step by one scratch row, so those inside
// the image come in one run of rows, each row's first pixel a pitch below
// the one before's, and they pair up to the last (while the kernel's pairs
// go on): the row loop keeps to that, without the tests of every row that
// a scaled glyph's rows need.
template <typename V, typename Kernel>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void
DrawTranslatedRows(const GlyphRows& job, const ScratchView& src, const InsideRun& run,
                   const uint8_t* column, Kernel& draw) {
    const int32_t count = run.end - run.first;
    const LevelHints hint(job, run);
    uint8_t* row = reinterpret_cast<uint8_t*>(job.dest);
    uint32_t v = job.v;
    bool pairing = RowPairs<Kernel>::kValue;
    int32_t y = 0;
    while (y < job.height) {
        // The rows outside the image, above or below it.
        for (; y < job.height && v > src.vMax; ++y, row += job.destPitch, v += kFixedOne) {
        }
        const uint8_t* at = column + static_cast<ptrdiff_t>(v >> kFixedShift) * src.pitch;
        // v is at most vMax, below 2^31: a row's next never wraps.
        for (; y < job.height && v <= src.vMax; at += src.pitch) {
            hint(y, row);
            uint32_t* const dest = reinterpret_cast<uint32_t*>(row) + run.first;
            if constexpr (RowPairs<Kernel>::kValue) {
                if (pairing && y + 1 < job.height && v + kFixedOne <= src.vMax) {
                    uint8_t* const next = row + job.destPitch;
                    hint(y + 1, next);
                    pairing =
                        draw.Pair(dest, reinterpret_cast<uint32_t*>(next) + run.first, count, at);
                    y += 2;
                    row = next + job.destPitch;
                    v += 2 * kFixedOne;
                    at += src.pitch;
                    continue;
                }
            }
            draw(dest, count, at);
            ++y;
            row += job.destPitch;
            v += kFixedOne;
        }
    }
}

// The rows of DrawLevelRows with its run kernel draw, those of a glyph
// scaled (translations have DrawTranslatedRows): a loop of its own, as a
// translation's registers and a scaled row's would share the loop's
// registers otherwise.
template <typename V, typename Kernel>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void
DrawLevelRowsWith(const GlyphRows& job, const ScratchView& src, const InsideRun& run, uint32_t u,
                  Kernel& draw) {
    constexpr int32_t kLanes = Width<V>::kLanes;
    const int32_t count = run.end - run.first;
    const int32_t after = job.width - run.end;
    uint8_t* row = reinterpret_cast<uint8_t*>(job.dest);
    uint32_t v = job.v;
    // Until a pair finds a visible neighbourhood of one colour: then the
    // glyph is likely of one colour, or has patches of it, and its rows go
    // one by one.
    bool pairing = true;
    const uint32_t step = job.a;
    const LevelHints hint(job, run);
    for (int32_t y = 0; y < job.height; ++y, row += job.destPitch, v += step) {
        if (v > src.vMax) {
            continue;
        }
        hint(y, row);
        uint32_t* dest = reinterpret_cast<uint32_t*>(row) + run.first;
        if constexpr (RowPairs<Kernel>::kValue) {
            // The next row, when it is inside too, one scratch row lower or
            // (only scaled up) on the same scratch rows, may go with this
            // one. v is below 2^31: the sum wraps only for a step back,
            // which never pairs. A row of one register and a tail saves
            // less than the pair's set-up and its unpredictable test.
            const uint32_t next = v + step;
            if (pairing && y + 1 < job.height && next <= src.vMax && next >= v &&
                (next >> kFixedShift) - (v >> kFixedShift) <= 1u && count >= 2 * kLanes) {
                ++y;
                row += job.destPitch;
                hint(y, row);
                uint32_t* const below = reinterpret_cast<uint32_t*>(row) + run.first;
                pairing = draw.Pair(dest, below, count, run.first, after, u, v, next);
                v = next;
                continue;
            }
        }
        draw(dest, count, run.first, after, u, v);
    }
}

template <typename V, typename RunKernel, typename TranslatedKernel>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void DrawLevelRows(const GlyphRows& job, const ScratchView& src,
                                                    RunKernel drawRun,
                                                    TranslatedKernel drawTranslated) {
    constexpr int32_t kLanes = Width<V>::kLanes;
    const uint32_t du = job.a;
    // The columns alone: the other coordinate held at 0, always inside.
    const InsideRun run = FindInsideRun(job.width, job.u, 0u, du, 0u, src.uMax, 0u);
    if (run.first >= run.end) {
        return;
    }
    PrefetchArea(job);
    const uint32_t u = job.u + static_cast<uint32_t>(run.first) * du;
    if (du == kFixedOne && run.end - run.first >= kLanes) {
        const uint8_t* const column = src.pixels + static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        DrawTranslatedRows<V>(job, src, run, column, drawTranslated);
    } else {
        DrawLevelRowsWith<V>(job, src, run, u, drawRun);
    }
}

// The last 1 .. lanes - 1 pixels of a run through a small buffer, the
// missing lanes repeating the run's last point, so that every lane reads
// inside the scratch image and nothing beyond the run is read or written
// in the destination.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void DrawTail(uint32_t* dest, int32_t rest, uint32_t u, uint32_t v,
                                               uint32_t du, uint32_t dv, const uint8_t* pixels,
                                               ptrdiff_t pitch, V pitchWords) {
    constexpr int kLanes = Width<V>::kLanes;
    const uint32_t lastU = u + static_cast<uint32_t>(rest - 1) * du;
    const uint32_t lastV = v + static_cast<uint32_t>(rest - 1) * dv;
    const V valid = FirstLanes(V(), rest);
    const V uu = Select(valid, Lanes(V(), u, du), Set32(V(), lastU));
    const V vv = Select(valid, Lanes(V(), v, dv), Set32(V(), lastV));
    // Unrolled: a loop here would become a call to memcpy.
    alignas(32) uint32_t buffer[kLanes];
#pragma GCC unroll 8
    for (int k = 0; k < kLanes; ++k) {
        buffer[k] = k < rest ? dest[k] : 0u;
    }
    SampleBlendAt(buffer, uu, vv, pixels, pitch, pitchWords);
#pragma GCC unroll 8
    for (int k = 0; k < kLanes; ++k) {
        if (k < rest) {
            dest[k] = buffer[k];
        }
    }
}

// One register of FillRun.
template <typename V, bool kScale>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void FillLanes(uint32_t* dest, const uint32_t* source, V factor) {
    const V p = LoadU(V(), source);
    const V colour = And(p, Set32(V(), kColourMask));
    if constexpr (kScale) {
        StoreU(dest, Or(colour, Shl32<24>(Shr32<8>(Mul16(Shr32<24>(p), factor)))));
    } else {
        StoreU(dest, colour);
    }
}

// The scratch pixels of count glyph pixels: alpha scaled by m / 256 (the
// reference's ScaleAlpha; alpha * m <= 255 * 256 fits the low word of each
// lane), or only the colour without kScale (the border rows). A row
// narrower than a register goes pixel by pixel; otherwise the last,
// partial register overlaps the one before, which writes the same values.
template <typename V, bool kScale>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void FillRun(uint32_t* dest, const uint32_t* source,
                                              uint32_t count, uint32_t m) {
    constexpr uint32_t kLanes = Width<V>::kLanes;
    if (count < kLanes) {
        for (uint32_t k = 0; k < count; ++k) {
            dest[k] = kScale ? ScaleAlpha(source[k], m) : source[k] & kColourMask;
        }
        return;
    }
    const V factor = Set32(V(), m);
    uint32_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        FillLanes<V, kScale>(dest + k, source + k, factor);
    }
    if (k < count) {
        FillLanes<V, kScale>(dest + count - kLanes, source + count - kLanes, factor);
    }
}

// FillScratchReference: the glyph's rows with their opacity and two border
// pixels each, then the border rows above and below.
template <typename V>
TEXTFX_SIMD TEXTFX_RASTER_INLINE void FillScratchLanes(const ScratchFill& job) {
    const uint32_t w = job.width;
    for (uint32_t r = 0; r < job.height; ++r) {
        const uint32_t* source = GlyphRow(job, r);
        uint32_t* dest = ScratchRow(job, r + 1);
        if (job.m == 256u) {
            std::memcpy(dest + 1, source, static_cast<size_t>(w) * sizeof(uint32_t));
        } else {
            FillRun<V, true>(dest + 1, source, w, job.m);
        }
        // The border keeps the colour of its neighbour, which the scaling
        // left unchanged: no need to read the row back.
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t* source = GlyphRow(job, side == 0 ? 0 : job.height - 1);
        uint32_t* dest = ScratchRow(job, side == 0 ? 0 : job.height + 1);
        FillRun<V, false>(dest + 1, source, w, 0);
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
}

// The blur's BlendOver of a register of sources over the destination pixels.
template <typename V> TEXTFX_SIMD TEXTFX_RASTER_INLINE V Over(V d, V s) {
    const V byte = Set32(V(), 0xFFu);
    const V evenMask = Set32(V(), kEvenBytes);
    const V keep = Eq32(Shr32<25>(s), Zero(V()));
    // Unsigned s >= 0xFE000001 as a signed comparison.
    const V copy = Gt32(Xor(s, Set32(V(), 0x80000000u)), Set32(V(), 0x7E000000u));
    const V k = Broadcast(Sub32(byte, Shr32<24>(s)));
    const V dEven = And(d, evenMask);
    const V dOdd = And(Shr32<8>(d), byte);
    const V rEven = And(Add16(Shr16<8>(Mul16(dEven, k)), And(s, evenMask)), evenMask);
    const V rOdd = And(Add16(Shr16<8>(Mul16(dOdd, k)), And(Shr32<8>(s), byte)), byte);
    const V over = Or(rEven, Shl32<8>(rOdd));
    return Select(keep, d, Select(copy, s, over));
}
