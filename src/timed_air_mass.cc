/*
 * Turns a star's place and an observation's time into an altitude, a zenith angle and an air mass,
 * then decides whether the observation counts. The place is found first and kept per star number,
 * the numbers are computed from it for one sighting or several side by side, and the verdict is
 * read from those numbers, so they must be filled in before it is asked for.
 */
#include "timed_air_mass.h"

#include <cmath>
#include <string>

#include "night_log.h"
#include "reduction.h"
#include "shown.h"
#include "sky_check.h"
#include "star_catalogue.h"
#include "to_fixed.h"

namespace {

// The reduction's secant, of its own degree, 1 / cos(kRadiansPerDegree (90 - h')), at the
// altitude h' = `a` + `lift` radians, without the angle's look-up: the cosine is sin(h' +
// e), e = pi/2 - 90 kRadiansPerDegree - (1 - kRadiansPerDegree 180/pi) h', a few millionths
// of a radian, and the sine of h + (lift + e) follows from those of h, which `a` holds, and
// the series of the small angle.
double reduction_secant(const Altitude& a, double lift) {
  constexpr double kOffset = 0x1.6428a6aa02ee2p-20;  // pi/2 - 90 kRadiansPerDegree
  constexpr double kShrink = 0x1.c579b7b7e9b68p-21;  // 1 - kRadiansPerDegree 180/pi
  // Unlike the e above, this one includes the lift: it is the whole angle added to h.
  const double e = lift + (kOffset - kShrink * (a.radians + lift)), e2 = e * e;
  const double sin_e = e + e * e2 * (-1.0 / 6 + e2 * (1.0 / 120 + e2 * (-1.0 / 5040)));
  const double cos_e = 1 + e2 * (-1.0 / 2 + e2 * (1.0 / 24 + e2 * (-1.0 / 720 + e2 / 40320)));
  // `up` and `across` are the sine and cosine of h times a common length, which the root cancels:
  // 3 and 4 with e = 0 give 5/3.
  return std::sqrt(a.up * a.up + a.across * a.across) / (a.up * cos_e + a.across * sin_e);
}

}  // namespace

const PlaceOfDate* TimedStars::place_of(const Record& r, std::string_view name, std::size_t star,
                                        bool own_place) {
  if (places_.size() <= star) places_.resize(star + 1);
  // Taken only after the resize, which may move the elements.
  Placed& placed = places_[star];
  // A NaN right ascension marks a line without a place.
  if (own_place && !std::isnan(r.ra)) {
    // An unchanged place keeps its place of date; a changed one clears it, since it belonged to
    // the old coordinates.
    if (!placed.known || placed.star.ra != r.ra || placed.star.dec != r.dec)
      placed = {{r.ra, r.dec}, {}, true};
  } else if (!placed.known) {
    // Asked only until the star is known: a place from an earlier line also serves later lines
    // that give none.
    const Star* known = catalogue_ ? catalogue_->find(name) : nullptr;
    if (!known) return nullptr;
    placed = {*known, {}, true};
  }
  return &kept_place(placed.place, placed.star, r.time);
}

void TimedStars::tell_unplaced(std::string_view name, long line) {
  log_.report(log_.file(), line,
              "star " + shown(name) +
                  " is not in --stars=" + (catalogue_ ? catalogue_->file() : std::string("FILE")) +
                  ": its place gives its altitude, and the observation is left out");
}

void TimedStars::compute(const Sighting* sightings, std::size_t n, TimedAirMass* seen) const {
  // Step by step, as altitudes_of computes them.
  Altitude a[kSightingsAtOnce];
  altitudes_of(site_, sightings, n, a);
  // Stays zero for a model of the true angle, so the sums below serve both kinds.
  double lift[kSightingsAtOnce] = {};
  if (takes_apparent_angle(model_))
    for (std::size_t k = 0; k < n; ++k) lift[k] = saemundsson_refraction(a[k]);
  for (std::size_t k = 0; k < n; ++k) {
    seen[k].altitude = a[k];
    seen[k].z = 90 - (a[k].radians + lift[k]) * kDegreesPerRadian;
  }
  if (model_ == AirmassModel::kSecant) {
    for (std::size_t k = 0; k < n; ++k) seen[k].x = reduction_secant(a[k], lift[k]);
  } else {
    for (std::size_t k = 0; k < n; ++k) seen[k].x = airmass(model_, seen[k].z);
  }
}

bool TimedStars::stands(std::string_view name, long line, const TimedAirMass& seen) {
  const int file = log_.file();
  // Written as a negation so that a NaN is refused too. The altitude is the geometric one: a star
  // raised above the horizon by refraction alone is left out.
  if (!(seen.altitude.up > 0)) {
    log_.report(file, line,
                "star " + shown(name) + " is below the horizon at its time (altitude " +
                    fixed_text(seen.altitude.degrees) +
                    " degrees), and the observation is left out");
    return false;
  }
  if (!(seen.x > 0 && std::isfinite(seen.x))) {
    log_.report(file, line,
                "star " + shown(name) + " at altitude " + fixed_text(seen.altitude.degrees) +
                    " degrees: --airmass=" + std::string(airmass_model_name(model_)) +
                    " gives no air mass there (" + fixed_text(seen.x) +
                    "), and the observation is left out");
    return false;
  }
  if (!airmass_in_range(model_, seen.z)) {
    const AirmassRange range = airmass_range(model_);
    // Logged before `strict_` is looked at, so the reason is given whether or not the observation
    // is kept.
    log_.doubt(file, line, formula_warning("alpha", seen.z, false, range.formula, range.holds));
    if (strict_) return false;
  }
  return true;
}

// `seen` is untouched when the star has no place, but filled in when `stands` refuses it.
bool TimedStars::air_mass_of(const Record& r, std::string_view name, bool own_place, long line,
                             TimedAirMass& seen) {
  // A new name gets the count of names before it, the third one 2; a known name keeps its number.
  // These numbers index the same `places_` as those passed to `place_of` directly, so one object
  // must not mix the two numberings.
  const auto at = numbers_.try_emplace(std::string(name), numbers_.size()).first;
  const PlaceOfDate* place = place_of(r, name, at->second, own_place);
  if (!place) {
    tell_unplaced(name, line);
    return false;
  }
  const Sighting sighting{*place, r.time};
  compute(&sighting, 1, &seen);
  return stands(name, line, seen);
}
