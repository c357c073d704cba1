// Least-squares lines of magnitude against air mass, for one star or for a whole night with
// one slope shared by its stars. Observations are summed as they come: memory grows with the
// stars, not with the observations.
#ifndef ZENICORR_FIT_H_
#define ZENICORR_FIT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One star's observations (air mass x, magnitude y), as running sums centred on their means.
// The deviations are taken from the star's first observation, which the subtraction gives
// exactly for air masses within a factor of two of it, and their means and sums of products
// are updated as Welford updates a variance: the sums never hold the squares of magnitudes
// near 20 whose spread is millimagnitudes, nor of air masses that differ in the sixth decimal.
class StarSums {
 public:
  void add(double x, double y);

  long n() const { return n_; }
  double x_min() const { return x_min_; }
  double x_max() const { return x_max_; }
  // Whether a line can be drawn: two distinct air masses at least.
  bool has_line() const { return x_min_ < x_max_; }
  double mean_x() const { return x0_ + dx_; }
  double mean_y() const { return y0_ + dy_; }
  // The sums of squares and products of the deviations from the means.
  double sxx() const { return sxx_; }
  double sxy() const { return sxy_; }
  double syy() const { return syy_; }

  // The first two observations: a line through two points is drawn from them as the table
  // mode draws it, so that its figures are the table mode's to the last bit.
  double x(int i) const { return i == 0 ? x0_ : x1_; }
  double y(int i) const { return i == 0 ? y0_ : y1_; }

 private:
  long n_ = 0;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  double x_min_ = 0, x_max_ = 0;
  double dx_ = 0, dy_ = 0;  // the means of x - x0 and y - y0
  double sxx_ = 0, sxy_ = 0, syy_ = 0;
};

// A star's line m = m_bol - B.C. * X.
struct StarFit {
  double bc;    // the slope, sign reversed
  double m0;    // at air mass 1
  double mbol;  // at air mass 0
  double rms;   // of the residuals, sqrt(sum r^2 / n)
  // The standard errors from the residual scatter; none where no degree of freedom is left.
  bool has_errors;
  double bc_error, m0_error, mbol_error;

  // The magnitude the line gives at air mass `x`.
  double fitted(double x) const { return mbol - bc * x; }
};

// The star's own line; it needs has_line(). With two observations the line through them,
// computed as the table mode does (the first observation as 1, the second as 2):
// B.C. = (m2 - m1) / (X1 - X2), m0 = (X1 - 1) B.C. + m1, m_bol = m0 + B.C.
StarFit fit_star(const StarSums& star);

// One slope for a night's stars, each with a zero point of its own: the pooled within-star
// least squares, slope = sum Sxy / sum Sxx over the stars.
class NightSums {
 public:
  void add(const StarSums& star);
  long observations() const { return n_; }
  long stars() const { return stars_; }
  // Whether a slope can be drawn: a star with two distinct air masses at least.
  bool has_slope() const { return sxx_ > 0; }

 private:
  friend struct NightFit;
  long n_ = 0, stars_ = 0;
  double sxx_ = 0, sxy_ = 0, syy_ = 0;
};

struct NightFit {
  explicit NightFit(const NightSums& night);  // needs has_slope()
  double slope;
  double bc;  // -slope
  // The residual scatter with (observations - stars - 1) degrees of freedom, when any are left.
  bool has_errors;
  double s;
  double bc_error;
  double sxx;
};

// A star's zero points and residuals under the night's slope; a star seen once has them too.
StarFit fit_star(const StarSums& star, const NightFit& night);

// The stars of a night by name, in the order first seen, with where each was first seen.
class Stars {
 public:
  struct Star {
    std::string name;
    int file;   // of its first observation, an index the caller keeps
    long line;  // of its first observation
    StarSums sums;
  };

  // The star named `name`, entered now if it is new.
  std::size_t find_or_add(std::string_view name, int file, long line);
  Star& operator[](std::size_t i) { return stars_[i]; }
  const Star& operator[](std::size_t i) const { return stars_[i]; }
  std::size_t size() const { return stars_.size(); }

 private:
  void grow();

  std::vector<Star> stars_;
  // An open-addressed table of the stars' indices plus one (0: an empty slot), probed
  // linearly from each name's hash, at most half full: a lookup reads one slot and the star
  // itself, whose sums are then updated, where a node-based map chased two more pointers
  // (std::unordered_map took a quarter of a run on 10,000 stars in random order).
  std::vector<std::uint32_t> slots_;
  std::vector<std::size_t> hashes_;  // of each star's name
  std::size_t last_ = 0;  // a night's log often holds a star's observations one after another
};

#endif  // ZENICORR_FIT_H_
