// Reduction of two observations of one star to its magnitude at the zenith and above the
// atmosphere, and the dialogue that asks for them.
#ifndef ZENICORR_ZENICORR_H_
#define ZENICORR_ZENICORR_H_

#include <cmath>

class Console;

// Degrees to radians, from the five-decimal pi of the method's source (0x3F91DF45A50DE270).
// The printed figures depend on it: the full-precision factor prints other secants.
constexpr double kRadiansPerDegree = 3.14159 / 180;

// The secant of an angle in radians.
inline double sec(double a) { return 1 / std::cos(a); }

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

// What each pass of the dialogue writes first.
inline constexpr char kBanner[] =
    "zenicorr - Computes:\n"
    "  1) The bolometric correction B.C. from observations of\n"
    "     the visual magnitudes m1, m2 made at the zenith \n"
    "     angles alpha1, alpha2 degrees.\n"
    "  2) The visual magnitude m0 expectation value for the\n"
    "     star when at the zenith, when alpha is zero.\n"
    "     This is the visual magnitude input to QUINDEL.\n"
    "  3) The corrected magnitude m_bol expected when the\n"
    "     visual magnitude is measured above the atmosphere.\n\n";

// What a pass writes once its four answers are in: the answers shown back, the figures of
// their reduction `r`, and the closing question.
void print_results(Console& con, double alpha1, double alpha2, double m1, double m2,
                   const Reduction& r);

// Runs passes of the dialogue until the closing answer is other than 1 or the input ends.
void dialogue(Console& con);

#endif  // ZENICORR_ZENICORR_H_
