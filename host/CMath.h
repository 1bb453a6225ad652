// Scalar maths of the engine. Every function gives the same bits on every
// target: square roots are the IEEE operations, log2_ and exp2_ are the
// engine's own polynomial evaluations rather than the platform library's.
#pragma once

#include "host/ZelphApi.h"

class ZELPH_API CMath {
public:
    static float sqrt_(float v);
    static double sqrt_(double v);
    // 1 / sqrt(v), computed in double and rounded to float.
    static float sqrtinv_(float v);
    static double log2_(double v);
    static double exp2_(double v);

    static constexpr double pi_ = 3.14159265358979323846;
};
