/*
 * Takes the secants of two zenith angles and draws a line through the magnitudes against them,
 * extrapolated to secants 1 and 0.
 */
#include "reduction.h"

#include <cmath>

Reduction reduce(double alpha1, double alpha2, double m1, double m2) {
  Reduction r;
  r.alpha1rad = kRadiansPerDegree * alpha1;
  r.alpha2rad = kRadiansPerDegree * alpha2;
  r.cos1 = std::cos(r.alpha1rad);
  r.cos2 = std::cos(r.alpha2rad);
  r.sec1 = secant_air_mass(alpha1);
  r.sec2 = secant_air_mass(alpha2);
  const TwoPointLine line = two_point_line(r.sec1, r.sec2, m1, m2);
  r.bc = line.bc;
  r.m0 = line.m0;
  r.mbol = line.mbol;
  return r;
}

TwoPointLine two_point_line(double x1, double x2, double m1, double m2) {
  TwoPointLine line;
  // Secants 1 and 2 with magnitudes 5 and 5.3 give bc -0.3, m0 5 and mbol 4.7.
  line.bc = (m2 - m1) / (x1 - x2);
  line.m0 = (x1 - 1) * line.bc + m1;
  line.mbol = line.m0 + line.bc;
  return line;
}
