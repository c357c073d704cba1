// Linear least squares by Householder's QR decomposition, for the few unknowns of a night's
// transformation: the design is reduced by orthogonal reflections, never squared into normal
// equations, whose condition is the square of the design's (Golub and Van Loan, Matrix
// Computations, 4th ed., sections 5.2 and 5.3).
#ifndef ZENICORR_LEAST_SQUARES_H_
#define ZENICORR_LEAST_SQUARES_H_

#include <cstddef>
#include <vector>

// A design of `rows` equations in `columns` unknowns, each row with its weight, and what its
// solution leaves: the coefficients, their covariance, the residuals and the leverages.
class LeastSquares {
 public:
  LeastSquares(std::size_t rows, std::size_t columns);

  // Row `i`: the coefficients `a` (columns() of them) of the unknowns, the observed value
  // `b`, and its weight `w` > 0 (the inverse of its variance, or 1).
  void set_row(std::size_t i, const double* a, double b, double w);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }

  // Below this, a column's part outside the span of the columns before it, relative to its
  // own length (the sine of its angle to that span), is taken for rounding: the solution's
  // error grows as the square of 1/sine where the residuals are not zero (Golub and Van Loan,
  // section 5.3, on the sensitivity of the problem), so that with a sine below the root of the
  // double's epsilon no digit of the coefficients would stand.
  static constexpr double kIndependence = 1e-8;

  // Decomposes the weighted design. Returns the first column that the columns before it
  // span (to the tolerance above), or columns() when they are independent; then solve() may
  // be called. A design with fewer rows than columns returns the first column past the rows.
  std::size_t decompose();

  // For a dependent column `j` (decompose()'s answer): the coefficients y of the columns
  // before it with column j = sum y_i column_i, in the design's own (unweighted) units.
  std::vector<double> dependence(std::size_t j) const;

  // The coefficients, once decompose() found the columns independent.
  void solve();

  const std::vector<double>& coefficients() const { return x_; }
  // The residual b - a.x of row i, unweighted.
  double residual(std::size_t i) const { return residuals_[i]; }
  // The weighted sum of the squared residuals.
  double chi2() const { return chi2_; }
  // The covariance (R^T R)^-1 = R^-1 R^-T of the coefficients for unit weight, element
  // (j, k): the weights taken as the inverses of the variances it is the covariance itself.
  double covariance(std::size_t j, std::size_t k) const { return covariance_[j * columns_ + k]; }
  // Row i's leverage, the diagonal of the hat matrix: its own part in its fitted value.
  double leverage(std::size_t i) const { return leverages_[i]; }

 private:
  double& a(std::size_t i, std::size_t j) { return a_[j * rows_ + i]; }
  double a(std::size_t i, std::size_t j) const { return a_[j * rows_ + i]; }

  std::size_t rows_, columns_;
  std::vector<double> design_, b_, w_;  // as given, row by row
  std::vector<double> a_;               // the weighted design, by columns, reduced to R
  std::vector<double> qtb_;             // Q^T times the weighted observations
  std::vector<double> norms_;           // of the weighted columns as given
  std::vector<double> diagonal_;  // R's; its columns above it are in a_, its reflections below
  std::vector<double> x_, residuals_, covariance_, leverages_;
  double chi2_ = 0;
};

#endif  // ZENICORR_LEAST_SQUARES_H_
