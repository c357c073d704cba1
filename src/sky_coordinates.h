// A star's place and an observer's site, read from the forms that catalogues, logs and the
// command line use.
#ifndef ZENICORR_SKY_COORDINATES_H_
#define ZENICORR_SKY_COORDINATES_H_

#include <string_view>

#include "parsed.h"

// A star's J2000 place (the ICRS's, to the 0.02" that tell them apart), in degrees.
struct Star {
  double ra = 0, dec = 0;
};

// An observer's site: geodetic latitude and longitude in degrees, the longitude east
// positive, -180 to 180, and the height above the ellipsoid in metres.
struct Site {
  double latitude = 0, longitude = 0, height = 0;
};

// The unit of a right ascension written as a plain decimal number: a sexagesimal one is always
// in hours, but a decimal one may be in either, and only its column's name or the command
// line can say which.
enum class RaUnit { kHours, kDegrees };

// A right ascension, in degrees: sexagesimal hours, minutes and seconds `05:55:10.3` or
// `05 55 10.3`, or hours and minutes `05:55.2`; else a decimal number in `decimal_unit`.
Parsed<double> read_ra(std::string_view text, RaUnit decimal_unit);

// A declination, in degrees: sexagesimal degrees, minutes and seconds `+07:24:25`, `-00:30:00`
// or `07 24 25`, or degrees and minutes `-00:30.5`, the sign standing for the whole angle; or
// decimal degrees `-0.5`.
Parsed<double> read_dec(std::string_view text);

// A site `LAT,LON` or `LAT,LON,HEIGHT`: degrees, east positive, and metres. A longitude from
// 180 to 360 east is taken as the same less 360.
Parsed<Site> read_site(std::string_view text);

#endif  // ZENICORR_SKY_COORDINATES_H_
