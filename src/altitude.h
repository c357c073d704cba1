// Where a star stands above a site's horizon at a time: its geometric altitude, from its J2000
// place and a UTC time, to a few thousandths of a degree, as the air mass needs.
//
// The chain, each step's source beside its code in altitude.cc: UT1 taken as UTC (at most
// 0.9 s of the Earth's turn, 0.004 degrees); the Earth rotation angle and Greenwich mean
// sidereal time of IAU 2006/2000 (Capitaine, Guinot and McCarthy 2000; Capitaine, Wallace and
// Chapront 2003; IERS Conventions 2010, ch. 5); the precession of IAU 2006 by the angles
// zeta_A, z_A and theta_A (Capitaine, Wallace and Chapront 2003; IERS Conventions 2010,
// eq. 5.40); the nutation's largest terms of the IAU 1980 series as Meeus gives them, within
// 0.5" (Astronomical Algorithms, 2nd ed., ch. 22); the annual aberration from the Earth's
// velocity, the rate of the Astronomical Almanac's low-precision solar coordinates; the hour
// angle from the Greenwich apparent sidereal time, and the altitude above the horizon of the
// ellipsoid's normal, the site's latitude being geodetic.
//
// Left out, each smaller than 0.0003 degrees: the frame bias between the ICRS and J2000's
// mean equator (0.02"), polar motion (0.5"), diurnal aberration (0.3"), the Sun's pull on the
// light (0.004" a right angle from it) and the Sun's motion about the solar system's centre
// (0.01" of aberration). The altitude is geometric: no refraction, which
// saemundsson_refraction below adds where a model of the air mass takes the apparent zenith
// angle.
#ifndef ZENICORR_ALTITUDE_H_
#define ZENICORR_ALTITUDE_H_

#include <cstddef>
#include <cstdint>
#include <numbers>

#include "sky_coordinates.h"
#include "sky_time.h"

// The Earth rotation angle at `t`, UT1 taken as UTC: radians, 0 to 2 pi.
double earth_rotation_angle(UtcTime t);

// Greenwich mean sidereal time at `t`, UT1 taken as UTC: radians, 0 to 2 pi.
double greenwich_mean_sidereal_time(UtcTime t);

// The nutation at `t`: in longitude and in obliquity, and the mean obliquity of the ecliptic,
// in radians.
struct Nutation {
  double longitude, obliquity, mean_obliquity;
};
Nutation nutation(UtcTime t);

// A star's apparent place at a time: on the true equator and equinox of date, with the annual
// aberration. It moves by under 1" a day (precession 0.14", aberration 0.34", nutation 0.17"),
// so that one serves the observations of a night.
struct PlaceOfDate {
  UtcTime epoch;
  double ra;                     // radians
  double sin_dec, cos_dec;       // of the declination
  double equation_of_equinoxes;  // radians, apparent less mean sidereal time at `epoch`
  // The Greenwich hour angle less the Earth rotation angle, radians: the apparent sidereal
  // time's lead on the rotation angle at `epoch` less `ra`. The lead grows by 0.13" a day,
  // so that it serves with the place.
  double hour_angle_less_rotation;
};
PlaceOfDate place_of_date(const Star& star, UtcTime t);

// How far, in days, an observation may be from a place's epoch for the place to serve it:
// within it the place moves by under 0.0003 degrees.
constexpr double kPlaceServesDays = 1;

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// A site as the altitude uses it.
struct SiteFrame {
  double longitude;         // radians, east positive
  double sin_lat, cos_lat;  // of the geodetic latitude
};
SiteFrame site_frame(const Site& site);

// `place` as it is where it serves `t`, else made anew for `t`: the place of `star` at `t`
// within kPlaceServesDays. A place default-made, of epoch 0, serves no time.
const PlaceOfDate& kept_place(PlaceOfDate& place, const Star& star, UtcTime t);

// The geometric altitude of a star at `place` seen from `site` at `t`: in degrees and in
// radians, and as the parts of its direction up from the horizon and across it, in proportion
// as its sine and cosine, which the refraction below takes without a second look-up of the
// angle.
struct Altitude {
  double degrees, radians;
  double up, across;
};
Altitude altitude_of(const PlaceOfDate& place, const SiteFrame& site, UtcTime t);

// A star at its place of date, seen at a time.
struct Sighting {
  PlaceOfDate place;
  UtcTime time;
};

// The most sightings altitudes_of takes at once. The sines and divisions of one altitude wait
// on each other, and those of several, in step, fill the waits: 1,000,000 observations of
// times were fitted a third faster 16 at a time than one by one.
constexpr std::size_t kSightingsAtOnce = 16;

// The altitudes of the `n` sightings at `sightings` (at most kSightingsAtOnce) from `site`,
// into `altitudes`, each as altitude_of gives it.
void altitudes_of(const SiteFrame& site, const Sighting* sightings, std::size_t n,
                  Altitude* altitudes);

// The same in degrees alone.
double altitude(const PlaceOfDate& place, const SiteFrame& site, UtcTime t);

// The same from the star's J2000 place, computed whole.
double altitude(const Star& star, const Site& site, UtcTime t);

// The refraction, in degrees, that lifts a star seen at the apparent altitude `apparent`
// (degrees): Bennett 1982 (Journal of Navigation 35, 255), as Meeus gives it (Astronomical
// Algorithms, eq. 16.4), within 0.07' from the horizon to the zenith, for 1010 hPa and 10 C.
// At the zenith it gives -0.08", not 0.
double bennett_refraction(double apparent);

// The refraction, in degrees, that lifts a star of geometric altitude `geometric` (degrees):
// Saemundsson 1986 (Sky and Telescope 72, 70), as Meeus gives it (eq. 16.5), consistent with
// Bennett's within 0.1', for 1010 hPa and 10 C. The apparent altitude of a computed one is
// `geometric + saemundsson_refraction(geometric)`. At the zenith it gives -0.12", not 0.
double saemundsson_refraction(double geometric);

// The same refraction in radians for a star above the horizon (`a.up` > 0), to a unit or two
// in the last place, from the sine and cosine `a` holds.
double saemundsson_refraction(const Altitude& a);

#endif  // ZENICORR_ALTITUDE_H_
