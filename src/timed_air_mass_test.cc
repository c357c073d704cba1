#include "timed_air_mass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "night_log.h"
#include "reduction.h"
#include "system.h"
#include "writer.h"

namespace {

// The secant of a computed altitude, by its own sum of angles, is the reduction's of the
// zenith angle it stands at, 1 / cos(kRadiansPerDegree z): to the rounding of z itself,
// whose effect grows with tan z. The other models are airmass()'s at that angle.
TEST(TimedAirMass, EachModelIsItsFormulaAtTheAngleShown) {
  Writer out(kStandardError);
  NightLog log(out, false);
  log.start_file("test");
  const Site site{40, -105, 1600};
  const SiteFrame frame = site_frame(site);
  for (AirmassModel model : {AirmassModel::kSecant, AirmassModel::kHardie, AirmassModel::kYoung,
                             AirmassModel::kKastenYoung}) {
    const TimedStars stars(log, site, model, false);
    int above = 0;
    for (int k = 0; k < 2000; ++k) {
      const UtcTime t{2460300, (k % 97) / 97.0};
      const Star star{(k * 37) % 360 * 1.0, -40 + (k * 13) % 130 * 1.0};
      const Sighting sighting{place_of_date(star, t), t};
      TimedAirMass seen;
      stars.compute(&sighting, 1, &seen);
      EXPECT_EQ(seen.altitude.degrees, altitude(sighting.place, frame, t));
      if (!(seen.altitude.up > 0) || seen.z > 87) continue;
      ++above;
      if (model == AirmassModel::kSecant) {
        const double want = secant_air_mass(seen.z);
        const double slope = 1 + std::tan(kRadiansPerDegree * seen.z);
        EXPECT_NEAR(seen.x, want, 1e-14 * want * slope) << seen.z;
      } else {
        EXPECT_EQ(seen.x, airmass(model, seen.z)) << seen.z;
      }
      // The apparent angle is the geometric one less Saemundsson's refraction, where the
      // model takes it.
      const double lift =
          takes_apparent_angle(model) ? saemundsson_refraction(seen.altitude.degrees) : 0;
      EXPECT_NEAR(seen.z, 90 - seen.altitude.degrees - lift, 1e-11) << seen.altitude.degrees;
    }
    EXPECT_GT(above, 500);
  }
}

}  // namespace
