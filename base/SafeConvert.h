// Float-to-integer conversions with a defined result for every input: the
// language leaves a non-number or an out-of-range value undefined, and such
// values can come from any host input.
#pragma once

#include <cstdint>
#include <cstring>

// Truncation toward zero; a non-number gives 0, values beyond the 32-bit
// range give its nearest end.
// The values that truncate into the range are tested first: every glyph
// converts several bounds a frame, nearly all of them in range, and the
// other cases cost only the comparisons that find them.
inline int32_t TruncSaturate(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) {
        return static_cast<int32_t>(v);
    }
    if (!(v == v)) {
        return 0;
    }
    return v > 0.0 ? INT32_MAX : INT32_MIN;
}

// True when v is a number that truncates to a 32-bit integer without
// saturating.
inline bool FitsInt32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// The nearest 32-bit integer to v: sums of 32-bit coordinates formed in 64
// bits are brought back without wrapping.
inline int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// The exact bits of a value, for keys that must tell apart what == does
// not (0 and -0) and find a non-number equal to itself.
inline uint32_t BitsOf(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
inline uint64_t BitsOf(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
