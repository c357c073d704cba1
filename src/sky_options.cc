/*
 * Gathers the site, star file and right ascension unit from the command line, then loads the
 * stars. Call take_sky_option for the arguments first, and sky_options_agree after the last of
 * them, because --stars may come before --site; read_star_places then uses the finished options.
 */
#include "sky_options.h"

#include <string>

OptionTaken take_sky_option(std::string_view arg, SkyOptions& o, std::string_view usage) {
  constexpr std::string_view kSite = "--site=", kStars = "--stars=", kRaUnit = "--ra-unit=";
  if (arg.starts_with(kSite)) {
    const Parsed<Site> site = read_site(arg.substr(kSite.size()));
    if (!site.ok()) {
      usage_error(arg, site.why + " (degrees, east positive, and metres)", usage);
      return OptionTaken::kBad;
    }
    o.site = site.value;
    o.site_set = true;
  } else if (arg.starts_with(kStars)) {
    if (arg.size() == kStars.size()) {
      usage_error(arg, "no file named", usage);
      return OptionTaken::kBad;
    }
    // Keeps a pointer into the argument itself, so its characters must outlive the options and end
    // with a null, as those of argv do.
    o.stars = arg.data() + kStars.size();
  } else if (arg.starts_with(kRaUnit)) {
    const std::string_view unit = arg.substr(kRaUnit.size());
    if (unit == "h" || unit == "hours") {
      o.ra_unit = RaUnit::kHours;
    } else if (unit == "deg" || unit == "degrees") {
      o.ra_unit = RaUnit::kDegrees;
    } else {
      usage_error(arg, "a decimal right ascension is in h (hours) or deg (degrees)", usage);
      return OptionTaken::kBad;
    }
    o.ra_unit_set = true;
  } else {
    return OptionTaken::kNotOurs;
  }
  return OptionTaken::kTaken;
}

bool sky_options_agree(const SkyOptions& options, std::string_view usage) {
  // A site without stars is accepted; the reverse is not.
  if (!options.stars || options.site_set) return true;
  usage_error("--stars", "the stars' places give altitudes only with --site", usage);
  return false;
}

StarPlaces read_star_places(Writer& out, const SkyOptions& options) {
  StarPlaces places;
  places.named = options.stars != nullptr;
  // With no file named, `read` keeps its initial true, so the absence of a catalogue does not
  // count as a failure.
  if (places.named)
    places.read = places.catalogue.read(out, options.stars, options.ra_unit, options.ra_unit_set);
  return places;
}
