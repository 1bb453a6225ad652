// Sine, cosine and arctangent evaluated with basic IEEE operations only, so
// that every target gets the same bits (platform maths libraries differ in
// the last place, which would move pixels).
#pragma once

namespace trig {

double Sin(double x);
double Cos(double x);
// Cos(x) and Sin(x), bit for bit, from one argument reduction.
void CosSin(double x, double* c, double* s);
// Angle of the vector (x, y) in -pi..pi, with the usual signed-zero rules.
double Atan2(double y, double x);

} // namespace trig
