// Least-squares lines of magnitude against air mass, for one star or for a whole night with
// one slope shared by its stars, weighted by the magnitudes' errors where they are known.
// Observations are summed as they come: memory grows with the stars, not with the
// observations, except where outliers are clipped, which needs the observations themselves.
#ifndef ZENICORR_FIT_H_
#define ZENICORR_FIT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "double_double.h"

// The sums of a star's least squares, centred on its weighted means.
struct Moments {
  Dd w;               // the sum of the weights: the count, unweighted
  Dd mean_x, mean_y;  // weighted
  Dd sxx, sxy, syy;   // of the weighted deviations from the means
};

// One star's observations (air mass x, magnitude y, weight w), as running sums of the
// deviations from its first observation, each sum double-double. Sums of squares of
// deviations from a point inside the data, not from zero, keep their size to that of the
// spread; in double-double their difference from the square of the mean, and the residuals'
// from both, keep some 100 bits where a double had 53: where a line fits well over air masses
// tens apart, near the horizon, the residual sum of squares is a small difference of sums many
// orders of magnitude larger, which in doubles kept none of its printed digits.
class StarSums {
 public:
  // w is 1 / merr^2, finite and above 0.
  void add(double x, double y, double w = 1);

  long n() const { return n_; }
  double x_min() const { return x_min_; }
  double x_max() const { return x_max_; }
  // Whether a line can be drawn: two distinct air masses at least.
  bool has_line() const { return x_min_ < x_max_; }
  Moments moments() const;

  // The first two observations: a line through two points is drawn from them as the table
  // mode draws it, so that its figures are the table mode's to the last bit.
  double x(int i) const { return i == 0 ? x0_ : x1_; }
  double y(int i) const { return i == 0 ? y0_ : y1_; }

 private:
  long n_ = 0;
  long unit_weights_ = 0;  // observations of weight 1, left out of the sum of weights
  double x0_ = 0, y0_ = 0;
  double x_min_ = 0, x_max_ = 0;
  // Of u = x - x0 and v = y - y0, each weighted: w u, w v, w u^2, w u v, w v^2; and of the
  // weights not 1. Each is a compensated sum, kept as two arrays, of the sums and of their
  // errors, so that the compiler can add two of them at once where the target allows.
  enum { kU, kV, kUU, kUV, kVV, kW, kSums };
  double sum_[kSums] = {}, error_[kSums] = {};
  void add_terms(const double (&hi)[5], const double (&lo)[5]);
  Dd value(int k) const { return two_sum(sum_[k], error_[k]); }
  double x1_ = 0, y1_ = 0;
};

// How the standard errors are scaled.
enum class ErrorBars {
  // By the scatter about the line, sqrt(chi2 / dof): the weights give only the observations'
  // relative worth, and equal errors give the unweighted figures.
  kScaled,
  // The errors taken as given: the covariance of the weighted fit itself.
  kAbsolute,
};

// A star's line m = m_bol - B.C. * X.
struct StarFit {
  double bc;    // the slope, sign reversed
  double m0;    // at air mass 1
  double mbol;  // at air mass 0
  // Of the residuals: sqrt(sum w r^2 / sum w), which with every weight 1 is sqrt(sum r^2 / n),
  // the unweighted fit's.
  double rms;
  double chi2;  // sum w r^2; under a night's slope, this star's share of the night's
  long dof;     // n - 2; under a night's slope, the night's
  // The standard errors; none where no degree of freedom is left to scale them by.
  bool has_errors;
  double bc_error, m0_error, mbol_error;

  // Each figure above is the double that prints, to six decimals, as the exact least squares
  // on the same doubles would; these are the line itself, for the figures of each observation.
  Dd slope, mean_x, mean_y;

  // The magnitude the line gives at air mass `x`, and what an observation differs from it.
  double fitted(double x) const;
  double residual(double x, double y) const;
};

// The star's own line; it needs has_line(). With two observations the line through them,
// whose figures are the table mode's (two_point_line()).
StarFit fit_star(const StarSums& star, ErrorBars bars = ErrorBars::kScaled);

// One slope for a night's stars, each with a zero point of its own: the pooled within-star
// least squares, slope = sum Sxy / sum Sxx over the stars.
class NightSums {
 public:
  void add(const StarSums& star);
  long observations() const { return n_; }
  long stars() const { return stars_; }
  // Whether a slope can be drawn: a star with two distinct air masses at least.
  bool has_slope() const { return sxx_.hi > 0; }

 private:
  friend struct NightFit;
  long n_ = 0, stars_ = 0;
  Dd sxx_, sxy_, syy_;
};

struct NightFit {
  explicit NightFit(const NightSums& night,
                    ErrorBars bars = ErrorBars::kScaled);  // needs has_slope()
  double slope;
  double bc;    // -slope
  double chi2;  // sum w r^2 over the night
  long dof;     // observations - stars - 1
  // The residual scatter sqrt(chi2 / dof), when a degree of freedom is left (0 otherwise),
  // and whether the errors can be given: with a degree of freedom left, or taken as given.
  bool has_errors;
  double s;
  double bc_error;
  double sxx;
  // The same to some 2^-106, for the stars' zero points, with the variance of unit weight
  // that scales their errors.
  Dd slope_dd, sxx_dd, unit_variance_dd;
};

// A star's zero points and residuals under the night's slope; a star seen once has them too.
StarFit fit_star(const StarSums& star, const NightFit& night);

// An observation kept whole, for outliers to be clipped from.
struct Observation {
  double x, y, w;
  std::size_t star;  // its star's index, for a night's; not read for one star's
};

// The rounds of clipping at most; one that leaves nothing out ends them sooner.
constexpr int kClipRounds = 10;

struct ClippedStar {
  StarSums sums;           // of the observations used
  StarFit fit;             // their line
  std::vector<bool> used;  // for each observation
  long clipped;            // how many were left out
};

// Leaves out, round by round, each observation whose |residual| * sqrt(w) exceeds k times the
// scatter sqrt(chi2 / dof) of the line through those still used. A round is not taken where
// it would leave no line to draw, and there is none once no degree of freedom is left. The
// observations need a line (two distinct air masses) between them.
ClippedStar clip_star(std::span<const Observation> observations, double k,
                      ErrorBars bars = ErrorBars::kScaled);

struct ClippedNight {
  std::vector<StarSums> sums;  // of each star's observations used
  NightFit fit;                // the night's slope from them
  std::vector<bool> used;      // for each observation
  std::vector<long> clipped;   // for each star
};

// The same for the night's one slope, the scatter and the residuals those of the pooled fit:
// `observations` of stars 0 to stars - 1, in any order, with a slope between them.
// A star may lose all its observations: its sums then have none.
ClippedNight clip_night(std::span<const Observation> observations, std::size_t stars, double k,
                        ErrorBars bars = ErrorBars::kScaled);

// The stars of a night by name and filter, in the order first seen, with where each was first
// seen.
class Stars {
 public:
  // The name and the sums that each observation reads and writes first, in three cache lines
  // of their own: a night of stars in random order misses the cache at each lookup, and the
  // misses are the cost of the whole fit.
  struct alignas(64) Star {
    std::string name;
    StarSums sums;
    std::string filter;  // empty where the file names none
    int file;            // of its first observation, an index the caller keeps
    long line;           // of its first observation
  };

  // The names are hashed with a key drawn at start-up, so that no file can be written whose
  // names all fall in one slot: a table probed linearly from the hash is then quadratic.
  Stars();
  explicit Stars(std::uint64_t key);  // a fixed key, for tests

  // The star named `name` in `filter`, entered now if it is new.
  std::size_t find_or_add(std::string_view name, std::string_view filter, int file, long line);
  std::size_t find_or_add(std::string_view name, int file, long line) {
    return find_or_add(name, {}, file, line);
  }
  Star& operator[](std::size_t i) { return stars_[i]; }
  const Star& operator[](std::size_t i) const { return stars_[i]; }
  std::size_t size() const { return stars_.size(); }
  // The slots read by the lookups so far, beyond the first of each.
  std::uint64_t collisions() const { return collisions_; }

  // The hash of a star's name and filter under `key`.
  static std::uint64_t hash(std::string_view name, std::string_view filter, std::uint64_t key);

 private:
  void grow();
  std::size_t add(std::string_view name, std::string_view filter, int file, long line,
                  std::uint64_t hash, std::size_t slot);

  std::uint64_t key_;
  std::vector<Star> stars_;
  // An open-addressed table, probed linearly from each name's hash and at most half full, of
  // the stars' indices plus one (0: an empty slot) in the low half of each slot and the high
  // half of their hashes in the other: a lookup reads one slot and then only the star whose
  // hash it matches, whose sums are then updated, where a table of indices alone read the
  // star's hash in a third place, and a node-based map chased two more pointers
  // (std::unordered_map took a quarter of a run on 10,000 stars in random order).
  std::vector<std::uint64_t> slots_;
  std::vector<std::uint64_t> hashes_;  // of each star, to grow the table by
  std::uint64_t collisions_ = 0;
};

#endif  // ZENICORR_FIT_H_
