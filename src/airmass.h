// The air mass of an observation, from one place for every mode: the plain secant of the
// reduction and the published formulas that observers use nearer the horizon.
#ifndef ZENICORR_AIRMASS_H_
#define ZENICORR_AIRMASS_H_

#include <optional>
#include <string_view>

enum class AirmassModel {
  kSecant,       // sec z with the reduction's own degree, as the dialogue and the table compute it
  kHardie,       // Hardie 1962, a cubic in sec z - 1
  kYoung,        // Young 1994, a rational function of cos z
  kKastenYoung,  // Kasten and Young 1989
};

// The model named on the command line (`secant`, `hardie`, `young`, `kasten-young`).
std::optional<AirmassModel> airmass_model_named(std::string_view name);
std::string_view airmass_model_name(AirmassModel model);

// Whether the model takes the apparent zenith angle, the one refraction leaves the star at, where
// the altitude is computed: the plain secant and Hardie's cubic are of the observed angle, and
// Kasten and Young's formula is taken so too (as pvlib, among others, takes it); Young 1994 is
// a function of the true angle. At air mass 3 the difference is 0.007.
bool takes_apparent_angle(AirmassModel model);

// The air mass at the zenith angle `z` in degrees.
double airmass(AirmassModel model, double z);

// The zenith angles, in degrees, over which a model describes the sky: from 0 to `most`, and
// `most` itself only where `most_included`. Outside them the figures are still computed and
// printed, with a warning.
struct AirmassRange {
  double most;
  bool most_included;
  // For the warning beyond `most`, where that is short of the horizon: the formula, and
  // where it holds.
  std::string_view formula, holds;
};
AirmassRange airmass_range(AirmassModel model);

// Whether `z` lies in the model's range (NaN never does).
bool airmass_in_range(AirmassModel model, double z);

#endif  // ZENICORR_AIRMASS_H_
