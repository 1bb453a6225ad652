// Easing curves: progress 0..1 in, shaped progress out (not clamped).
#pragma once

#include <cstdint>

#include "host/C4Vector.h"

class CInterpolator {
public:
    virtual double Evaluate(double t) const = 0;

protected:
    CInterpolator() = default;
    CInterpolator(const CInterpolator&) = default;
    CInterpolator& operator=(const CInterpolator&) = default;
    ~CInterpolator() = default;
};

// 3t^2 - 2t^3.
class CInterpSmooth : public CInterpolator {
public:
    double Evaluate(double t) const override;
};

// Cubic from 0 to 1 with the given end slopes.
class CInterpHermiteSpline : public CInterpolator {
public:
    CInterpHermiteSpline(double startSlope, double endSlope);
    void Setup();
    double Evaluate(double t) const override;

    C4Vector coefficients; // powers 1, t, t^2, t^3
    double startTangent;
    double endTangent;
};

// A damped spring released from 0 towards 1 whose envelope has decayed to
// residual at t = 1.
class CInterpHookeSpring : public CInterpolator {
public:
    explicit CInterpHookeSpring(double k = 0.25, double d = 0.4, double m = 1.0, double r = 0.001);
    void Setup();
    double Evaluate(double t) const override;

    double stiffness;
    double damping;
    double mass;
    double residual;
    double timeScale;
    double frequency;
};

// Smoothstep plus a cosine swing weighted by a parabola that vanishes at both ends.
class CInterpWave : public CInterpolator {
public:
    double Evaluate(double t) const override;
};

// One curve evaluated at many arguments in a row, runs of them equal (the
// glyphs a sweep holds at its start or its end): an argument equal bit for
// bit to the one before gives the value already found, the same value a
// fresh evaluation gives, since the curves keep no state.
class CEvaluationMemo {
public:
    explicit CEvaluationMemo(const CInterpolator& of) : curve(of) {}
    double Evaluate(double t);

private:
    const CInterpolator& curve;
    uint64_t lastBits = 0;
    double lastValue = 0.0;
    bool valid = false;
};
