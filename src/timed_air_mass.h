// The air mass of an observation given by its time: the star's J2000 place from its line or
// from the file --stars names, its place of date kept for the night, its altitude seen from
// the site, and the air mass the model takes from that. One place for the fit and the
// calibration.
#ifndef ZENICORR_TIMED_AIR_MASS_H_
#define ZENICORR_TIMED_AIR_MASS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "airmass.h"
#include "altitude.h"
#include "record_parser.h"
#include "sky_coordinates.h"

class NightLog;
class StarCatalogue;

// What an observation's time gives: the geometric altitude, and the zenith angle as the model
// takes it (apparent or true) and the air mass, in degrees and air masses.
struct TimedAirMass {
  Altitude altitude;
  double z, x;
};

class TimedStars {
 public:
  // Seen from `site`, each star's place from its line; warnings and errors go through `log`.
  TimedStars(NightLog& log, const Site& site, AirmassModel model, bool strict)
      : log_(log), site_(site_frame(site)), model_(model), strict_(strict) {}
  // The places of the stars whose lines give none, by name; null for none.
  void use_catalogue(const StarCatalogue* catalogue) { catalogue_ = catalogue; }

  // The place of date, at the time of `r`, of the star `name`, which the caller knows as
  // number `star` (from 0, its own numbering), from the place on the line where `own_place`
  // and it gives one, else from the catalogue; null where neither knows it, for
  // tell_unplaced.
  const PlaceOfDate* place_of(const Record& r, std::string_view name, std::size_t star,
                              bool own_place);
  // That the star `name` of line `line` has no place: the observation is left out.
  void tell_unplaced(std::string_view name, long line);
  // The air masses of `n` sightings, at most kSightingsAtOnce, computed side by side.
  void compute(const Sighting* sightings, std::size_t n, TimedAirMass* seen) const;
  // Whether the air mass `seen` of the star `name` at line `line` stands: false, reported,
  // below the horizon or where the model gives none, or where --strict makes its warning an
  // error.
  bool stands(std::string_view name, long line, const TimedAirMass& seen);

  // The three in one, for a caller of one observation at a time, which knows its stars by
  // name.
  bool air_mass_of(const Record& r, std::string_view name, bool own_place, long line,
                   TimedAirMass& seen);

 private:
  // A star's J2000 place, once known, and its place of date for the night.
  struct Placed {
    Star star;
    PlaceOfDate place = {};
    bool known = false;
  };

  NightLog& log_;
  SiteFrame site_;
  const StarCatalogue* catalogue_ = nullptr;
  AirmassModel model_;
  bool strict_;
  std::vector<Placed> places_;                            // by the caller's numbers
  std::unordered_map<std::string, std::size_t> numbers_;  // for callers by name
};

#endif  // ZENICORR_TIMED_AIR_MASS_H_
