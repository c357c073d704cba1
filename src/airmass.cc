#include "airmass.h"

#include <cmath>
#include <numbers>

#include "reduction.h"

namespace {

// The published models take degrees as they are, with the full pi: only the secant keeps
// the reduction's five-decimal factor, so that its figures stay those of the table mode.
constexpr double kExactRadiansPerDegree = std::numbers::pi / 180;

}  // namespace

std::optional<AirmassModel> airmass_model_named(std::string_view name) {
  if (name == "secant") return AirmassModel::kSecant;
  if (name == "hardie") return AirmassModel::kHardie;
  if (name == "young") return AirmassModel::kYoung;
  if (name == "kasten-young") return AirmassModel::kKastenYoung;
  return std::nullopt;
}

std::string_view airmass_model_name(AirmassModel model) {
  switch (model) {
    case AirmassModel::kSecant:
      return "secant";
    case AirmassModel::kHardie:
      return "hardie";
    case AirmassModel::kYoung:
      return "young";
    case AirmassModel::kKastenYoung:
      return "kasten-young";
  }
  return "";
}

bool takes_apparent_angle(AirmassModel model) { return model != AirmassModel::kYoung; }

double airmass(AirmassModel model, double z) {
  switch (model) {
    case AirmassModel::kSecant:
      // The very double the reduction computes as sec1 for the same angle.
      return secant_air_mass(z);
    case AirmassModel::kHardie: {
      // R. H. Hardie, "Photoelectric reductions", in W. A. Hiltner (ed.), Astronomical
      // Techniques (University of Chicago Press, 1962), pp. 178-208:
      // X = sec z - 0.0018167 (sec z - 1) - 0.002875 (sec z - 1)^2 - 0.0008083 (sec z - 1)^3.
      const double secant = sec(kExactRadiansPerDegree * z);
      const double s = secant - 1;
      return secant - 0.0018167 * s - 0.002875 * s * s - 0.0008083 * s * s * s;
    }
    case AirmassModel::kYoung: {
      // A. T. Young, "Air mass and refraction", Applied Optics 33 (1994) 1108-1110:
      // X = (1.002432 cos^2 z + 0.148386 cos z + 0.0096467)
      //     / (cos^3 z + 0.149864 cos^2 z + 0.0102963 cos z + 0.000303978).
      const double c = std::cos(kExactRadiansPerDegree * z);
      return (1.002432 * c * c + 0.148386 * c + 0.0096467) /
             (c * c * c + 0.149864 * c * c + 0.0102963 * c + 0.000303978);
    }
    case AirmassModel::kKastenYoung:
      // F. Kasten and A. T. Young, "Revised optical air mass tables and approximation
      // formula", Applied Optics 28 (1989) 4735-4738, z in degrees:
      // X = 1 / (cos z + 0.50572 (96.07995 - z)^-1.6364).
      return 1 / (std::cos(kExactRadiansPerDegree * z) + 0.50572 * std::pow(96.07995 - z, -1.6364));
  }
  return std::nan("");
}

AirmassRange airmass_range(AirmassModel model) {
  switch (model) {
    case AirmassModel::kHardie:
      // The cubic follows the atmosphere to about 85 degrees from the zenith and turns away
      // from it beyond.
      return {85, true, "Hardie's formula", "holds to a zenith angle of about 85 degrees"};
    case AirmassModel::kSecant:
    case AirmassModel::kYoung:
    case AirmassModel::kKastenYoung:
      break;
  }
  // Young's and Kasten and Young's formulas were fitted down to the horizon, and the secant of
  // a plane atmosphere grows without bound there: a star at it or below describes no sky.
  return {90, false, {}, {}};
}

bool airmass_in_range(AirmassModel model, double z) {
  const AirmassRange range = airmass_range(model);
  return z >= 0 && (z < range.most || (range.most_included && z == range.most));
}
