/*
 * Fits a straight line of magnitude against secant through two observations, and runs the dialogue
 * around that calculation. Each pass shows the banner, asks for four numbers in order, passes them
 * to reduce and prints the figures it returns. A failed answer ends the dialogue before anything
 * is computed.
 */
#include "zenicorr.h"

#include <cmath>

#include "console.h"

double sec(double a) {
  const double secant = 1 / std::cos(a);
  return secant;
}

Reduction reduce(double alpha1, double alpha2, double m1, double m2) {
  Reduction r;
  r.alpha1rad = kRadiansPerDegree * alpha1;
  r.alpha2rad = kRadiansPerDegree * alpha2;
  r.sec1 = sec(r.alpha1rad);
  r.sec2 = sec(r.alpha2rad);
  // Equal secants divide by zero on purpose: the figures then print as inf or nan.
  r.bc = (m2 - m1) / (r.sec1 - r.sec2);
  // Follows the line from sec1 to secant 1. Secants 2 and 1 with m1 = 5 and m2 = 4 give bc = -1
  // and m0 = 1 * -1 + 5 = 4, which is m2 itself; one secant further, mbol = 3.
  r.m0 = (r.sec1 - 1) * r.bc + m1;
  r.mbol = r.m0 + r.bc;
  return r;
}

namespace {

const char kBanner[] =
    "zenicorr - Computes:\n"
    "  1) The bolometric correction B.C. from observations of\n"
    "     the visual magnitudes m1, m2 made at the zenith \n"
    "     angles alpha1, alpha2 degrees.\n"
    "  2) The visual magnitude m0 expectation value for the\n"
    "     star when at the zenith, when alpha is zero.\n"
    "     This is the visual magnitude input to QUINDEL.\n"
    "  3) The corrected magnitude m_bol expected when the\n"
    "     visual magnitude is measured above the atmosphere.\n\n";

bool ask(Console& con, const char* question, double* value) {
  con.put(question);
  return con.number(value);
}

}  // namespace

void dialogue(Console& con) {
  bool more = true;
  while (more) {
    con.put(kBanner);
    double alpha1, alpha2, m1, m2;
    // The chain stops at the first failed answer, so reduce never gets a variable left unset.
    if (!ask(con, "Enter alpha1, the zenith angle for m1 in floating-point: ", &alpha1) ||
        !ask(con, "Enter alpha2, the zenith angle for m2 in floating-point: ", &alpha2) ||
        !ask(con, "Enter m1, the visual magnitude at alpha1 in floating-point: ", &m1) ||
        !ask(con, "Enter m2, the visual magnitude at alpha2 in floating-point: ", &m2)) {
      con.put("\n");  // the shell's prompt then starts on a line of its own
      return;
    }
    con.put("\n");
    const Reduction r = reduce(alpha1, alpha2, m1, m2);
    con.print("m1 = %f, alpha1 = %f degrees, alpha1 = %f radians\n", {m1, alpha1, r.alpha1rad});
    con.print("m2 = %f, alpha2 = %f degrees, alpha2 = %f radians\n", {m2, alpha2, r.alpha2rad});
    // Uses the radians that reduce converted, so the cosine agrees with the secant beside it.
    con.print("\ncos(alpha1) = %f, sec(alpha1)= %f .\n", {std::cos(r.alpha1rad), r.sec1});
    con.print("cos(alpha2) = %f, sec(alpha2)= %f .\n", {std::cos(r.alpha2rad), r.sec2});
    con.print("\nB.C. = %f, m0 = %f, m_bol = %f.\n", {r.bc, r.m0, r.mbol});
    con.put("REF: Sup.Notes,1st edition,TORVANEL,pp.385-386.\n");
    con.put("\nEnter 1 to continue or 0 to exit:");
    // The line end is written before the result is tested, so it also follows a failed answer.
    const bool open = con.answer(&more);
    con.put("\n");
    if (!open) return;
  }
}
