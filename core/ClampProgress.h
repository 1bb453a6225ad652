// Per-glyph progress is clamped to 0..1 before it drives a curve or a
// setter; a value that is not a number (0/0 at a focal point, x / 0 for a
// last glyph at x 0) counts as 0.
#pragma once

inline float ClampProgress(double v) {
    if (!(v > 0.0)) {
        return 0.0f;
    }
    return v > 1.0 ? 1.0f : static_cast<float>(v);
}
