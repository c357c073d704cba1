#include "altitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// tests/altitude_fixture.tsv, made by tests/support/make_altitude_fixture.py with astropy.
struct AstropyCase {
  double day, fraction, latitude, longitude, height, ra, dec;
  double altitude;          // astropy's, with UT1 from its IERS tables
  double altitude_ut1_utc;  // astropy's, with UT1 taken as UTC, as here
};
constexpr AstropyCase kAstropyCases[] = {
#include "altitude_fixture.h"
};

double secant(double altitude) { return 1 / std::sin(altitude * kDegree); }

TEST(Altitude, AgreesWithAstropysAltAz) {
  double worst = 0, worst_ut1_utc = 0, worst_secant = 0;
  for (const AstropyCase& c : kAstropyCases) {
    const Site site{c.latitude, c.longitude, c.height};
    const double got = altitude(Star{c.ra, c.dec}, site, UtcTime{c.day, c.fraction});
    const std::string where = "JD " + std::to_string(c.day) + " + " + std::to_string(c.fraction) +
                              ", site " + std::to_string(c.latitude) + " " +
                              std::to_string(c.longitude) + ", star " + std::to_string(c.ra) + " " +
                              std::to_string(c.dec);
    // UT1 taken as UTC costs up to 0.9 s of the Earth's turn, 0.004 degrees; the rest of the
    // computation, compared with astropy's taking the same, is good to 1", the nutation's
    // terms left out and polar motion.
    EXPECT_NEAR(got, c.altitude, 0.005) << where;
    EXPECT_NEAR(got, c.altitude_ut1_utc, 0.0003) << where;
    worst = std::max(worst, std::fabs(got - c.altitude));
    worst_ut1_utc = std::max(worst_ut1_utc, std::fabs(got - c.altitude_ut1_utc));
    if (secant(c.altitude) < 3 && c.altitude > 0) {
      EXPECT_NEAR(secant(got), secant(c.altitude), 1e-3) << where;
      worst_secant = std::max(worst_secant, std::fabs(secant(got) - secant(c.altitude)));
    }
  }
  std::printf("worst altitude %.6f degrees (%.6f with UT1 = UTC in both), air mass %.2e\n", worst,
              worst_ut1_utc, worst_secant);
}

TEST(Altitude, SiderealTimesAndTheEarthsTurn) {
  // Greenwich at 1987 April 10 0h and 19:21 UT, the first two published by Meeus
  // (Astronomical Algorithms, examples 12.a and 12.b, 13h10m46.3668s and 8h34m57.0896s, from
  // the IAU 1982 expression, which the 2006 one follows to a few milliseconds), and the rest
  // from astropy 5.2.1 (Time.earth_rotation_angle and sidereal_time('mean', model='IAU2006'),
  // with UT1 as UTC).
  const struct {
    UtcTime t;
    double era, gmst, tolerance;  // degrees
  } cases[] = {
      {{2446895, 0.5},
       197.8562849133464,
       (13 + 10 / 60.0 + 46.3668 / 3600) * 15,
       0.005 * 15 / 3600},
      {{2446896, 0.30625},
       128.90093482061638,
       (8 + 34 / 60.0 + 57.0896 / 3600) * 15,
       0.005 * 15 / 3600},
      {{2446895, 0.5}, 197.8562849133464, 197.69320889525676, 1e-7},
      {{2446896, 0.30625}, 128.90093482061638, 128.73788708046143, 1e-7},
      {{2460000, 0.123456789}, 18.378638721070228, 18.675236260889562, 1e-7},
      {{2451545, 0}, 280.46061837504, 280.4606224305415, 1e-7},
  };
  for (const auto& c : cases) {
    const std::string when = std::to_string(c.t.day) + " + " + std::to_string(c.t.fraction);
    // Astropy's time goes from UTC to UT1 through TAI, a microsecond of rounding: 4e-9 degrees.
    EXPECT_NEAR(earth_rotation_angle(c.t) / kDegree, c.era, 1e-8) << when;
    EXPECT_NEAR(greenwich_mean_sidereal_time(c.t) / kDegree, c.gmst, c.tolerance) << when;
  }
}

TEST(Altitude, NutationAsPublished) {
  // Meeus, example 22.a, 1987 April 10 0h TD: -3.788" in longitude and +9.443" in obliquity
  // from the whole IAU 1980 series, which its largest terms follow within 0.5" and 0.1"; the
  // mean obliquity 23d26'27.407" of the IAU 1980 expression, from which IAU 2006's lies
  // 0.04" off.
  const Nutation n = nutation({2446895, 0.5});
  constexpr double kArcsecond = kDegree / 3600;
  EXPECT_NEAR(n.longitude / kArcsecond, -3.788, 0.5);
  EXPECT_NEAR(n.obliquity / kArcsecond, 9.443, 0.1);
  EXPECT_NEAR(n.mean_obliquity / kArcsecond, 23 * 3600 + 26 * 60 + 27.407, 0.06);
}

TEST(Altitude, ApparentPlaceAsPublished) {
  // Meeus, example 23.a: theta Persei, J2000 2h44m11.986s +49d13'42.48", its proper motion
  // (+0.03425 s and -0.0895" a year) carried to 2028 November 13.19 TD, has the apparent place
  // 2h46m14.390s +49d21'07.45". Astropy's TETE frame gives 41.559940 and 49.352055 degrees.
  const double years = (2462088.69 - 2451545.0) / 365.25;
  const Star star{(2 + 44 / 60.0 + (11.986 + 0.03425 * years) / 3600) * 15,
                  49 + 13 / 60.0 + (42.48 - 0.0895 * years) / 3600};
  // TD is UTC + 69 s or so: the place moves by a thousandth of an arcsecond meanwhile.
  const PlaceOfDate place = place_of_date(star, {2462088, 0.69});
  constexpr double kArcsecond = kDegree / 3600;
  const double dec = std::atan2(place.sin_dec, place.cos_dec);
  EXPECT_NEAR((place.ra - (2 + 46 / 60.0 + 14.390 / 3600) * 15 * kDegree) * place.cos_dec, 0,
              1 * kArcsecond);
  EXPECT_NEAR(dec - (49 + 21 / 60.0 + 7.45 / 3600) * kDegree, 0, 1 * kArcsecond);
}

TEST(Altitude, APlaceKeptForTheNightServesItsObservations) {
  // Betelgeuse from 52 N 4 E through a night and a day, every ten minutes, and again a year
  // on: the place kept serves within 0.0003 degrees, and is made anew past a day.
  const Star star{88.79291666666667, 7.406944444444444};
  const Site site{52.1, 4.3, 10};
  const SiteFrame frame = site_frame(site);
  PlaceOfDate place{};
  double worst = 0;
  for (const double start : {2454506.0, 2454871.0}) {
    for (int minutes = 0; minutes <= 36 * 60; minutes += 10) {
      const double f = 0.3 + minutes / 1440.0;
      const UtcTime t{start + std::floor(f), f - std::floor(f)};
      const double whole = altitude(star, site, t);
      const double kept = altitude(kept_place(place, star, t), frame, t);
      EXPECT_NEAR(kept, whole, 0.0003) << start << " + " << f;
      worst = std::max(worst, std::fabs(kept - whole));
      if (minutes == 0) {
        EXPECT_EQ(kept, whole);  // a place made at this very time
      }
    }
  }
  EXPECT_GT(worst, 0);  // the kept place did serve other times than its own
}

TEST(Altitude, SightingsAtOnceAreEachAsAlone) {
  // Computed side by side, each altitude is the very double it is alone: stars over the sky,
  // times over a night, batches of every size up to the most.
  const Site site{-29.25, -70.73, 2400};
  const SiteFrame frame = site_frame(site);
  Sighting sightings[kSightingsAtOnce];
  for (std::size_t k = 0; k < kSightingsAtOnce; ++k) {
    const UtcTime t{2460000, 0.05 * static_cast<double>(k)};
    sightings[k] = {place_of_date(Star{22.5 * static_cast<double>(k), 80 - 10.0 * k}, t), t};
  }
  for (std::size_t n = 1; n <= kSightingsAtOnce; ++n) {
    Altitude together[kSightingsAtOnce];
    altitudes_of(frame, sightings, n, together);
    for (std::size_t k = 0; k < n; ++k) {
      const Altitude alone = altitude_of(sightings[k].place, frame, sightings[k].time);
      EXPECT_EQ(together[k].degrees, alone.degrees) << n << " " << k;
      EXPECT_EQ(together[k].radians, alone.radians) << n << " " << k;
      EXPECT_EQ(together[k].up, alone.up) << n << " " << k;
      EXPECT_EQ(together[k].across, alone.across) << n << " " << k;
      EXPECT_NEAR(alone.degrees, alone.radians / kDegree, 1e-13);
    }
  }
}

TEST(Altitude, RefractionFormulas) {
  // Each formula evaluated in Python's doubles, by
  // `1/math.tan(math.radians(h + 7.31/(h + 4.4)))` and `1.02/math.tan(math.radians(h +
  // 10.3/(h + 5.11)))`, arcminutes). Meeus gives Bennett's at 0d30' apparent as 28.754' (his
  // example 16.a), and both at the zenith: -0.0013515' and -0.0019279'.
  const struct {
    double altitude, bennett, saemundsson;  // degrees; arcminutes
  } cases[] = {
      {0, 34.47753374326257, 28.98192738444997},
      {0.5, 28.75371017064471, 25.0039088882073},
      {5, 9.883144234182, 9.674126604114392},
      {10, 5.391505467574462, 5.4076808031353245},
      {30, 1.7173101335531065, 1.7459850147796911},
      {45, 0.9948479678568615, 1.012707658873514},
      {60, 0.5747118018581635, 0.5851482769569929},
      {90, -0.001351521673756295, -0.00192792040346393},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(bennett_refraction(c.altitude) * 60, c.bennett, 1e-12 * 35) << c.altitude;
    EXPECT_NEAR(saemundsson_refraction(c.altitude) * 60, c.saemundsson, 1e-12 * 35) << c.altitude;
  }
  for (const auto& c : cases) {
    // The same from the altitude's sine and cosine, in radians, as the air mass takes it.
    const double h = c.altitude * kDegree;
    const Altitude a{c.altitude, h, std::sin(h), std::cos(h)};
    EXPECT_NEAR(saemundsson_refraction(a) / kDegree * 60, c.saemundsson, 1e-12 * 35) << c.altitude;
    // Up and across need only be in proportion.
    const Altitude scaled{c.altitude, h, 3 * std::sin(h), 3 * std::cos(h)};
    EXPECT_NEAR(saemundsson_refraction(scaled) / kDegree * 60, c.saemundsson, 1e-12 * 35)
        << c.altitude;
  }
  EXPECT_NEAR(bennett_refraction(0.5) * 60, 28.754, 0.0005);
  // Saemundsson's formula is Bennett's turned around: a geometric altitude lifted by the one
  // gives back, through the other, the same refraction within 0.1' (Meeus, ch. 16).
  for (double geometric = -0.5; geometric <= 90; geometric += 0.5) {
    const double apparent = geometric + saemundsson_refraction(geometric);
    EXPECT_NEAR(bennett_refraction(apparent), saemundsson_refraction(geometric), 0.1 / 60)
        << geometric;
  }
}

}  // namespace
