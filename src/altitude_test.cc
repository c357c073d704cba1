#include "altitude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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

}  // namespace
