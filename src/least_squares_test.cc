#include "least_squares.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

struct Row {
  std::vector<double> a;
  double b, w;
};

LeastSquares design_of(const std::vector<Row>& rows) {
  LeastSquares ls(rows.size(), rows.empty() ? 0 : rows[0].a.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    ls.set_row(i, rows[i].a.data(), rows[i].b, rows[i].w);
  return ls;
}

TEST(LeastSquares, LineWithKnownScatterGivesTheTextbookFigures) {
  // y = 20 + 0.3 x with residuals +0.1 -0.1 -0.1 +0.1 (orthogonal to 1 and x): Sxx = 5,
  // mean x = 2.5, so var(slope) = 1/5, var(intercept) = 1/4 + 2.5^2/5, their covariance
  // -2.5/5, and the leverages 1/4 + (x - 2.5)^2 / 5.
  LeastSquares ls =
      design_of({{{1, 1}, 20.4, 1}, {{1, 2}, 20.5, 1}, {{1, 3}, 20.8, 1}, {{1, 4}, 21.3, 1}});
  ASSERT_EQ(ls.decompose(), 2u);
  ls.solve();
  EXPECT_NEAR(ls.coefficients()[0], 20, 1e-13);
  EXPECT_NEAR(ls.coefficients()[1], 0.3, 1e-14);
  EXPECT_NEAR(ls.chi2(), 0.04, 1e-13);
  EXPECT_NEAR(ls.covariance(1, 1), 0.2, 1e-14);
  EXPECT_NEAR(ls.covariance(0, 0), 0.25 + 6.25 / 5, 1e-13);
  EXPECT_NEAR(ls.covariance(0, 1), -0.5, 1e-14);
  EXPECT_NEAR(ls.covariance(1, 0), -0.5, 1e-14);
  const double residuals[] = {0.1, -0.1, -0.1, 0.1}, leverages[] = {0.7, 0.3, 0.3, 0.7};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(ls.residual(i), residuals[i], 1e-13) << i;
    EXPECT_NEAR(ls.leverage(i), leverages[i], 1e-14) << i;
  }
}

TEST(LeastSquares, WeightIsTheRowRepeated) {
  // A row of weight 4 counts as four copies of it, in the coefficients and in chi2.
  const std::vector<Row> weighted = {{{1, 1.1, 0.2}, 3.05, 4},
                                     {{1, 1.9, -0.4}, 3.41, 1},
                                     {{1, 1.4, 1.3}, 3.37, 1},
                                     {{1, 2.3, 0.8}, 3.74, 1},
                                     {{1, 1.2, 0.9}, 3.11, 1}};
  std::vector<Row> repeated(weighted.begin() + 1, weighted.end());
  for (int i = 0; i < 4; ++i) repeated.push_back({weighted[0].a, weighted[0].b, 1});
  LeastSquares w = design_of(weighted), r = design_of(repeated);
  ASSERT_EQ(w.decompose(), 3u);
  ASSERT_EQ(r.decompose(), 3u);
  w.solve();
  r.solve();
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(w.coefficients()[j], r.coefficients()[j], 1e-12) << j;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w.covariance(j, k), r.covariance(j, k), 1e-11);
  }
  EXPECT_NEAR(w.chi2(), r.chi2(), 1e-13);
}

TEST(LeastSquares, DependenceIsJudgedRelativeToTheColumnsLength) {
  // x = 1.5 + eps (-1, 1, -1, 1): its part outside the constant's span is eps/1.5 of its
  // length, against the tolerance of 1e-8; the scale of a column does not matter.
  const struct {
    double eps, scale;
    std::size_t dependent;
  } cases[] = {
      {0, 1, 1},        {1e-12, 1, 1},  {7.5e-9, 1, 1},    {3e-8, 1, 2},    {1e-6, 1, 2},
      {7.5e-9, 1e6, 1}, {3e-8, 1e6, 2}, {7.5e-9, 1e-6, 1}, {3e-8, 1e-6, 2}, {0.5, 1, 2},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows;
    for (int i = 0; i < 4; ++i) {
      const double x = c.scale * (1.5 + (i % 2 ? c.eps : -c.eps));
      rows.push_back({{1, x}, 0.2 + 0.3 * x, i == 2 ? 3.0 : 1.0});
    }
    LeastSquares ls = design_of(rows);
    EXPECT_EQ(ls.decompose(), c.dependent) << c.eps << " " << c.scale;
  }
}

TEST(LeastSquares, DependentColumnsRelationIsGiven) {
  const struct {
    std::vector<Row> rows;
    std::size_t dependent;
    std::vector<double> relation;
  } cases[] = {
      // c = 2 + 3 x
      {{{{1, 1, 5}, 1, 1}, {{1, 2, 8}, 2, 1}, {{1, 4, 14}, 3, 1}, {{1, 3, 11}, 5, 1}}, 2, {2, 3}},
      // x = 1.25 everywhere, weights or not
      {{{{1, 1.25, 5}, 1, 2}, {{1, 1.25, 8}, 2, 1}, {{1, 1.25, 3}, 3, 0.5}}, 1, {1.25}},
      // c = 0.5 x, the constant no part of it
      {{{{1, 1, 0.5}, 1, 1}, {{1, 2, 1}, 2, 1}, {{1, 1.5, 0.75}, 3, 1}}, 2, {0, 0.5}},
      // two rows for three unknowns: the third column is always in the span of two
      {{{{1, 1, 3}, 1, 1}, {{1, 2, 5}, 2, 1}}, 2, {1, 2}},
  };
  for (const auto& c : cases) {
    LeastSquares ls = design_of(c.rows);
    ASSERT_EQ(ls.decompose(), c.dependent);
    const std::vector<double> y = ls.dependence(c.dependent);
    ASSERT_EQ(y.size(), c.relation.size());
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.relation[i], 1e-12) << i;
  }
}

TEST(LeastSquares, FewerRowsThanColumnsIsDependent) {
  LeastSquares ls = design_of(
      {{{1, 1.2, 0.3, 0.36}, 1, 1}, {{1, 1.5, 0.1, 0.15}, 2, 1}, {{1, 2.2, 0.7, 1.54}, 2, 1}});
  EXPECT_EQ(ls.decompose(), 3u);
}

}  // namespace
