/*
 * Checks the air mass models against the table reduction, reference values and their stated
 * ranges. The secant must match the reduction's double exactly, while the published formulas get
 * small tolerances for rounding. Range checks are separate from computing: airmass() returns a
 * figure even for an angle that airmass_in_range() rejects, so some angles here lie outside the
 * range on purpose.
 */
#include "airmass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "reduction.h"

namespace {

TEST(Airmass, TheSecantIsTheReductionsOwnDouble) {
  for (double z : {0.0, 12.5, 30.0, 41.44, 60.0, 75.0, 89.9, -30.0, 120.0}) {
    // Only the first angle reaches sec1; 45, 5 and 5.3 just fill the other arguments.
    EXPECT_EQ(airmass(AirmassModel::kSecant, z), reduce(z, 45, 5, 5.3).sec1) << z;
  }
}

TEST(Airmass, ModelsGiveTheirPublishedFormulas) {
  // Each formula evaluated with the exact cosine at 80 significant digits (tests/fit_test.py,
  // published()). Hardie's at 60 degrees is 2 - 0.0018167 - 0.002875 - 0.0008083 = 1.9945,
  // sec z - 1 being 1 there.
  const double angles[] = {0, 30, 60, 75, 80, 85};
  const struct {
    AirmassModel model;
    double values[6];
  } cases[] = {
      {AirmassModel::kHardie,
       {1, 1.1543476960777801, 1.9945, 3.8159408837894007, 5.5979105102532651, 10.210603748740546}},
      {AirmassModel::kYoung,
       {1.0000003636475572, 1.1541084405015132, 1.9917307558359632, 3.7963553626128461,
        5.5407019165913312, 10.05865838437316}},
      {AirmassModel::kKastenYoung,
       {0.99971199185583814, 1.1539922333636758, 1.9942928525292498, 3.812911869220776,
        5.5860358798512024, 10.305791327930301}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) {
      const double want = c.values[i];
      // The tolerance is relative, some 18 times the double's epsilon, so 10.2 at 85 degrees may
      // be off by about 4e-14.
      EXPECT_NEAR(airmass(c.model, angles[i]), want, 4e-15 * want)
          << airmass_model_name(c.model) << " at " << angles[i];
    }
  }
}

// The cosine of 90 degrees comes out near 6e-17 rather than zero, so Young's ratio is compared
// within 1e-12, not exactly.
TEST(Airmass, ValuesGivenWithTheFormulas) {
  // Kasten and Young: their formula gives 37.92 at the horizon (their tables, 38.09).
  EXPECT_NEAR(airmass(AirmassModel::kKastenYoung, 90), 37.92, 0.005);
  // Young's at the horizon is the ratio of his two constant terms, 31.7.
  EXPECT_NEAR(airmass(AirmassModel::kYoung, 90), 0.0096467 / 0.000303978, 1e-12);
}

TEST(Airmass, RangesWarnAtTheHorizonAndWhereAFormulaStops) {
  // Minus zero passes because -0.0 >= 0 holds; 85 passes for Hardie because that limit is
  // included, while 90 is excluded for the others.
  const struct {
    AirmassModel model;
    double z;
    bool in_range;
  } cases[] = {
      {AirmassModel::kSecant, 0, true},          {AirmassModel::kSecant, 89.999, true},
      {AirmassModel::kSecant, 90, false},        {AirmassModel::kSecant, 95, false},
      {AirmassModel::kSecant, -5, false},        {AirmassModel::kSecant, -0.0, true},
      {AirmassModel::kHardie, 85, true},         {AirmassModel::kHardie, 85.01, false},
      {AirmassModel::kYoung, 87, true},          {AirmassModel::kYoung, 90, false},
      {AirmassModel::kKastenYoung, 89.99, true}, {AirmassModel::kKastenYoung, 90, false},
      {AirmassModel::kKastenYoung, NAN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(airmass_in_range(c.model, c.z), c.in_range)
        << airmass_model_name(c.model) << " at " << c.z;
  }
}

TEST(Airmass, NamesReadBack) {
  for (AirmassModel m : {AirmassModel::kSecant, AirmassModel::kHardie, AirmassModel::kYoung,
                         AirmassModel::kKastenYoung}) {
    EXPECT_EQ(airmass_model_named(airmass_model_name(m)), m);
  }
  // Names match whole and case-sensitively, so a capital or a mere prefix gives nullopt.
  for (std::string_view bad : {"", "Secant", "kasten", "plane-parallel"}) {
    EXPECT_FALSE(airmass_model_named(bad)) << bad;
  }
}

}  // namespace
