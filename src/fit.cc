/*
 * Turns observations into lines in two stages. StarSums::add() folds each one into centred sums,
 * and fit_star() later draws a star's line from those alone. For a shared slope, NightSums pools
 * the stars' sums, NightFit takes the slope from them, and the second fit_star() puts it through
 * each star's own means. Stars gives each name a lasting index through a hash table that is
 * rebuilt as it fills.
 */
#include "fit.h"

#include <cmath>
#include <functional>

#include "fail.h"

void StarSums::add(double x, double y) {
  if (n_ == 0) {
    x0_ = x;
    y0_ = y;
    x_min_ = x_max_ = x;
  } else {
    if (n_ == 1) {
      x1_ = x;
      y1_ = y;
    }
    if (x < x_min_) x_min_ = x;
    if (x > x_max_) x_max_ = x;
  }
  ++n_;
  const double u = x - x0_, v = y - y0_;
  // The order matters: du and dv are taken from the old means, eu and ev from the new. For x = 1
  // then 2, du is 1, the mean moves to 0.5, eu is 0.5, and sxx becomes 0.5, which is 0.5^2 +
  // 0.5^2.
  const double du = u - dx_, dv = v - dy_;
  dx_ += du / n_;
  dy_ += dv / n_;
  const double eu = u - dx_, ev = v - dy_;
  sxx_ += du * eu;
  sxy_ += du * ev;
  syy_ += dv * ev;
}

namespace {

// The residuals' sum of squares under `slope`, never below 0 where rounding would take it.
double residual_squares(const StarSums& star, double slope) {
  const double r = star.syy() - 2 * slope * star.sxy() + slope * slope * star.sxx();
  return r > 0 ? r : 0;
}

// The zero points of the line through the star's means with `slope`, and their standard
// errors for a scatter `s` about it and a slope known from sums of squares `sxx`.
StarFit line_through_means(const StarSums& star, double slope, bool has_errors, double s,
                           double sxx) {
  StarFit f;
  f.bc = -slope;
  const double mean_x = star.mean_x();
  f.mbol = star.mean_y() - slope * mean_x;
  f.m0 = star.mean_y() + slope * (1 - mean_x);
  f.rms = std::sqrt(residual_squares(star, slope) / static_cast<double>(star.n()));
  f.has_errors = has_errors;
  f.bc_error = f.m0_error = f.mbol_error = 0;
  if (has_errors) {
    const double n = static_cast<double>(star.n());
    f.bc_error = s / std::sqrt(sxx);
    // The error grows with the distance from the mean air mass to the point asked for: mean_x to
    // air mass 0, 1 - mean_x to air mass 1. n is the star's own even when sxx is the whole
    // night's.
    f.mbol_error = s * std::sqrt(1 / n + mean_x * mean_x / sxx);
    f.m0_error = s * std::sqrt(1 / n + (1 - mean_x) * (1 - mean_x) / sxx);
  }
  return f;
}

}  // namespace

StarFit fit_star(const StarSums& star) {
  // Two points leave no degree of freedom, and the general path below would divide by zero.
  if (star.n() == 2) {
    StarFit f;
    const double x1 = star.x(0), x2 = star.x(1), m1 = star.y(0), m2 = star.y(1);
    f.bc = (m2 - m1) / (x1 - x2);
    f.m0 = (x1 - 1) * f.bc + m1;
    f.mbol = f.m0 + f.bc;
    f.rms = 0;
    f.has_errors = false;
    f.bc_error = f.m0_error = f.mbol_error = 0;
    return f;
  }
  const double slope = star.sxy() / star.sxx();
  const long dof = star.n() - 2;
  const double s = std::sqrt(residual_squares(star, slope) / static_cast<double>(dof));
  return line_through_means(star, slope, true, s, star.sxx());
}

void NightSums::add(const StarSums& star) {
  n_ += star.n();
  ++stars_;
  sxx_ += star.sxx();
  sxy_ += star.sxy();
  syy_ += star.syy();
}

NightFit::NightFit(const NightSums& night) {
  slope = night.sxy_ / night.sxx_;
  bc = -slope;
  sxx = night.sxx_;
  // Each star spends one observation on its zero point, so a star seen once adds nothing here.
  const long dof = night.n_ - night.stars_ - 1;
  has_errors = dof > 0;
  s = bc_error = 0;
  if (has_errors) {
    double r = night.syy_ - slope * night.sxy_;
    if (r < 0) r = 0;
    s = std::sqrt(r / static_cast<double>(dof));
    bc_error = s / std::sqrt(sxx);
  }
}

StarFit fit_star(const StarSums& star, const NightFit& night) {
  return line_through_means(star, night.slope, night.has_errors, night.s, night.sxx);
}

std::size_t Stars::find_or_add(std::string_view name, int file, long line) {
  if (last_ < stars_.size() && stars_[last_].name == name) return last_;
  // Growing before the probe keeps empty slots in the table, without which the loop below might
  // not end. With 64 slots, 32 stars fill it: 2 * 33 is over 64.
  if (2 * (stars_.size() + 1) > slots_.size()) grow();
  const std::size_t hash = std::hash<std::string_view>{}(name);
  // The mask stands in for a remainder because the size is a power of two: 64, then doubled.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0) {
      slots_[i] = static_cast<std::uint32_t>(stars_.size() + 1);
      stars_.push_back({std::string(name), file, line, {}});
      hashes_.push_back(hash);
      return last_ = stars_.size() - 1;
    }
    const std::size_t star = slots_[i] - 1;
    if (hashes_[star] == hash && stars_[star].name == name) return last_ = star;
  }
}

void Stars::grow() {
  if (stars_.size() + 1 >= UINT32_MAX / 2) fail("too many stars");
  slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t star = 0; star < stars_.size(); ++star) {
    // The stars are distinct, so only an empty slot is looked for and no names are compared.
    std::size_t i = hashes_[star] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(star + 1);
  }
}
