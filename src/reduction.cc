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
  // Equal secants divide by zero on purpose: the figures then print as inf or nan.
  r.bc = (m2 - m1) / (r.sec1 - r.sec2);
  r.m0 = (r.sec1 - 1) * r.bc + m1;
  r.mbol = r.m0 + r.bc;
  return r;
}
