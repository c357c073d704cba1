// Reduction of two observations of one star to its magnitude at the zenith and above the
// atmosphere, shared by every mode.
#ifndef ZENICORR_REDUCTION_H_
#define ZENICORR_REDUCTION_H_

#include <cmath>

// Degrees to radians, from the five-decimal pi of the method's source (0x3F91DF45A50DE270).
// The printed figures depend on it: the full-precision factor prints other secants.
constexpr double kRadiansPerDegree = 3.14159 / 180;

// The secant of an angle in radians.
inline double sec(double a) { return 1 / std::cos(a); }

// The air mass of a zenith angle in degrees, as the reduction takes it: the secant, from the
// source's degree. Every mode's plain secant is this one, so their figures agree to the bit.
inline double secant_air_mass(double degrees) { return sec(kRadiansPerDegree * degrees); }

// The line through two observations (air mass, magnitude), drawn as the method's source
// draws it: B.C. = (m2 - m1) / (X1 - X2), m0 = (X1 - 1) B.C. + m1, m_bol = m0 + B.C. The
// table mode's reduction and the fit's star seen twice both take it from here, so that their
// figures agree to the last bit. Equal air masses divide by zero on purpose: the figures then
// print as inf or nan.
struct TwoPointLine {
  double bc, m0, mbol;
};
TwoPointLine two_point_line(double x1, double x2, double m1, double m2);

// Magnitude fitted linearly against the secant of the zenith angle (the air mass).
struct Reduction {
  double alpha1rad, alpha2rad;
  double cos1, cos2;
  double sec1, sec2;
  double bc;    // the slope, sign reversed: change of magnitude for a fall of one in the secant
  double m0;    // at secant 1, the zenith
  double mbol;  // at secant 0, above the atmosphere
};
Reduction reduce(double alpha1, double alpha2, double m1, double m2);

#endif  // ZENICORR_REDUCTION_H_
