// The command line's word on when and where: the site of the observations, the file of the
// stars' places and the unit of a decimal right ascension, which let a log of times give the
// altitudes.
#ifndef ZENICORR_SKY_OPTIONS_H_
#define ZENICORR_SKY_OPTIONS_H_

#include <string_view>

#include "command_line.h"
#include "record_parser.h"
#include "sky_coordinates.h"
#include "star_catalogue.h"

class Writer;

struct SkyOptions {
  bool site_set = false;
  Site site;                    // --site=LAT,LON[,HEIGHT]
  const char* stars = nullptr;  // --stars=FILE
  RaUnit ra_unit = RaUnit::kDegrees;
  bool ra_unit_set = false;  // --ra-unit=h|deg

  // What the reading of a file needs of them.
  SkyReading reading() const { return {site_set, stars != nullptr, ra_unit, ra_unit_set}; }
};

// Takes `arg` when it is --site=, --stars= or --ra-unit=: kTaken, or kBad once it is reported
// as a usage error ending with `usage`; kNotOurs for any other.
OptionTaken take_sky_option(std::string_view arg, SkyOptions& options, std::string_view usage);

// Whether the options agree: --stars gives altitudes only with --site. False, reported as a
// usage error ending with `usage`, where they do not.
bool sky_options_agree(const SkyOptions& options, std::string_view usage);

// The file of the stars' places that --stars names, read once for a mode: `places()` is what
// its fitter takes, null where none was named; `read` false, reported through the writer,
// where the file or a line of it failed.
struct StarPlaces {
  StarCatalogue catalogue;
  bool named = false, read = true;
  const StarCatalogue* places() const { return named ? &catalogue : nullptr; }
};
StarPlaces read_star_places(Writer& out, const SkyOptions& options);

// The options' line of a mode's usage.
constexpr std::string_view kSkyUsage = "[--site=LAT,LON[,HEIGHT]] [--stars=FILE] [--ra-unit=h|deg]";

#endif  // ZENICORR_SKY_OPTIONS_H_
