#include "altitude.h"

#include <cmath>
#include <numbers>

#include "trig.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr double kArcsecond = kDegree / 3600;

// Julian centuries from J2000.0 to `t`. The series below are in TT, ahead of UTC by a minute
// or so: their figures move by under 0.0001" in that time, which is left out.
double centuries(UtcTime t) { return days_since_j2000(t) / 36525; }

// `x` less whole turns of 2 pi: 0 to 2 pi.
double in_turn(double x) { return x - 2 * kPi * std::floor(x / (2 * kPi)); }

// A 3x3 rotation, and the rotations about the axes of a frame that turns by `a`, as the IERS
// Conventions (2010, ch. 5) write them, R1, R2 and R3.
struct Matrix {
  double m[3][3];
};

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
  return c;
}

Matrix r1(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}

Matrix r2(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

Matrix r3(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

struct Vector {
  double x, y, z;
};

Vector apply(const Matrix& a, const Vector& v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
          a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// The precession from J2000's mean equator and equinox to those of date, IAU 2006: the
// equatorial angles of Capitaine, Wallace and Chapront 2003 (A&A 412, 567, eq. 40), as the
// IERS Conventions (2010) give them in eq. 5.40, in arcseconds for `t` Julian centuries:
// P = R3(-z_A) R2(theta_A) R3(-zeta_A).
Matrix precession(double t) {
  const double zeta =
      2.650545 + t * (2306.083227 +
                      t * (0.2988499 + t * (0.01801828 + t * (-0.000005971 + t * -0.0000003173))));
  const double z =
      -2.650545 + t * (2306.077181 +
                       t * (1.0927348 + t * (0.01826837 + t * (-0.000028596 + t * -0.0000002904))));
  const double theta =
      t *
      (2004.191903 + t * (-0.4294934 + t * (-0.04182264 + t * (-0.000007089 + t * -0.0000001274))));
  return product(r3(-z * kArcsecond), product(r2(theta * kArcsecond), r3(-zeta * kArcsecond)));
}

// The Sun's ecliptic longitude and distance and the rates of both, from the Astronomical
// Almanac's low-precision formulas (section C, "Low precision formulae for the Sun": 0.01
// degrees from 1950 to 2050), `n` days from J2000.0. Their rates give the Earth's velocity
// to some 0.5%, the aberration to 0.1".
struct Sun {
  double longitude, distance;            // radians, au
  double longitude_rate, distance_rate;  // per day
};

Sun sun(double n) {
  const double mean_longitude = (280.460 + 0.9856474 * n) * kDegree;
  const double anomaly = (357.528 + 0.9856003 * n) * kDegree;
  const double anomaly_rate = 0.9856003 * kDegree;
  const double sin_g = std::sin(anomaly), cos_g = std::cos(anomaly);
  const double sin_2g = 2 * sin_g * cos_g, cos_2g = cos_g * cos_g - sin_g * sin_g;
  return {mean_longitude + (1.915 * sin_g + 0.020 * sin_2g) * kDegree,
          1.00014 - 0.01671 * cos_g - 0.00014 * cos_2g,
          0.9856474 * kDegree + (1.915 * cos_g + 0.040 * cos_2g) * kDegree * anomaly_rate,
          (0.01671 * sin_g + 0.00028 * sin_2g) * anomaly_rate};
}

// The Earth rotation angle in turns, less whole ones: IERS Conventions (2010), eq. 5.15
// (Capitaine, Guinot and McCarthy 2000), theta = 2 pi (0.7790572732640 + 1.00273781191135448
// Du), Du days of UT1 from J2000.0. The whole days of Du turn the Earth by whole turns, and are
// left out before they cost digits.
double rotation_turns(UtcTime t) {
  return 0.7790572732640 + t.fraction + 0.00273781191135448 * days_since_j2000(t);
}

// The speed of light in au a day: 299792458 m/s over the IAU 2012 au, 149597870700 m.
constexpr double kLightAuPerDay = 299792458.0 * 86400 / 149597870700.0;

}  // namespace

double earth_rotation_angle(UtcTime t) {
  const double turns = rotation_turns(t);
  return in_turn(2 * kPi * (turns - std::floor(turns)));
}

double greenwich_mean_sidereal_time(UtcTime t) {
  // IERS Conventions (2010), eq. 5.32 (Capitaine, Wallace and Chapront 2003), in arcseconds.
  const double c = centuries(t);
  const double polynomial =
      0.014506 + c * (4612.156534 +
                      c * (1.3915817 + c * (-0.00000044 + c * (-0.000029956 + c * -0.0000000368))));
  return in_turn(earth_rotation_angle(t) + polynomial * kArcsecond);
}

Nutation nutation(UtcTime t) {
  const double c = centuries(t);
  // The mean obliquity of IAU 2006, IERS Conventions (2010), eq. 5.40.
  const double mean_obliquity =
      84381.406 +
      c * (-46.836769 +
           c * (-0.0001831 + c * (0.00200340 + c * (-0.000000576 + c * -0.0000000434))));
  // The largest terms of the IAU 1980 series, from the Moon's node and the mean longitudes of
  // the Sun and the Moon: Meeus, Astronomical Algorithms (2nd ed., 1998), ch. 22, within 0.5"
  // in longitude and 0.1" in obliquity of the whole series.
  const double node = (125.04452 - 1934.136261 * c) * kDegree;
  const double sun_longitude = (280.4665 + 36000.7698 * c) * kDegree;
  const double moon_longitude = (218.3165 + 481267.8813 * c) * kDegree;
  const double in_longitude = -17.20 * std::sin(node) - 1.32 * std::sin(2 * sun_longitude) -
                              0.23 * std::sin(2 * moon_longitude) + 0.21 * std::sin(2 * node);
  const double in_obliquity = 9.20 * std::cos(node) + 0.57 * std::cos(2 * sun_longitude) +
                              0.10 * std::cos(2 * moon_longitude) - 0.09 * std::cos(2 * node);
  return {in_longitude * kArcsecond, in_obliquity * kArcsecond, mean_obliquity * kArcsecond};
}

PlaceOfDate place_of_date(const Star& star, UtcTime t) {
  const double ra = star.ra * kDegree, dec = star.dec * kDegree;
  const Vector j2000{std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
  // The nutation matrix N = R1(-(eps_A + d_eps)) R3(-d_psi) R1(eps_A): IERS Conventions
  // (2010), eq. 5.39's classical form.
  const Nutation n = nutation(t);
  const double true_obliquity = n.mean_obliquity + n.obliquity;
  const Matrix to_date =
      product(product(r1(-true_obliquity), product(r3(-n.longitude), r1(n.mean_obliquity))),
              precession(centuries(t)));
  const Vector mean = apply(to_date, j2000);
  // The annual aberration, to first order in v/c (0.001" left out): the direction moves
  // toward the Earth's velocity, the Sun's geocentric velocity reversed, taken from the
  // ecliptic of date to the true equator by the true obliquity.
  const Sun s = sun(days_since_j2000(t));
  const double sin_l = std::sin(s.longitude), cos_l = std::cos(s.longitude);
  const double ex = -(s.distance_rate * cos_l - s.distance * s.longitude_rate * sin_l);
  const double ey = -(s.distance_rate * sin_l + s.distance * s.longitude_rate * cos_l);
  const double ce = std::cos(true_obliquity), se = std::sin(true_obliquity);
  const Vector v{ex / kLightAuPerDay, ey * ce / kLightAuPerDay, ey * se / kLightAuPerDay};
  const Vector seen{mean.x + v.x, mean.y + v.y, mean.z + v.z};
  const double across = std::sqrt(seen.x * seen.x + seen.y * seen.y);
  const double length = std::sqrt(across * across + seen.z * seen.z);
  // The equation of the equinoxes with its two largest complementary terms, IERS
  // Conventions (2010), eq. 5.30 and table 5.2e.
  const double node = (125.04452 - 1934.136261 * centuries(t)) * kDegree;
  const double equation =
      n.longitude * std::cos(n.mean_obliquity) +
      (0.00264096 * std::sin(node) + 0.00006352 * std::sin(2 * node)) * kArcsecond;
  const double ra_of_date = std::atan2(seen.y, seen.x);
  const double lead = greenwich_mean_sidereal_time(t) - earth_rotation_angle(t) + equation;
  return {t, ra_of_date, seen.z / length, across / length, equation, lead - ra_of_date};
}

const PlaceOfDate& kept_place(PlaceOfDate& place, const Star& star, UtcTime t) {
  const double apart = (t.day - place.epoch.day) + (t.fraction - place.epoch.fraction);
  if (!(std::fabs(apart) <= kPlaceServesDays)) place = place_of_date(star, t);
  return place;
}

SiteFrame site_frame(const Site& site) {
  const double lat = site.latitude * kDegree;
  return {site.longitude * kDegree, std::sin(lat), std::cos(lat)};
}

void altitudes_of(const SiteFrame& site, const Sighting* sightings, std::size_t n,
                  Altitude* altitudes) {
  // Step by step, each step for every sighting before the next: within one, each step waits
  // on the last.
  constexpr double kTurnsPerRadian = 1 / (2 * kPi);
  SinCos h[kSightingsAtOnce];
  for (std::size_t k = 0; k < n; ++k) {
    // In turns, where the whole ones drop out exactly.
    const Sighting& s = sightings[k];
    const double turns = rotation_turns(s.time);
    h[k] = sin_cos_of_turns((turns - std::floor(turns)) +
                            (s.place.hour_angle_less_rotation + site.longitude) * kTurnsPerRadian);
  }
  for (std::size_t k = 0; k < n; ++k) {
    // The star's direction in the horizon's frame: up, toward the north and toward the west.
    // The angle of up over the rest keeps every digit near the zenith, where an arcsine of
    // the up part alone would lose half of them.
    const PlaceOfDate& place = sightings[k].place;
    const double up = site.sin_lat * place.sin_dec + site.cos_lat * place.cos_dec * h[k].cos;
    const double north = site.cos_lat * place.sin_dec - site.sin_lat * place.cos_dec * h[k].cos;
    const double west = place.cos_dec * h[k].sin;
    altitudes[k].up = up;
    altitudes[k].across = std::sqrt(north * north + west * west);
  }
  for (std::size_t k = 0; k < n; ++k) {
    Altitude& a = altitudes[k];
    a.radians = a.up > 0 ? first_quadrant_angle(a.up, a.across) : std::atan2(a.up, a.across);
    a.degrees = a.radians * kDegreesPerRadian;
  }
}

Altitude altitude_of(const PlaceOfDate& place, const SiteFrame& site, UtcTime t) {
  const Sighting s{place, t};
  Altitude a;
  altitudes_of(site, &s, 1, &a);
  return a;
}

double altitude(const PlaceOfDate& place, const SiteFrame& site, UtcTime t) {
  return altitude_of(place, site, t).degrees;
}

double saemundsson_refraction(const Altitude& a) {
  // 1.02' cot(h + 10.3 / (h + 5.11)), h in degrees, here in radians; the cotangent from the
  // sine and cosine of h, in proportion as up and across, and those of the small step by
  // their series: d^9/9! is under 1e-19.
  constexpr double kScale = 10.3 * kDegree * kDegree, kShift = 5.11 * kDegree;
  constexpr double kArcminutes = 1.02 * kDegree / 60;
  const double d = kScale / (a.radians + kShift), d2 = d * d;
  const double sin_d = d + d * d2 * (-1.0 / 6 + d2 * (1.0 / 120 + d2 * (-1.0 / 5040)));
  const double cos_d = 1 + d2 * (-1.0 / 2 + d2 * (1.0 / 24 + d2 * (-1.0 / 720 + d2 / 40320)));
  return kArcminutes * (a.across * cos_d - a.up * sin_d) / (a.up * cos_d + a.across * sin_d);
}

double altitude(const Star& star, const Site& site, UtcTime t) {
  return altitude(place_of_date(star, t), site_frame(site), t);
}

double bennett_refraction(double apparent) {
  // R = cot(h + 7.31 / (h + 4.4)) arcminutes, h in degrees.
  return 1 / std::tan((apparent + 7.31 / (apparent + 4.4)) * kDegree) / 60;
}

double saemundsson_refraction(double geometric) {
  // R = 1.02 cot(h + 10.3 / (h + 5.11)) arcminutes, h in degrees.
  return 1.02 / std::tan((geometric + 10.3 / (geometric + 5.11)) * kDegree) / 60;
}
