/*
 * Words the doubts about an observation that cannot describe the sky. `sky_warnings` puts both
 * angles through `angle_warning`, and looks at the secants and B.C. only when neither angle is in
 * doubt. The other functions word or test one doubt each, for callers that read air masses or fit
 * slopes. An empty string or list means no doubt.
 */
#include "sky_check.h"

#include <string>
#include <utility>
#include <vector>

#include "to_fixed.h"

namespace {

// The angle as a warning names it.
std::string angle_named(const char* which, double given, bool altitudes) {
  return altitudes ? std::string("the altitude ") + which + " = " + fixed_text(given) + " degrees"
                   : std::string(which) + " = " + fixed_text(given) + " degrees";
}

}  // namespace

std::string angle_warning(const char* which, double given, bool altitudes) {
  // Turned into a zenith angle first, so that one set of limits serves both ways of giving it: an
  // altitude of 95 becomes -5, beyond the zenith. The text still shows the angle as given.
  const double z = altitudes ? zenith_angle(given) : given;
  if (z >= 0 && z < 90) return {};
  const std::string name = angle_named(which, given, altitudes);
  if (z == 90) {
    return name + " is at the horizon, where the secant is no air mass" +
           (altitudes ? std::string()
                      : std::string(" (altitudes given as zenith angles? then "
                                    "--altitude)"));
  }
  if (z > 90) {
    return name + " is below the horizon" +
           (altitudes ? std::string(" (an altitude above it is more than 0)")
                      : std::string(" (a zenith angle above it is under 90)"));
  }
  return name + " is beyond the zenith" +
         (altitudes ? std::string(" (an altitude is at most 90)")
                    : std::string(" (a zenith angle is at least 0: a sign typed by mistake?)"));
}

std::string formula_warning(const char* which, double given, bool altitudes,
                            std::string_view formula, std::string_view holds) {
  // `holds` carries on the sentence after "which", so it must start with a verb.
  return angle_named(which, given, altitudes) + " is beyond " + std::string(formula) + ", which " +
         std::string(holds);
}

// `or_else` is set before a closing "?)", so it is a bare phrase such as "m1 and m2 swapped".
std::string brighter_lower_warning(double bc, bool altitudes, const char* or_else) {
  return "B.C. = " + fixed_text(bc) + " is positive: the star is brighter lower in the sky" +
         (altitudes ? " (zenith angles given as altitudes? then leave out --altitude; or "
                    : " (altitudes given as zenith angles? then --altitude; or ") +
         or_else + "?)";
}

// Both limits are included.
bool describes_an_air_mass(double x) { return x >= 1 && x <= 40; }

std::string airmass_warning(const char* which, double x) {
  return std::string(which) + " = " + fixed_text(x) +
         (x < 1 ? " is below 1, the air mass at the zenith"
                : " is above 40, more than the air mass at the horizon") +
         " (zenith angles or altitudes given as air masses?)";
}

// Only words the doubt; comparing the span with kLeastAirmassSpan is left to the caller, as is the
// limit in `steep_warning`.
std::string span_warning(double x_min, double x_max) {
  return "its air masses span " + fixed_text(x_max - x_min) + " (" + fixed_text(x_min) + " to " +
         fixed_text(x_max) + "), less than " + fixed_text(kLeastAirmassSpan) +
         ": the slope is then mostly noise";
}

std::string steep_warning(double bc) {
  return "B.C. = " + fixed_text(bc) + " is steeper than " + fixed_text(kSteepestExtinction) +
         " magnitudes per air mass, which no sky gives (fluxes given for magnitudes? a column "
         "mixed up?)";
}

std::vector<std::string> sky_warnings(double given1, double given2, bool altitudes,
                                      const Reduction& r) {
  std::vector<std::string> doubts;
  for (const auto& [which, given] : {std::pair{"alpha1", given1}, std::pair{"alpha2", given2}}) {
    if (std::string doubt = angle_warning(which, given, altitudes); !doubt.empty())
      doubts.push_back(std::move(doubt));
  }
  // A wrong angle makes the secants and B.C. meaningless, so doubts about those would only repeat
  // its effect.
  if (!doubts.empty()) return doubts;
  // Tested before B.C., which has no usable value when the secants are equal.
  if (r.sec1 == r.sec2) {
    doubts.push_back("alpha1 and alpha2 have one secant, " + fixed_text(r.sec1) +
                     ": no line can be drawn through two magnitudes at one air mass, and B.C., "
                     "m0 and m_bol are inf or nan");
  } else if (r.bc > 0) {
    doubts.push_back(brighter_lower_warning(r.bc, altitudes, "m1 and m2 swapped"));
  }
  return doubts;
}
