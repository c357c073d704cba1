/*
 * Checks the fitting of a filter's transformation, and the standard magnitudes computed through
 * it, first on small nights whose answer is known by construction and then on tabulated nights
 * with expected figures. The small nights build each magnitude from chosen coefficients, so a fit
 * has to return those coefficients or a message naming what stops it. The tabulated nights are
 * text compiled in as bytes: they are parsed into models, standards and program stars, every
 * filter is fitted, the stars are solved with the fits that succeeded, and the expectation lines
 * are then compared with the results. Figures there are compared as printed text, so a change in
 * the last printed digit fails. The tests share no mutable state, and each builds its own nights.
 */
#include "calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "calibration_nights.h"
#include "decimal.h"
#include "to_fixed.h"

namespace {

// Standards on the transformation exactly: m = std + zp + k X + c C + k2 X C.
std::vector<Standard> exact_night(double zp, double k, double c, double k2,
                                  const std::vector<std::pair<double, double>>& at) {
  // The catalogue magnitudes differ from star to star on purpose: the fit sees only m - std, so
  // they must cancel. With zp 0.5, k 0.2, c 0.03 and k2 0, the pair (1.05, 0.2) gives m = 9.5 +
  // 0.5 + 0.21 + 0.006 = 10.216.
  std::vector<Standard> night;
  double std = 9.5;
  for (const auto& [x, colour] : at) {
    night.push_back({std + zp + k * x + c * colour + k2 * x * colour, std, x, colour});
    std += 0.7;
  }
  return night;
}

// Pairs of air mass and colour. Neither is constant nor a linear function of the other, so even
// the four-term model can be separated, with 7 - 4 = 3 degrees of freedom left. Changing a pair
// must keep that, since several tests fit on this spread.
const std::vector<std::pair<double, double>> kSpread = {
    {1.05, 0.2}, {1.4, 1.1}, {2.1, -0.1}, {1.7, 0.6}, {1.2, 1.5}, {2.4, 0.9}, {1.6, 0.3}};

TEST(Calibration, NoiselessNightGivesItsTermsBack) {
  const struct {
    double zp, k, c, k2;
    TransformationModel model;
  } cases[] = {
      {-2.31, 0.25, 0.04, 0, {}},
      {1.7, 0.61, -0.08, 0, {}},
      {0.2, 0.18, 0, 0, {.colour = false}},
      {0.4, 0.3, 0.05, -0.03, {.second_order = true}},
      {0.4, 0.3, 0.05, -0.03, {.second_order = true, .extinction = 0.3}},
      {-1.1, 0.22, 0.02, 0, {.extinction = 0.22}},
  };
  for (const auto& c : cases) {
    const TransformationFit f =
        fit_transformation(exact_night(c.zp, c.k, c.c, c.k2, kSpread), c.model);
    ASSERT_TRUE(f.fit) << f.why;
    const Transformation& t = *f.fit;
    EXPECT_NEAR(t.value[kZeroPoint], c.zp, 1e-12);
    EXPECT_NEAR(t.value[kExtinction], c.k, 1e-12);
    EXPECT_NEAR(t.value[kColour], c.c, 1e-12);
    EXPECT_NEAR(t.value[kSecondOrder], c.k2, 1e-12);
    // A k held at a given value belongs to the model but must not be reported as fitted.
    EXPECT_FALSE(t.fitted[kExtinction] && c.model.extinction);
    // The covariance is scaled by the scatter squared, so a fitted k has a zero error only if the
    // scatter came out as exactly 0. Rounding usually leaves a tiny scatter, and then only a held
    // k has the error 0.
    EXPECT_EQ(t.error[kExtinction] == 0, c.model.extinction.has_value() || t.scatter == 0);
    EXPECT_NEAR(t.rms, 0, 1e-12);
    // Residuals here are rounding in the last bits, which can differ by large ratios. The floor of
    // 1e-9 in the fit keeps them from being taken for outliers.
    EXPECT_TRUE(t.implausible.empty());
  }
}

TEST(Calibration, NormalNightHasPositiveExtinction) {
  // The light of a star lower in the sky is dimmer: its instrumental magnitude is larger,
  // and m - std grows with X.
  std::vector<Standard> night;
  const double xs[] = {1.0, 1.3, 1.8, 2.4};
  // No colour is set, so it stays 0 for every star. The model must then leave out the colour term,
  // whose column of zeros could not be separated from the zero point.
  for (double x : xs) night.push_back({10 + 1.5 + 0.2 * x, 10, x});
  const TransformationFit f = fit_transformation(night, {.colour = false});
  ASSERT_TRUE(f.fit);
  EXPECT_NEAR(f.fit->value[kExtinction], 0.2, 1e-13);
  EXPECT_GT(f.fit->value[kExtinction], 0);
}

TEST(Calibration, InseparableTermsAreNamedWithTheirCause) {
  // The terms are tried in the order zp, k, c, k2, and the message names the first that the
  // earlier ones explain. For C = 0.5 + 0.25 X, air mass 1.5 gives 0.875, as listed. A coefficient
  // of 1 is printed as the bare variable, and a term that adds next to nothing is dropped. With k
  // held, a constant air mass of 1.5 does not block k, but it makes X C equal 1.5 C. Too few
  // standards are reported before any dependence is looked for.
  const struct {
    std::vector<std::pair<double, double>> at;
    TransformationModel model;
    const char* why;
  } cases[] = {
      {{{1.25, 0.3}, {1.25, 0.9}, {1.25, 1.4}, {1.25, 0.1}},
       {},
       "k cannot be separated from zp: every standard is at air mass 1.25"},
      {{{1.1, 0.5}, {1.7, 0.5}, {2.1, 0.5}, {1.4, 0.5}},
       {},
       "c cannot be separated from zp: every standard has the colour 0.5"},
      {{{1.1, 0}, {1.7, 0}, {2.1, 0}},
       {},
       "c cannot be separated from zp: every standard has the colour 0"},
      {{{1, 0.75}, {1.5, 0.875}, {2, 1}, {1.25, 0.8125}},
       {},
       "c cannot be separated from zp and k: for every standard, C = 0.5 + 0.25 X"},
      {{{1, 1.5}, {2, 0.5}, {1.5, 1}},
       {},
       "c cannot be separated from zp and k: for every standard, C = 2.5 - X"},
      {{{1.2, 0.6}, {1.6, 0.8}, {2, 1}},
       {},
       "c cannot be separated from k: for every standard, C = 0.5 X"},
      {{{1, 0.5}, {1, 1}, {2, 0.25}, {2, 0.25}, {1, 0.5}},
       {.second_order = true},
       "k2 cannot be separated from zp, k and c: for every standard, X C = -0.25 + 0.25 X + C"},
      {{{1.5, 0.2}, {1.5, 0.6}, {1.5, 1.2}, {1.5, 0.9}},
       {.second_order = true, .extinction = 0.2},
       "k2 cannot be separated from c: for every standard, X C = 1.5 C"},
      {{{1.2, 0.3}, {1.6, 0.9}}, {}, "2 standards for the 3 terms zp, k and c"},
      {{{1.2, 0.3}}, {.colour = false}, "1 standard for the 2 terms zp and k"},
      {{{1.2, 0.3}, {1.3, 0.2}, {1.4, 0.6}},
       {.second_order = true},
       "3 standards for the 4 terms zp, k, c and k2"},
      {{}, {}, "no standard to fit"},
      {{{1.2, 0.3}, {1.3, 0.2}},
       {.colour = false, .second_order = true},
       "k2 needs the standards' colours"},
  };
  for (const auto& c : cases) {
    const TransformationFit f =
        fit_transformation(exact_night(0.5, 0.2, 0.03, 0.01, c.at), c.model);
    EXPECT_FALSE(f.fit);
    EXPECT_EQ(f.why, c.why);
  }
}

TEST(Calibration, DependenceIsJudgedAtTheThreshold) {
  // Air masses 1.5 -+ eps: separable from the zero point at eps = 3e-8 (a sine of 2e-8, over
  // the tolerance of 1e-8), not at 7.5e-9 (5e-9).
  const struct {
    double eps;
    bool separable;
  } cases[] = {{3e-8, true}, {7.5e-9, false}, {1e-4, true}, {0, false}};
  for (const auto& c : cases) {
    std::vector<Standard> night;
    for (int i = 0; i < 6; ++i) {
      // Half the air masses lie eps below 1.5 and half above, so the part of the X column that the
      // constant cannot explain is eps against a size of 1.5. The sine is eps / 1.5: 3e-8 gives
      // 2e-8, and 7.5e-9 gives 5e-9.
      const double x = 1.5 + (i % 2 ? c.eps : -c.eps);
      night.push_back({10 + 0.5 * i + 1.25 + 0.25 * x, 10 + 0.5 * i, x});
    }
    const TransformationFit f = fit_transformation(night, {.colour = false});
    EXPECT_EQ(f.fit.has_value(), c.separable) << c.eps << " " << f.why;
    if (f.fit) {
      // The slope divides the rounding of magnitudes near 10 by a tiny spread in air mass, so the
      // tolerance is far wider than in the other tests.
      EXPECT_NEAR(f.fit->value[kExtinction], 0.25, 1e-3) << c.eps;
    }
  }
}

TEST(Calibration, StandardsNotToBeUsedAreLeftOutButGetResiduals) {
  std::vector<Standard> night = exact_night(0.5, 0.2, 0.03, 0, kSpread);
  // The shift would pull the coefficients away if this standard entered the fit. Left out, it must
  // show the whole 0.4 as its residual, while the other six give 6 - 3 = 3 degrees of freedom. It
  // does not count as clipped, because clipping counts only what the rounds themselves remove.
  night[2].m += 0.4;
  night[2].use = false;
  const TransformationFit f = fit_transformation(night, {});
  ASSERT_TRUE(f.fit);
  EXPECT_EQ(f.fit->n, 6);
  EXPECT_EQ(f.fit->dof, 3);
  EXPECT_EQ(f.fit->clipped, 0);
  EXPECT_NEAR(f.fit->value[kZeroPoint], 0.5, 1e-12);
  EXPECT_NEAR(f.fit->residuals[2], 0.4, 1e-12);
  EXPECT_FALSE(f.fit->used[2]);
  EXPECT_TRUE(f.fit->used[3]);
}

// Exact figures of a line with one bad standard among seven: the others lie on
// m - std = 0.5 + 0.2 X with residuals of +-0.01 alternately.
std::vector<Standard> night_with_outlier(double outlier) {
  std::vector<Standard> night;
  const double xs[] = {1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.4};
  for (int i = 0; i < 8; ++i) {
    // Index 5, at air mass 2, takes `outlier` in place of its alternating 0.01.
    const double noise = i == 5 ? outlier : (i % 2 ? 0.01 : -0.01);
    night.push_back({10 + i + 0.5 + 0.2 * xs[i] + noise, 10.0 + i, xs[i]});
  }
  return night;
}

TEST(Calibration, ImplausibleAndClippedStandards) {
  // An outlier of 0.5 keeps a residual of about 0.41 in the full fit, since the line bends towards
  // it, against a scatter of about 0.012 for the others: beyond both 3 and 5 times. One of 0.015
  // stays near 0.013, within either limit. After clipping, only the standards still fitted are
  // judged, so the list of implausible ones is empty.
  const struct {
    double outlier, clip;
    std::vector<std::size_t> implausible;
    long clipped;
  } cases[] = {
      {0.5, 0, {5}, 0},   // far beyond 5 times the others' scatter
      {0.5, 3, {}, 1},    // clipped, and then the rest is plausible
      {0.015, 0, {}, 0},  // within the scatter
      {0.015, 3, {}, 0},
  };
  for (const auto& c : cases) {
    const TransformationFit f =
        fit_transformation(night_with_outlier(c.outlier), {.colour = false, .clip = c.clip});
    ASSERT_TRUE(f.fit) << f.why;
    EXPECT_EQ(f.fit->implausible, c.implausible) << c.outlier << " " << c.clip;
    EXPECT_EQ(f.fit->clipped, c.clipped) << c.outlier << " " << c.clip;
    if (c.clipped) {
      EXPECT_FALSE(f.fit->used[5]);
      EXPECT_EQ(f.fit->n, 7);
      // The residual of a clipped standard is taken from the line through the other seven, whose
      // own noise of 0.01 shifts that line a little; hence the tolerance of 0.02.
      EXPECT_NEAR(f.fit->residuals[5], c.outlier, 0.02);
    }
  }
}

TEST(Calibration, ClippingThatWouldLeaveNoFitIsNotDone) {
  // Two standards at X = 2 that disagree by 0.6 magnitudes, each far beyond the others'
  // scatter; without both, every standard left is at X = 1: the round is not taken.
  std::vector<Standard> night;
  // The line passes through the means at the two air masses, so the residuals equal the noise and
  // chi2 is 0.1804. Each star at X = 2 has leverage 0.5; without it chi2 is 0.1804 - 0.09 / 0.5 =
  // 0.0004, a scatter of about 0.0115 over 3 degrees of freedom. Both residuals of 0.3 are beyond
  // 3 times that and go in the same round.
  const double xs[] = {1, 1, 1, 1, 2, 2}, noise[] = {0.01, -0.01, 0.01, -0.01, 0.3, -0.3};
  for (int i = 0; i < 6; ++i)
    night.push_back({10 + i + 0.5 + 0.2 * xs[i] + noise[i], 10.0 + i, xs[i]});
  const TransformationFit f = fit_transformation(night, {.colour = false, .clip = 3});
  ASSERT_TRUE(f.fit) << f.why;
  // The fit handed back is the one saved before the round, so its count of clipped standards is
  // still 0 and both stars stay marked as implausible.
  EXPECT_EQ(f.fit->clipped, 0);
  EXPECT_EQ(f.fit->n, 6);
  EXPECT_EQ(f.fit->implausible, (std::vector<std::size_t>{4, 5}));
  EXPECT_NEAR(f.fit->value[kExtinction], 0.2, 1e-12);
}

// Three filters on exact transformations, and a star of standard magnitudes B = 12,
// V = 11.4, R = 11 (B-V = 0.6) observed in each at its own air mass.
std::vector<FilterCalibration> three_filters() {
  std::vector<FilterCalibration> night;
  const struct {
    const char* name;
    double zp, k, c;
  } filters[] = {{"B", 1, 0.3, 0.1}, {"V", 2, 0.2, -0.05}, {"R", 0.5, 0.1, 0.2}};
  for (const auto& f : filters) {
    // Seven standards for three terms leave four degrees of freedom, so each of these fits has
    // errors to give.
    const TransformationFit fit = fit_transformation(exact_night(f.zp, f.k, f.c, 0, kSpread), {});
    EXPECT_TRUE(fit.fit);
    night.push_back({f.name, *fit.fit});
  }
  return night;
}

TEST(Calibration, StandardMagnitudesThroughAGivenOrASolvedColour) {
  const std::vector<FilterCalibration> night = three_filters();
  const ColourIndex bv{"B", "V"};
  // These come to m_b = 13.42 and m_v = 13.63. Solving back, a_B = 13.42 - 1 - 0.36 = 12.06 and
  // a_V = 13.63 - 2 - 0.26 = 11.37, so C = 0.69 / (1 + 0.1 + 0.05) = 0.6. Then B = 12.06 - 0.06 =
  // 12 and V = 11.37 + 0.03 = 11.4.
  const double m_b = 12 + 1 + 0.3 * 1.2 + 0.1 * 0.6, m_v = 11.4 + 2 + 0.2 * 1.3 - 0.05 * 0.6;
  const double m_r = 11 + 0.5 + 0.1 * 1.4 + 0.2 * 0.6;
  // A V observation 0.5 too faint gives, with the B one, C = (12.06 - 11.87) / 1.15 = 19/115
  // and V = 11.87 + 0.05 C: the star's V is the mean of that and 11.4.
  const double c_faint = 19.0 / 115, v_faint = 11.87 + 0.05 * c_faint;
  const struct {
    // The members of an observation are filter, magnitude, air mass, magnitude error, colour and
    // time. Every magnitude error here is 0, that is, not given, so several observations in a
    // filter are averaged with equal weights.
    std::vector<ProgramObservation> star;
    const ColourIndex* colour;
    std::vector<std::string> filters, whys;
    std::vector<double> std, colour_of;
  } cases[] = {
      {{{"B", m_b, 1.2}, {"V", m_v, 1.3}}, &bv, {"B", "V"}, {"", ""}, {12, 11.4}, {0.6, 0.6}},
      {{{"V", m_v, 1.3}, {"B", m_b, 1.2}}, &bv, {"V", "B"}, {"", ""}, {11.4, 12}, {0.6, 0.6}},
      {{{"R", m_r, 1.4}, {"V", m_v, 1.3}, {"B", m_b, 1.2}},
       &bv,
       {"R", "V", "B"},
       {"", "", ""},
       {11, 11.4, 12},
       {0.6, 0.6, 0.6}},
      // B at time 1 pairs with the first of the V observations as near, at 0 and 2.
      {{{"V", m_v, 1.3, 0, std::nullopt, 0},
        {"B", m_b, 1.2, 0, std::nullopt, 1},
        {"V", m_v + 0.5, 1.3, 0, std::nullopt, 2}},
       &bv,
       {"V", "B"},
       {"", ""},
       {(11.4 + v_faint) / 2, 12},
       {(0.6 + c_faint) / 2, 0.6}},
      {{{"B", m_b, 1.2, 0, 0.6}}, nullptr, {"B"}, {""}, {12}, {0.6}},
      {{{"B", m_b, 1.2}},
       &bv,
       {"B"},
       {"no V observation of the star for its B-V colour"},
       {0},
       {0}},
      {{{"V", m_v, 1.3}},
       &bv,
       {"V"},
       {"no B observation of the star for its B-V colour"},
       {0},
       {0}},
      {{{"R", m_r, 1.4}, {"V", m_v, 1.3}},
       &bv,
       {"R", "V"},
       {"no B observation of the star for its B-V colour",
        "no B observation of the star for its B-V colour"},
       {0, 0},
       {0, 0}},
      {{{"B", m_b, 1.2}},
       nullptr,
       {"B"},
       {"no colour for B's colour term: the star has none given, and no colour index names two "
        "filters"},
       {0},
       {0}},
      {{{"I", m_b, 1.2, 0, 0.6}},
       &bv,
       {"I"},
       {"no transformation of I: no standard was fitted in it"},
       {0},
       {0}},
  };
  for (const auto& c : cases) {
    const std::vector<StandardMagnitude> rows = standard_magnitudes(c.star, night, c.colour);
    ASSERT_EQ(rows.size(), c.filters.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].filter, c.filters[i]);
      EXPECT_EQ(rows[i].why, c.whys[i]);
      // The zeros listed beside a reason are never compared, as such a row has no figures.
      if (rows[i].why.empty()) {
        EXPECT_NEAR(rows[i].std, c.std[i], 1e-12) << rows[i].filter;
        EXPECT_NEAR(rows[i].colour, c.colour_of[i], 1e-12) << rows[i].filter;
        EXPECT_TRUE(rows[i].has_errors);
      }
    }
  }
}

// The nights of support/calibration_oracle.py, each figure against its exact value.

struct Source {
  // The character source that scan_decimal reads from. It only views the text, so the string must
  // outlive it.
  std::string_view text;
  std::size_t at = 0;
  // The cast to unsigned char keeps a byte such as 0xFF from turning into -1, which marks the end.
  int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
  void advance() { ++at; }
};

double number(const std::string& text) {
  // Only the value is kept, so a word that is not a number goes unreported here.
  Source in{text};
  return scan_decimal(in).value;
}

std::string fixed(double x) {
  char out[kFixedMax];
  // to_fixed returns the length written, which bounds the string; no terminator is relied on.
  return std::string(out, to_fixed(x, out));
}

struct OracleNight {
  std::string name;
  // Filters and stars are also listed in the order of the text, because the maps sort their keys
  // by name.
  std::vector<std::string> filters;
  std::map<std::string, TransformationModel> models;
  std::map<std::string, std::vector<Standard>> standards;
  std::vector<std::string> stars;
  std::map<std::string, std::vector<ProgramObservation>> program;
  std::optional<ColourIndex> colour;
  std::vector<std::vector<std::string>> expected;  // the lines that say what to find
};

std::vector<OracleNight> oracle_nights() {
  // sizeof gives the length only because kCalibrationNights is an array; behind a pointer it would
  // give the pointer's size.
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(kCalibrationNights), sizeof kCalibrationNights));
  std::vector<OracleNight> nights;
  std::string line;
  OracleNight night;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    const std::string& kind = w[0];
    if (kind == "night") {
      // Starting from an empty night keeps the models, stars and expectations of the previous one
      // out. A night is stored only when its "end" line is reached.
      night = OracleNight{};
      night.name = w[1];
    } else if (kind == "model") {
      TransformationModel m;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
        if (key == "colour") m.colour = value == "1";
        if (key == "second_order") m.second_order = value == "1";
        // "none" leaves the value unset, so k is fitted; a number, 0 included, holds k there.
        if (key == "extinction" && value != "none") m.extinction = number(value);
        if (key == "weighted") m.weighted = value == "1";
        if (key == "absolute") m.absolute_errors = value == "1";
        if (key == "clip") m.clip = number(value);
      }
      night.filters.push_back(w[1]);
      night.models[w[1]] = m;
    } else if (kind == "standard") {
      // After the filter come m, std, air mass, colour, magnitude error and the use flag, in the
      // member order of Standard.
      night.standards[w[1]].push_back(
          {number(w[2]), number(w[3]), number(w[4]), number(w[5]), number(w[6]), w[7] == "1"});
    } else if (kind == "program") {
      // The star must be looked up before the subscript below creates its entry, or it would never
      // be listed.
      if (!night.program.count(w[1])) night.stars.push_back(w[1]);
      ProgramObservation o{w[2],         number(w[3]), number(w[4]),
                           number(w[5]), std::nullopt, number(w[7])};
      if (w[6] != "none") o.colour = number(w[6]);
      night.program[w[1]].push_back(o);
    } else if (kind == "colour") {
      night.colour = ColourIndex{w[1], w[2]};
    } else if (kind == "end") {
      nights.push_back(night);
    } else {
      // Any other kind of line is kept as an expectation, and the test that reads them fails on
      // one it does not know.
      night.expected.push_back(w);
    }
  }
  return nights;
}

// The figure `name` of an expectation's pairs "name value ...", or null.
const std::string* figure(const std::vector<std::string>& w, std::size_t from,
                          std::string_view name) {
  // Steps over name and value together, so a value is never mistaken for a name, and a last name
  // without a value is not matched. The pointer returned refers into `w`.
  for (std::size_t i = from; i + 1 < w.size(); i += 2) {
    if (w[i] == name) return &w[i + 1];
  }
  return nullptr;
}

void expect_figure(const std::vector<std::string>& w, std::size_t from, std::string_view name,
                   double value, const std::string& where) {
  // A figure missing from the line is a failure rather than a skip, so an incomplete expectation
  // cannot pass unnoticed. The comparison is between printed texts; near a rounding boundary the
  // last bits could change the printed digit, which is why "?" accepts any value.
  const std::string* wanted = figure(w, from, name);
  if (!wanted) {
    ADD_FAILURE() << where << ": no " << name << " in the oracle's line";
    return;
  }
  if (*wanted == "?") return;  // within 1e-9 of a rounding boundary
  EXPECT_EQ(fixed(value), *wanted) << where << " " << name;
}

std::string joined(const std::vector<std::string>& w, std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
  return s;
}

TEST(Calibration, FiguresAreTheExactLeastSquaresToThePrintedDigit) {
  const std::vector<OracleNight> nights = oracle_nights();
  ASSERT_FALSE(nights.empty());
  for (const OracleNight& night : nights) {
    std::vector<FilterCalibration> calibrated;
    std::map<std::string, TransformationFit> fits;
    for (const std::string& f : night.filters) {
      fits[f] = fit_transformation(night.standards.at(f), night.models.at(f));
      // Filters without a fit are left out, so a star observed in one gets the reason that no
      // transformation exists for it.
      if (fits[f].fit) calibrated.push_back({f, *fits[f].fit});
    }
    std::map<std::string, std::vector<StandardMagnitude>> rows;
    for (const std::string& star : night.stars) {
      rows[star] = standard_magnitudes(night.program.at(star), calibrated,
                                       night.colour ? &*night.colour : nullptr);
    }
    for (const std::vector<std::string>& w : night.expected) {
      const std::string where = night.name + ": " + joined(w, 0).substr(0, 60);
      if (w[0] == "fail") {
        const TransformationFit& f = fits.at(w[1]);
        EXPECT_FALSE(f.fit) << where;
        // Searching backwards from position 0 can match only at the start, so the expected words
        // need to be just the beginning of the message.
        EXPECT_EQ(f.why.rfind(joined(w, 2), 0), 0u) << where << ": " << f.why;
      } else if (w[0] == "fit") {
        const TransformationFit& f = fits.at(w[1]);
        ASSERT_TRUE(f.fit) << where << ": " << f.why;
        const Transformation& t = *f.fit;
        // The counts are read without a null check, so every "fit" line must name n, dof and
        // clipped.
        EXPECT_EQ(std::to_string(t.n), *figure(w, 2, "n")) << where;
        EXPECT_EQ(std::to_string(t.dof), *figure(w, 2, "dof")) << where;
        EXPECT_EQ(std::to_string(t.clipped), *figure(w, 2, "clipped")) << where;
        expect_figure(w, 2, "rms", t.rms, where);
        expect_figure(w, 2, "chi2", t.chi2, where);
        for (int term = 0; term < kTerms; ++term) {
          const std::string name(term_name(term));
          // A line names a term exactly when it was fitted: a held k must be absent, and so must a
          // term outside the model.
          EXPECT_EQ(t.fitted[term], figure(w, 2, name) != nullptr) << where << " " << name;
          if (!t.fitted[term]) continue;
          expect_figure(w, 2, name, t.value[term], where);
          EXPECT_EQ(t.has_errors, figure(w, 2, name + "_error") != nullptr) << where;
          if (t.has_errors) {
            expect_figure(w, 2, name + "_error", t.error[term], where);
          }
        }
      } else if (w[0] == "implausible") {
        std::vector<std::size_t> wanted;
        // The indices count from 0 in the order of the filter's "standard" lines, those kept out
        // of the fit included.
        for (std::size_t i = 2; i < w.size(); ++i) wanted.push_back(std::stoul(w[i]));
        EXPECT_EQ(fits.at(w[1]).fit->implausible, wanted) << where;
      } else if (w[0] == "star" || w[0] == "starfail") {
        const StandardMagnitude* row = nullptr;
        for (const StandardMagnitude& r : rows.at(w[1])) {
          // Each filter has one row per star, so at most one row matches.
          if (r.filter == w[2]) row = &r;
        }
        ASSERT_NE(row, nullptr) << where;
        if (w[0] == "starfail") {
          EXPECT_EQ(row->why.rfind(joined(w, 3), 0), 0u) << where << ": " << row->why;
          continue;
        }
        ASSERT_EQ(row->why, "") << where;
        EXPECT_EQ(std::to_string(row->n), *figure(w, 3, "n")) << where;
        expect_figure(w, 3, "std", row->std, where);
        // The line must carry an error exactly when the row has one. Without a degree of freedom
        // in a fit the figure draws on, std_error holds only part of the error and is not
        // compared.
        EXPECT_EQ(row->has_errors, figure(w, 3, "std_error") != nullptr) << where;
        if (row->has_errors) {
          expect_figure(w, 3, "std_error", row->std_error, where);
        }
        EXPECT_EQ(row->has_colour, figure(w, 3, "colour") != nullptr) << where;
        if (row->has_colour) {
          expect_figure(w, 3, "colour", row->colour, where);
          expect_figure(w, 3, "colour_error", row->colour_error, where);
        }
      } else {
        ADD_FAILURE() << where << ": a line the test does not know";
      }
    }
  }
}

}  // namespace
