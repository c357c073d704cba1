#include "fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "airmass.h"
#include "record_parser.h"
#include "reduction.h"

namespace {

StarSums sums_of(const std::vector<std::pair<double, double>>& observations) {
  StarSums s;
  for (const auto& [x, y] : observations) s.add(x, y);
  return s;
}

TEST(Fit, KnownScatterGivesTheTextbookErrors) {
  // m = 20 + 0.3 X with residuals +0.1 -0.1 -0.1 +0.1, which sum to 0 and are orthogonal to
  // X: the line is exact, SSR = 0.04 with 2 degrees of freedom, Sxx = 5, mean X = 2.5.
  const StarFit f = fit_star(sums_of({{1, 20.4}, {2, 20.5}, {3, 20.8}, {4, 21.3}}));
  const double s = std::sqrt(0.04 / 2);
  ASSERT_TRUE(f.has_errors);
  EXPECT_NEAR(f.bc, -0.3, 1e-14);
  EXPECT_NEAR(f.mbol, 20, 1e-13);
  EXPECT_NEAR(f.m0, 20.3, 1e-13);
  EXPECT_NEAR(f.rms, std::sqrt(0.04 / 4), 1e-13);
  EXPECT_NEAR(f.bc_error, s / std::sqrt(5), 1e-13);
  EXPECT_NEAR(f.mbol_error, s * std::sqrt(1.0 / 4 + 2.5 * 2.5 / 5), 1e-13);
  EXPECT_NEAR(f.m0_error, s * std::sqrt(1.0 / 4 + 1.5 * 1.5 / 5), 1e-13);
  EXPECT_NEAR(f.fitted(2), 20.6, 1e-13);
}

TEST(Fit, TwoObservationsAreTheTableModesReduction) {
  const struct {
    double alpha1, alpha2, m1, m2;
  } cases[] = {
      {30, 60, 5, 5.3},        {60, 30, 5.3, 5},     {30.58, 41.44, 4.778, 4.803},
      {10, 50, 6.2, 6.5},      {0, 60, 5, 5.3},      {47.5425102706, 47.5485355765, 5, 5.3},
      {12.5, 55.25, 19.3, 25}, {1, 2, -1.5, 24.999},
  };
  for (const auto& c : cases) {
    const Reduction r = reduce(c.alpha1, c.alpha2, c.m1, c.m2);
    const StarFit f = fit_star(sums_of({{airmass(AirmassModel::kSecant, c.alpha1), c.m1},
                                        {airmass(AirmassModel::kSecant, c.alpha2), c.m2}}));
    EXPECT_EQ(f.bc, r.bc) << c.alpha1 << " " << c.alpha2;
    EXPECT_EQ(f.m0, r.m0) << c.alpha1 << " " << c.alpha2;
    EXPECT_EQ(f.mbol, r.mbol) << c.alpha1 << " " << c.alpha2;
    EXPECT_FALSE(f.has_errors);
    EXPECT_EQ(f.rms, 0);
  }
}

TEST(Fit, SumsKeepMinimumMaximumAndWhetherALineCanBeDrawn) {
  StarSums s;
  s.add(1.5, 20);
  EXPECT_FALSE(s.has_line());
  s.add(1.5, 20.1);
  EXPECT_FALSE(s.has_line());
  s.add(1.2, 20.3);
  s.add(2.5, 20.2);
  EXPECT_TRUE(s.has_line());
  EXPECT_EQ(s.n(), 4);
  EXPECT_EQ(s.x_min(), 1.2);
  EXPECT_EQ(s.x_max(), 2.5);
}

TEST(Fit, OrderOfTheObservationsDoesNotMatter) {
  const std::vector<std::pair<double, double>> a = {
      {1.02, 19.812}, {1.31, 19.875}, {1.77, 19.951}, {2.4, 20.102}, {1.15, 19.84}};
  std::vector<std::pair<double, double>> b(a.rbegin(), a.rend());
  const StarFit fa = fit_star(sums_of(a)), fb = fit_star(sums_of(b));
  EXPECT_NEAR(fa.bc, fb.bc, 1e-13);
  EXPECT_NEAR(fa.mbol, fb.mbol, 1e-13);
  EXPECT_NEAR(fa.m0_error, fb.m0_error, 1e-13);
  EXPECT_NEAR(fa.rms, fb.rms, 1e-13);
}

TEST(Fit, CenteredSumsKeepAirMassesMillionthsApart) {
  // m = 25 + 0.25 (X - 1.5) exactly, at X = 1.5 + k 1e-6: the raw sums of X^2 would hold
  // nothing of a spread of 1e-12 in the squares.
  StarSums s;
  for (int k = 0; k < 7; ++k) {
    const double x = 1.5 + k * 1e-6;
    s.add(x, 25 + 0.25 * (x - 1.5));
  }
  const StarFit f = fit_star(s);
  EXPECT_NEAR(f.bc, -0.25, 1e-8);
  EXPECT_NEAR(f.mbol, 25 - 0.25 * 1.5, 1e-8);
  EXPECT_NEAR(f.m0, 25 - 0.25 * 0.5, 1e-8);
}

TEST(Fit, OneSlopeForTheNightWithAZeroPointForEachStar) {
  // Two stars on lines of slope 0.2 with zero points 5 and 7, and a third seen once.
  const StarSums a = sums_of({{1, 5.2}, {2, 5.4}, {3, 5.6}});
  const StarSums b = sums_of({{1.5, 7.3}, {2.5, 7.5}});
  const StarSums c = sums_of({{2, 9.4}});
  NightSums night;
  for (const StarSums* s : {&a, &b, &c}) night.add(*s);
  EXPECT_EQ(night.observations(), 6);
  EXPECT_EQ(night.stars(), 3);
  ASSERT_TRUE(night.has_slope());
  const NightFit fit(night);
  EXPECT_NEAR(fit.bc, -0.2, 1e-14);
  // 6 observations, 3 zero points and a slope: 2 degrees of freedom, and no scatter.
  ASSERT_TRUE(fit.has_errors);
  EXPECT_NEAR(fit.s, 0, 1e-7);
  EXPECT_NEAR(fit_star(a, fit).mbol, 5, 1e-13);
  EXPECT_NEAR(fit_star(b, fit).mbol, 7, 1e-13);
  EXPECT_NEAR(fit_star(c, fit).mbol, 9, 1e-13);
  EXPECT_NEAR(fit_star(c, fit).m0, 9.2, 1e-13);
  EXPECT_EQ(fit_star(c, fit).rms, 0);

  NightSums flat;
  flat.add(c);
  EXPECT_FALSE(flat.has_slope());
  NightSums tight;
  tight.add(b);
  EXPECT_FALSE(NightFit(tight).has_errors);  // 2 observations, a zero point and a slope
}

TEST(Fit, StarsInTheOrderFirstSeen) {
  Stars stars;
  const char* names[] = {"Vega", "Deneb", "Vega", "", "Altair", "Deneb", ""};
  std::vector<std::size_t> got;
  long line = 1;
  for (const char* name : names) got.push_back(stars.find_or_add(name, 0, line++));
  EXPECT_EQ(got, (std::vector<std::size_t>{0, 1, 0, 2, 3, 1, 2}));
  ASSERT_EQ(stars.size(), 4u);
  EXPECT_EQ(stars[1].name, "Deneb");
  EXPECT_EQ(stars[1].line, 2);
  EXPECT_EQ(stars[2].name, "");
  EXPECT_EQ(stars[2].line, 4);
}

TEST(Fit, ManyStarsFoundAgainAfterTheTableGrows) {
  Stars stars;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 10000; ++k) {
      const std::string name = "HD" + std::to_string((k * 7919) % 10000);
      EXPECT_EQ(stars.find_or_add(name, round, k), static_cast<std::size_t>(k)) << name;
    }
  }
  ASSERT_EQ(stars.size(), 10000u);
  EXPECT_EQ(stars[9999].name, "HD" + std::to_string((9999 * 7919) % 10000));
  EXPECT_EQ(stars[9999].file, 0);
}

}  // namespace

namespace {

TEST(FitRecords, OneObservationALineBesideTheTablesForm) {
  RecordParser singles(RecordForms::kSinglesOrPairs), table;
  const struct {
    const char* line;
    bool single;
    const char* name;
    double alpha, m;
  } cases[] = {
      {"Vega 30 0.05", true, "Vega", 30, 0.05},
      {"30 0.05", true, "", 30, 0.05},
      {"\"Alpha Lyr\",30,0.05", true, "Alpha Lyr", 30, 0.05},
      {"Vega 30 60 0.05 0.2", false, "Vega", 30, 0.05},
  };
  // Each line as a file of its own, whose separator it shows.
  for (const auto& c : cases) {
    singles.start_file();
    table.start_file();
    const Record p = singles.parse(c.line, 1);
    ASSERT_EQ(p.kind, Record::kObservation) << c.line;
    EXPECT_EQ(p.single, c.single) << c.line;
    EXPECT_EQ(p.name, c.name) << c.line;
    EXPECT_EQ(p.alpha1, c.alpha) << c.line;
    EXPECT_EQ(p.m1, c.m) << c.line;
    // The table mode still takes four numbers only.
    EXPECT_EQ(table.parse(c.line, 1).kind, c.single ? Record::kBad : Record::kObservation)
        << c.line;
  }
  // A name that ends in a number is quoted in the short form: a line of the table's form short
  // of a number is an error, not a star named "Vega 30".
  for (const char* bad : {"Vega 30", "Vega 30 60 5", "30 60 5", "30 5 1"}) {
    singles.start_file();
    EXPECT_EQ(singles.parse(bad, 1).kind, Record::kBad) << bad;
  }
  singles.start_file();
  EXPECT_EQ(singles.parse("\"NGC 6705 12\" 30 5.3", 1).name, "NGC 6705 12");
  singles.start_file();
  EXPECT_EQ(singles.parse("Alpha Lyr 30 5.3", 1).name, "Alpha Lyr");

  // A header naming alpha and m gives the columns, in any order, others passed over; the
  // table's header still gives two observations a line.
  singles.start_file();
  EXPECT_EQ(singles.parse("m;notes;ALPHA;star", 1).kind, Record::kHeader);
  Record p = singles.parse("5,3;hazy;30,5;Alpha Lyr", 2);
  ASSERT_EQ(p.kind, Record::kObservation);
  EXPECT_TRUE(p.single);
  EXPECT_EQ(p.name, "Alpha Lyr");
  EXPECT_EQ(p.alpha1, 30.5);
  EXPECT_EQ(p.m1, 5.3);
  singles.start_file();
  EXPECT_EQ(singles.parse("m2\tm1\talpha2\talpha1\tname", 1).kind, Record::kHeader);
  p = singles.parse("5.3\t5\t60\t30\tVega", 2);
  ASSERT_EQ(p.kind, Record::kObservation);
  EXPECT_FALSE(p.single);
  EXPECT_EQ(p.alpha2, 60);
  EXPECT_EQ(p.m2, 5.3);
  // The table mode takes no header of alpha and m: a line with no number is skipped.
  table.start_file();
  EXPECT_EQ(table.parse("name alpha m", 1).kind, Record::kHeader);
  EXPECT_EQ(table.parse("Vega 30 5", 2).kind, Record::kBad);
}

}  // namespace
