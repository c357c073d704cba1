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
