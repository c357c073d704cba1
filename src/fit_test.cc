#include "fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "airmass.h"
#include "record_parser.h"
#include "reduction.h"
#include "to_fixed.h"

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

// Six decimals as the program prints them.
std::string printed(double x) {
  char text[kFixedMax];
  return std::string(text, to_fixed(x, text));
}

struct Weighted {
  const char* name;
  std::vector<double> x, y, w;
  // bc m0 mbol rms chi2, then the errors bc m0 mbol scaled and as given: exact rational
  // weighted least squares on the same doubles, from tests/support/weighted_fit_figures.py.
  const char* figures[8];
  const char* absolute[3];
};

StarSums weighted_sums(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& w) {
  StarSums s;
  for (std::size_t i = 0; i < x.size(); ++i) s.add(x[i], y[i], w[i]);
  return s;
}

TEST(FitWeights, WeightedFiguresAreTheExactWeightedLeastSquares) {
  const Weighted cases[] = {
      {"errors_differ",
       {1.05, 1.3, 1.62, 2.01, 2.4},
       {5.312, 5.401, 5.487, 5.611, 5.702},
       {10000, 2500, 4444.444, 1111.111, 10000},
       {"-0.287754", "5.302319", "5.014565", "0.006650", "1.240815", "0.006546", "0.005888",
        "0.011660"},
       {"0.010179", "0.009155", "0.018130"}},
      {"horizon",
       {10.2, 14.9, 22.5, 30.1, 37.7, 38.4},
       {7.91, 9.33, 11.62, 13.95, 16.21, 16.44},
       {4, 1, 0.25, 2, 9, 0.5},
       {"-0.301892", "5.135892", "4.834000", "0.011175", "0.002092", "0.000472", "0.014195",
        "0.014630"},
       {"0.020633", "0.620777", "0.639796"}},
      {"tiny_weights",
       {1.1, 1.5, 1.9, 2.6},
       {12.001, 12.113, 12.198, 12.377},
       {1e-6, 3e-6, 2e-6, 5e-7},
       {"-0.243333", "11.985000", "11.741667", "0.006389", "0.000000", "0.011841", "0.008886",
        "0.020009"},
       {"1028.061559", "771.441476", "1737.206430"}},
  };
  for (const Weighted& c : cases) {
    const StarSums sums = weighted_sums(c.x, c.y, c.w);
    const StarFit f = fit_star(sums);
    ASSERT_TRUE(f.has_errors) << c.name;
    const double got[] = {f.bc, f.m0, f.mbol, f.rms, f.chi2, f.bc_error, f.m0_error, f.mbol_error};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(printed(got[k]), c.figures[k]) << c.name << " " << k;
    EXPECT_EQ(f.dof, static_cast<long>(c.x.size()) - 2) << c.name;
    const StarFit a = fit_star(sums, ErrorBars::kAbsolute);
    const double as_given[] = {a.bc_error, a.m0_error, a.mbol_error};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(printed(as_given[k]), c.absolute[k]) << c.name << k;
    EXPECT_EQ(printed(a.bc), c.figures[0]) << c.name;  // the line is the same
  }
}

TEST(FitWeights, EqualErrorsGiveTheUnweightedFigures) {
  const std::vector<std::vector<double>> xs = {
      {1.02, 1.31, 1.77, 2.4, 1.15}, {12.5, 19.75, 25.1, 31.6, 37.2}, {1, 1, 2}};
  const std::vector<std::vector<double>> ys = {
      {19.812, 19.875, 19.951, 20.102, 19.84}, {-8.1, -6.02, -4.4, -2.51, -0.9}, {5, 5, 5.3}};
  for (std::size_t d = 0; d < xs.size(); ++d) {
    const StarFit plain = fit_star(weighted_sums(xs[d], ys[d], std::vector<double>(5, 1)));
    for (const double w : {1e-8, 0.25, 3.0, 400.0, 1e6, 1e12}) {
      const StarFit f = fit_star(weighted_sums(xs[d], ys[d], std::vector<double>(5, w)));
      const double a[] = {plain.bc,       plain.m0,       plain.mbol,      plain.rms,
                          plain.bc_error, plain.m0_error, plain.mbol_error};
      const double b[] = {f.bc, f.m0, f.mbol, f.rms, f.bc_error, f.m0_error, f.mbol_error};
      for (int k = 0; k < 7; ++k)
        EXPECT_EQ(printed(a[k]), printed(b[k])) << d << " " << w << " " << k;
      EXPECT_EQ(printed(f.chi2 / w), printed(plain.chi2)) << d << " " << w;
    }
  }
}

TEST(FitWeights, OneWeightedSlopeForTheNight) {
  // From tests/support/weighted_fit_figures.py, NIGHT.
  const struct {
    std::vector<double> x, y, w;
    const char* m0;
    const char* mbol;
    const char* rms;
    const char* chi2;
    const char* m0_error;
    const char* mbol_error;
  } stars[] = {
      {{1.1, 1.4, 1.9, 2.3},
       {6.02, 6.11, 6.27, 6.38},
       {100, 400, 100, 25},
       "5.993365",
       "5.697135",
       "0.004452",
       "0.012388",
       "0.004291",
       "0.010694"},
      {{1.2, 2.2},
       {8.51, 8.79},
       {50, 200},
       "8.437770",
       "8.141541",
       "0.006492",
       "0.010536",
       "0.008274",
       "0.014736"},
      {{1.05, 1.5, 2.5},
       {3.3, 3.41, 3.72},
       {1, 4, 9},
       "3.272402",
       "2.976173",
       "0.007077",
       "0.000701",
       "0.019966",
       "0.023628"},
  };
  NightSums night;
  std::vector<StarSums> sums;
  for (const auto& s : stars) sums.push_back(weighted_sums(s.x, s.y, s.w));
  for (const StarSums& s : sums) night.add(s);
  const NightFit fit(night);
  EXPECT_EQ(printed(fit.bc), "-0.296230");
  EXPECT_EQ(printed(fit.chi2), "0.023625");
  EXPECT_EQ(fit.dof, 9 - 3 - 1);
  EXPECT_EQ(printed(fit.bc_error), "0.007040");
  EXPECT_EQ(printed(NightFit(night, ErrorBars::kAbsolute).bc_error), "0.102414");
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const StarFit f = fit_star(sums[i], fit);
    EXPECT_EQ(printed(f.bc), "-0.296230") << i;
    EXPECT_EQ(printed(f.m0), stars[i].m0) << i;
    EXPECT_EQ(printed(f.mbol), stars[i].mbol) << i;
    EXPECT_EQ(printed(f.rms), stars[i].rms) << i;
    EXPECT_EQ(printed(f.chi2), stars[i].chi2) << i;
    EXPECT_EQ(printed(f.bc_error), "0.007040") << i;
    EXPECT_EQ(printed(f.m0_error), stars[i].m0_error) << i;
    EXPECT_EQ(printed(f.mbol_error), stars[i].mbol_error) << i;
    EXPECT_EQ(f.dof, 5) << i;
  }
}

TEST(FitExact, ResidualsThatCancelLeaveZeroAndOverflowsLeaveNoNumber) {
  const double x20 = secant_air_mass(20), x50 = secant_air_mass(50);
  const struct {
    std::vector<std::pair<double, double>> observations;
    const char* error;  // every error and the rms
  } cases[] = {
      // The line through three points, two of them one: the residual sum's rounding is below
      // 0, which is 0, not the square root of a negative number.
      {{{x20, 5.7}, {x20, 5.7}, {x50, 5.9}}, "0.000000"},
      {{{1, 3}, {2, 3}, {3, 3}, {4, 3}}, "0.000000"},
      // The squares of the magnitudes overflow: no figure, where a clamp made one of 0.
      {{{x20, 1e200}, {x50, -1e200}, {1.2, 1e200}}, "nan"},
      {{{x20, 1e308}, {x50, -1e308}, {1.2, 1e308}}, "nan"},
  };
  for (const auto& c : cases) {
    const StarSums s = sums_of(c.observations);
    const StarFit f = fit_star(s);
    for (const double e : {f.bc_error, f.m0_error, f.mbol_error, f.rms}) {
      const std::string p = printed(e);
      EXPECT_EQ(p == "inf" ? "nan" : p, c.error) << c.observations[1].second;
    }
    NightSums night;
    night.add(s);
    const StarFit g = fit_star(s, NightFit(night));
    const std::string p = printed(g.m0_error);
    EXPECT_EQ(p == "inf" ? "nan" : p, c.error) << c.observations[1].second;
  }
}

std::vector<Observation> observations_of(const std::vector<double>& x, const std::vector<double>& y,
                                         std::size_t star = 0) {
  std::vector<Observation> o;
  for (std::size_t i = 0; i < x.size(); ++i) o.push_back({x[i], y[i], 1, star});
  return o;
}

// The figures of a fit by hand of the observations left in.
void expect_same_fit(const StarFit& a, const StarFit& b) {
  EXPECT_EQ(a.bc, b.bc);
  EXPECT_EQ(a.m0, b.m0);
  EXPECT_EQ(a.mbol, b.mbol);
  EXPECT_EQ(a.rms, b.rms);
  EXPECT_EQ(a.chi2, b.chi2);
  EXPECT_EQ(a.dof, b.dof);
  EXPECT_EQ(a.m0_error, b.m0_error);
}

TEST(FitClip, OutliersLeftOutUntilNoneIsLeft) {
  const std::vector<double> x = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0};
  // On 5 + 0.2 X to some millimagnitudes, one observation 0.5 off and one 0.05 off: the first
  // round at K = 2.5 takes the first only (2.83 times the scatter), and the second the other
  // (2.62 times), which the first one's scatter hid; the third none (at most 1.35 times).
  std::vector<double> y;
  const double wobble[] = {0.002,  -0.001, 0.001, -0.002, 0.5,  0.001,
                           -0.001, 0.05,   0.0,   -0.002, 0.001};
  for (std::size_t i = 0; i < x.size(); ++i) y.push_back(5 + 0.2 * x[i] + wobble[i]);
  const struct {
    double k;
    std::vector<bool> used;
  } cases[] = {
      {2.5, {1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1}},
      // At 3 the far one hides itself: 2.83 times the scatter it makes.
      {3, std::vector<bool>(11, true)},
  };
  for (const auto& c : cases) {
    const std::vector<Observation> o = observations_of(x, y);
    const ClippedStar clipped = clip_star(o, c.k);
    EXPECT_EQ(clipped.used, c.used) << c.k;
    long out = 0;
    StarSums by_hand;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (c.used[i]) by_hand.add(x[i], y[i]);
      out += !c.used[i];
    }
    EXPECT_EQ(clipped.clipped, out) << c.k;
    EXPECT_EQ(clipped.sums.n(), by_hand.n());
    expect_same_fit(clipped.fit, fit_star(by_hand));
  }
  // No round leaves the star without a line, and none is taken with no degree of freedom.
  const std::vector<Observation> three = observations_of({1, 2, 3}, {5, 5.5, 5.2});
  const ClippedStar tight = clip_star(three, 0.01);
  EXPECT_EQ(tight.used.size(), 3u);
  EXPECT_TRUE(tight.sums.has_line());
  const ClippedStar two = clip_star(observations_of({1, 2}, {5, 5.5}), 0.01);
  EXPECT_EQ(two.clipped, 0);
}

TEST(FitClip, OutliersOfTheNightsSlope) {
  // Two stars on slopes near 0.2, the second's fourth observation 0.3 off (2.78 times the
  // scatter in the first round, 214 times in the second; none else above 1.5), and a star
  // seen once, which is never clipped: its zero point is its own.
  std::vector<Observation> o =
      observations_of({1.1, 1.5, 2.0, 2.4, 1.3, 1.7, 1.9, 2.2},
                      {5.22, 5.301, 5.399, 5.481, 5.259, 5.342, 5.378, 5.441}, 0);
  for (const Observation& b : observations_of({1.2, 1.6, 1.9, 2.3, 1.4, 2.1},
                                              {7.241, 7.319, 7.381, 7.759, 7.28, 7.418}, 1)) {
    o.push_back(b);
  }
  o.push_back({1.4, 9.1, 1, 2});
  std::vector<bool> used(o.size(), true);
  used[11] = false;
  for (const double k : {2.5, 3.0}) {
    const ClippedNight c = clip_night(o, 3, k);
    if (k == 3) {
      EXPECT_EQ(c.used, std::vector<bool>(o.size(), true));
      continue;
    }
    EXPECT_EQ(c.used, used);
    EXPECT_EQ(c.clipped, (std::vector<long>{0, 1, 0}));
    NightSums by_hand;
    std::vector<StarSums> sums(3);
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (used[i]) sums[o[i].star].add(o[i].x, o[i].y);
    }
    for (const StarSums& s : sums) by_hand.add(s);
    const NightFit fit(by_hand);
    EXPECT_EQ(c.fit.bc, fit.bc);
    EXPECT_EQ(c.fit.bc_error, fit.bc_error);
    EXPECT_EQ(c.fit.dof, 14 - 3 - 1);
    for (std::size_t s = 0; s < 3; ++s) {
      expect_same_fit(fit_star(c.sums[s], c.fit), fit_star(sums[s], fit));
    }
  }
}

TEST(FitStars, EachStarInEachFilterInTheOrderFirstSeen) {
  Stars stars;
  const struct {
    const char* name;
    const char* filter;
    std::size_t index;
  } cases[] = {
      {"Vega", "V", 0}, {"Vega", "B", 1}, {"Vega", "V", 0},  {"Vega", "", 2},
      {"VegaV", "", 3}, {"Veg", "aV", 4}, {"Deneb", "B", 5}, {"Vega", "B", 1},
  };
  long line = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(stars.find_or_add(c.name, c.filter, 0, line++), c.index) << c.name << c.filter;
  }
  EXPECT_EQ(stars.find_or_add("Vega", 0, 99), 2u);  // no filter
  ASSERT_EQ(stars.size(), 6u);
  EXPECT_EQ(stars[1].filter, "B");
  EXPECT_EQ(stars[1].line, 2);
  EXPECT_EQ(stars[4].name, "Veg");
  EXPECT_EQ(stars[4].filter, "aV");
}

TEST(FitStars, NamesThatCollideUnderAFixedKeyDoNotUnderTheRunsKey) {
  // Names whose hashes under the key 0 share their low 12 bits, the slot of each in every
  // table up to 4096 slots (2048 stars): linear probing makes entering them quadratic.
  constexpr std::size_t kNames = 1000;
  std::vector<std::string> names;
  const std::uint64_t target = Stars::hash("seed", {}, 0) & 0xFFF;
  for (long k = 0; names.size() < kNames; ++k) {
    std::string name = "HD" + std::to_string(k);
    if ((Stars::hash(name, {}, 0) & 0xFFF) == target) names.push_back(std::move(name));
  }
  Stars fixed(0), keyed;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < kNames; ++i) {
      ASSERT_EQ(fixed.find_or_add(names[i], 0, 1), i);
      ASSERT_EQ(keyed.find_or_add(names[i], 0, 1), i);
    }
  }
  EXPECT_GT(fixed.collisions(), kNames * kNames / 2);
  EXPECT_LT(keyed.collisions(), 10 * kNames);
  // Two runs draw two keys: the key is no constant.
  EXPECT_NE(Stars::hash("Vega", {}, 1), Stars::hash("Vega", {}, 2));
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
