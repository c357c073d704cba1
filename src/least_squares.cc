/*
 * Solves a weighted least-squares problem in two stages that share the reduced matrix. decompose()
 * scales each stored row by the root of its weight, then reflects the columns one by one into
 * triangular form, carrying the observations along. When it reports full rank, solve() substitutes
 * back for the coefficients and derives the residuals, covariance and leverages; when it stops
 * early, dependence() reads the same partial triangle instead.
 */
#include "least_squares.h"

#include <cmath>

LeastSquares::LeastSquares(std::size_t rows, std::size_t columns)
    : rows_(rows),
      columns_(columns),
      design_(rows * columns),
      b_(rows),
      w_(rows, 1),
      a_(rows * columns),
      qtb_(rows),
      norms_(columns),
      diagonal_(columns),
      x_(columns),
      residuals_(rows),
      covariance_(columns * columns),
      leverages_(rows) {}

void LeastSquares::set_row(std::size_t i, const double* a, double b, double w) {
  for (std::size_t j = 0; j < columns_; ++j) design_[i * columns_ + j] = a[j];
  b_[i] = b;
  w_[i] = w;
}

// Starts afresh from the rows as given, so it can be run again after set_row() changes one.
std::size_t LeastSquares::decompose() {
  for (std::size_t i = 0; i < rows_; ++i) {
    const double root = std::sqrt(w_[i]);
    for (std::size_t j = 0; j < columns_; ++j) a(i, j) = root * design_[i * columns_ + j];
    qtb_[i] = root * b_[i];
  }
  // Taken before any reflection, because the independence test needs each column's full length.
  for (std::size_t j = 0; j < columns_; ++j) {
    double sum = 0;
    for (std::size_t i = 0; i < rows_; ++i) sum += a(i, j) * a(i, j);
    norms_[j] = std::sqrt(sum);
  }
  for (std::size_t j = 0; j < columns_; ++j) {
    // The reflection that takes a(j.., j) to (alpha, 0, ...), alpha of the sign opposite to
    // a(j, j) so that v = x - alpha e1 is formed without cancellation.
    double sum = 0;
    for (std::size_t i = j; i < rows_; ++i) sum += a(i, j) * a(i, j);
    const double length = std::sqrt(sum);
    // Negated so that a NaN length stops here too. A zero column gives 0 > 0, and once j reaches
    // rows_ the sum is empty, so both return j.
    if (!(length > kIndependence * norms_[j])) return j;
    const double alpha = a(j, j) > 0 ? -length : length;
    // A column (3, 4) has length 5 and alpha -5, so v is (8, 4) and half_vv is 40.
    a(j, j) -= alpha;
    // v.v = 2 length (length + |x_j|) = -2 alpha v_j.
    const double half_vv = -alpha * a(j, j);
    for (std::size_t k = j + 1; k < columns_; ++k) {
      double dot = 0;
      for (std::size_t i = j; i < rows_; ++i) dot += a(i, j) * a(i, k);
      const double f = dot / half_vv;
      for (std::size_t i = j; i < rows_; ++i) a(i, k) -= f * a(i, j);
    }
    double dot = 0;
    for (std::size_t i = j; i < rows_; ++i) dot += a(i, j) * qtb_[i];
    const double f = dot / half_vv;
    for (std::size_t i = j; i < rows_; ++i) qtb_[i] -= f * a(i, j);
    diagonal_[j] = alpha;
  }
  return columns_;
}

std::vector<double> LeastSquares::dependence(std::size_t j) const {
  std::vector<double> y(j);
  // Back substitution against column j, which has already had the j earlier reflections. Row
  // weights scale both sides alike and cancel.
  for (std::size_t i = j; i-- > 0;) {
    double v = a(i, j);
    for (std::size_t k = i + 1; k < j; ++k) v -= a(i, k) * y[k];
    y[i] = v / diagonal_[i];
  }
  return y;
}

void LeastSquares::solve() {
  const std::size_t p = columns_;
  for (std::size_t i = p; i-- > 0;) {
    double v = qtb_[i];
    for (std::size_t k = i + 1; k < p; ++k) v -= a(i, k) * x_[k];
    x_[i] = v / diagonal_[i];
  }
  chi2_ = 0;
  // Uses design_, since a_ now holds the triangle and the reflections.
  for (std::size_t i = 0; i < rows_; ++i) {
    double fitted = 0;
    for (std::size_t j = 0; j < p; ++j) fitted += design_[i * p + j] * x_[j];
    residuals_[i] = b_[i] - fitted;
    chi2_ += w_[i] * residuals_[i] * residuals_[i];
  }
  // R^-1, upper triangular, column by column: R u_k = e_k.
  std::vector<double> inverse(p * p, 0);
  for (std::size_t k = 0; k < p; ++k) {
    // Starts at i = k; entries below the diagonal keep their initial zero.
    for (std::size_t i = k + 1; i-- > 0;) {
      double v = i == k ? 1 : 0;
      for (std::size_t m = i + 1; m <= k; ++m) v -= a(i, m) * inverse[m * p + k];
      inverse[i * p + k] = v / diagonal_[i];
    }
  }
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t k = 0; k < p; ++k) {
      double v = 0;
      for (std::size_t m = 0; m < p; ++m) v += inverse[j * p + m] * inverse[k * p + m];
      covariance_[j * p + k] = v;
    }
  }
  // h_i = |R^-T a_i|^2 for the weighted row a_i: the hat matrix is A (R^T R)^-1 A^T.
  for (std::size_t i = 0; i < rows_; ++i) {
    const double root = std::sqrt(w_[i]);
    double h = 0;
    for (std::size_t m = 0; m < p; ++m) {
      double z = 0;
      for (std::size_t j = 0; j <= m; ++j) z += inverse[j * p + m] * root * design_[i * p + j];
      h += z * z;
    }
    leverages_[i] = h;
  }
}
