// The dialogue: the questions of one pass after another, their answers and the figures of
// their reduction, on a console.
#ifndef ZENICORR_DIALOGUE_H_
#define ZENICORR_DIALOGUE_H_

#include "reduction.h"

class Console;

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

#endif  // ZENICORR_DIALOGUE_H_
