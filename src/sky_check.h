// Whether an observation's figures can describe the sky: what the table mode warns of.
#ifndef ZENICORR_SKY_CHECK_H_
#define ZENICORR_SKY_CHECK_H_

#include <string>
#include <string_view>
#include <vector>

#include "reduction.h"

// The zenith angle of an angle given as an altitude above the horizon.
inline double zenith_angle(double altitude) { return 90 - altitude; }

// Whether the figures `r` of the zenith angles `z1` and `z2` can describe a star: both above
// the horizon and not beyond the zenith, of two secants, and fainter lower in the sky.
// The tests are joined with & rather than &&, so as to take no branch: where half the rows of
// a file are doubtful at random, the branches mispredicted cost --table 5% of its time.
inline bool describes_the_sky(double z1, double z2, const Reduction& r) {
  return (z1 >= 0) & (z1 < 90) & (z2 >= 0) & (z2 < 90) & (r.sec1 != r.sec2) & !(r.bc > 0);
}

// What is wrong with an angle `given` as a zenith angle, or as an altitude when `altitudes`
// says so, shown as `which`: not above the horizon, or beyond the zenith; nothing for an
// angle of the sky.
std::string angle_warning(const char* which, double given, bool altitudes);

// An angle of the sky, given as `angle_warning` takes it, beyond where `formula` of the air mass
// holds, as `holds` says.
std::string formula_warning(const char* which, double given, bool altitudes,
                            std::string_view formula, std::string_view holds);

// A positive B.C., the star brighter lower in the sky, and its likely causes: the angles read
// the wrong way, or `or_else`.
std::string brighter_lower_warning(double bc, bool altitudes, const char* or_else);

// An air mass given in a file that no star above the horizon has: below 1, or above 40 (the
// air mass at the horizon itself is about 38).
bool describes_an_air_mass(double x);
std::string airmass_warning(const char* which, double x);

// A star whose air masses span less than this: its slope is then mostly noise.
constexpr double kLeastAirmassSpan = 0.1;
std::string span_warning(double x_min, double x_max);

// An extinction steeper than this either way is not the sky's: fluxes for magnitudes, or a
// column mixed up.
constexpr double kSteepestExtinction = 1.5;
std::string steep_warning(double bc);

// What is wrong with the figures `r` of two angles given as zenith angles, or as altitudes
// when `altitudes` says so, each as a sentence with its likely cause: an angle that is not
// above the horizon or beyond the zenith, two angles of one secant (no line through them),
// or a star brighter lower in the sky. Nothing for figures that can describe a star.
std::vector<std::string> sky_warnings(double given1, double given2, bool altitudes,
                                      const Reduction& r);

#endif  // ZENICORR_SKY_CHECK_H_
