#include "fit.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "fail.h"
#include "reduction.h"
#include "system.h"

namespace {

// The product of two numbers each given as hi + lo, as a term hi + lo for a sum: the error
// of the products of the low parts, some 2^-106 of it, is left out.
Dd product(Dd a, Dd b) {
  const Dd p = two_product(a.hi, b.hi);
  return {p.hi, p.lo + a.hi * b.lo + a.lo * b.hi};
}

}  // namespace

void StarSums::add(double x, double y, double w) {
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
  // The deviations exactly, whatever the distance from the first observation.
  const Dd u = two_sum(x, -x0_), v = two_sum(y, -y0_);
  if (w == 1) {
    ++unit_weights_;
    const Dd uu = product(u, u), uv = product(u, v), vv = product(v, v);
    add_terms({u.hi, v.hi, uu.hi, uv.hi, vv.hi}, {u.lo, v.lo, uu.lo, uv.lo, vv.lo});
  } else {
    const Dd s = two_sum(sum_[kW], w);
    sum_[kW] = s.hi;
    error_[kW] += s.lo;
    const Dd wu = product({w, 0}, u), wv = product({w, 0}, v);
    const Dd uu = product(wu, u), uv = product(wu, v), vv = product(wv, v);
    add_terms({wu.hi, wv.hi, uu.hi, uv.hi, vv.hi}, {wu.lo, wv.lo, uu.lo, uv.lo, vv.lo});
  }
}

void StarSums::add_terms(const double (&hi)[5], const double (&lo)[5]) {
  // Compensated summation (as Neumaier's): each sum takes its term's high part by TwoSum,
  // written out over the arrays, and its error the rounding and the term's low part. The
  // error left is that of the errors' own sum, some n 2^-106 of the terms' sizes.
  for (int k = 0; k < 5; ++k) {
    const double s = sum_[k] + hi[k];
    const double bb = s - sum_[k];
    error_[k] += ((sum_[k] - (s - bb)) + (hi[k] - bb)) + lo[k];
    sum_[k] = s;
  }
}

Moments StarSums::moments() const {
  Moments m;
  m.w = Dd{static_cast<double>(unit_weights_)} + value(kW);
  const Dd su = value(kU), sv = value(kV);
  const Dd per_w = Dd{1} / m.w;
  const Dd mu = su * per_w, mv = sv * per_w;
  m.mean_x = Dd{x0_} + mu;
  m.mean_y = Dd{y0_} + mv;
  m.sxx = value(kUU) - mu * su;
  m.sxy = value(kUV) - mu * sv;
  m.syy = value(kVV) - mv * sv;
  return m;
}

namespace {

constexpr double kSixDecimals = 1e6;

// Whether x lies above the double t, 0 where it is t: x the exact product of a double and a
// power of ten, or close enough to be taken for one.
int side(Dd x, double t) {
  const Dd d = x - Dd{t};
  return d.hi > 0 ? 1 : d.hi < 0 ? -1 : 0;
}

// The double nearest v, or the one next to it where that one prints otherwise than v itself
// would: the program prints six decimals of a double's exact value, ties to even (to_fixed),
// and a tie between the double and the exact figure would print the wrong one. Every interval
// of a millionth below 2^33 holds doubles, so that the figure prints as the exact one wherever
// that is known to 2^-100 or so; above, a double cannot show six decimals anyway.
double printed_alike(Dd v) {
  const double d = v.hi;
  if (!(std::fabs(d) < 0x1p33) || v.lo == 0) return d;
  // Most figures lie far from a tie, further than v from d: d * 1e6 is rounded by at most
  // 2^-53 of itself, and its fraction is then exact. The ties lie half way between integers
  // on either side of 0.
  const double rough = d * kSixDecimals;
  const double fraction = rough - static_cast<double>(static_cast<long long>(rough));
  const double margin = 2 * std::fabs(v.lo) * kSixDecimals + std::fabs(rough) * 0x1p-50;
  if (std::fabs(std::fabs(fraction) - 0.5) > margin) return d;
  const Dd scaled_d = two_product(d, kSixDecimals);    // exactly
  const Dd scaled_v = v * Dd{kSixDecimals};            // to some 2^-104
  const double below = std::floor(scaled_d.hi) - 0.5;  // the ties next to it, exactly
  for (double tie = below; tie <= below + 2; ++tie) {
    if (side(scaled_d, tie) != side(scaled_v, tie)) {
      return std::nextafter(d, v.lo > 0 ? INFINITY : -INFINITY);
    }
  }
  return d;
}

double printed_root(Dd v) { return printed_alike(sqrt(v)); }

Dd at_least_zero(Dd x) { return x.hi < 0 ? Dd{} : x; }

// Fills in the zero points of the line of `slope` through the star's means, its rms and chi2
// from the star's share `chi2` of the residuals, and the errors for `scale2` (the variance of
// unit weight) and a slope known from sums of squares `sxx`.
void through_means(StarFit& f, const Moments& m, Dd slope, Dd chi2, bool has_errors, Dd scale2,
                   Dd sxx) {
  f.slope = slope;
  f.mean_x = m.mean_x;
  f.mean_y = m.mean_y;
  f.bc = printed_alike(Dd{} - slope);  // +0 for a flat line, as the exact 0 prints
  f.mbol = printed_alike(m.mean_y - slope * m.mean_x);
  f.m0 = printed_alike(m.mean_y + slope * (Dd{1} - m.mean_x));
  f.chi2 = printed_alike(chi2);
  const Dd per_w = Dd{1} / m.w;
  f.rms = printed_root(chi2 * per_w);
  f.has_errors = has_errors;
  f.bc_error = f.m0_error = f.mbol_error = 0;
  if (has_errors) {
    const Dd of_slope = scale2 / sxx, of_mean = scale2 * per_w, one_less = Dd{1} - m.mean_x;
    f.bc_error = printed_root(of_slope);
    f.mbol_error = printed_root(of_mean + of_slope * (m.mean_x * m.mean_x));
    f.m0_error = printed_root(of_mean + of_slope * (one_less * one_less));
  }
}

// The variance of unit weight: the scatter's square, or 1 for errors taken as given.
Dd unit_variance(ErrorBars bars, Dd chi2, long dof) {
  return bars == ErrorBars::kAbsolute ? Dd{1} : chi2 / Dd{static_cast<double>(dof)};
}

Dd residual_of(const StarFit& f, double x, double y) {
  return (Dd{y} - f.mean_y) - f.slope * (Dd{x} - f.mean_x);
}

}  // namespace

double StarFit::fitted(double x) const { return printed_alike(mean_y + slope * (Dd{x} - mean_x)); }

double StarFit::residual(double x, double y) const {
  // A residual below the rounding of its own terms is taken for the exact 0 it is on a line
  // through the observation (a star seen twice), which would otherwise print as -0.000000
  // half the time.
  const Dd dy = Dd{y} - mean_y, fall = slope * (Dd{x} - mean_x), r = dy - fall;
  if (std::fabs(r.hi) <= 0x1p-100 * (std::fabs(dy.hi) + std::fabs(fall.hi))) return 0;
  return printed_alike(r);
}

StarFit fit_star(const StarSums& star, ErrorBars bars) {
  const Moments m = star.moments();
  StarFit f;
  f.dof = star.n() - 2;
  const bool has_errors = bars == ErrorBars::kAbsolute || f.dof > 0;
  if (star.n() == 2) {
    // The line through both: no residual is left.
    const Dd slope = two_sum(star.y(1), -star.y(0)) / two_sum(star.x(1), -star.x(0));
    through_means(f, m, slope, {}, has_errors, Dd{1}, m.sxx);
    const TwoPointLine line = two_point_line(star.x(0), star.x(1), star.y(0), star.y(1));
    f.bc = line.bc;
    f.m0 = line.m0;
    f.mbol = line.mbol;
    return f;
  }
  const Dd slope = m.sxy / m.sxx;
  const Dd chi2 = at_least_zero(m.syy - slope * m.sxy);
  through_means(f, m, slope, chi2, has_errors, unit_variance(bars, chi2, f.dof), m.sxx);
  return f;
}

void NightSums::add(const StarSums& star) {
  if (star.n() == 0) return;
  const Moments m = star.moments();
  n_ += star.n();
  ++stars_;
  sxx_ = sxx_ + m.sxx;
  sxy_ = sxy_ + m.sxy;
  syy_ = syy_ + m.syy;
}

NightFit::NightFit(const NightSums& night, ErrorBars bars) {
  slope_dd = night.sxy_ / night.sxx_;
  sxx_dd = night.sxx_;
  slope = slope_dd.hi;
  bc = printed_alike(Dd{} - slope_dd);
  sxx = night.sxx_.hi;
  dof = night.n_ - night.stars_ - 1;
  const Dd chi2_dd = at_least_zero(night.syy_ - slope_dd * night.sxy_);
  chi2 = printed_alike(chi2_dd);
  has_errors = bars == ErrorBars::kAbsolute || dof > 0;
  s = dof > 0 ? printed_root(chi2_dd / Dd{static_cast<double>(dof)}) : 0;
  unit_variance_dd = has_errors ? unit_variance(bars, chi2_dd, dof) : Dd{};
  bc_error = has_errors ? printed_root(unit_variance_dd / night.sxx_) : 0;
}

StarFit fit_star(const StarSums& star, const NightFit& night) {
  const Moments m = star.moments();
  const Dd b = night.slope_dd;
  const Dd chi2 = at_least_zero(m.syy - Dd{2} * b * m.sxy + b * b * m.sxx);
  StarFit f;
  f.dof = night.dof;
  // The night's scatter, not the star's share of it, scales the errors.
  through_means(f, m, b, chi2, night.has_errors, night.unit_variance_dd, night.sxx_dd);
  return f;
}

namespace {

StarSums sums_of(std::span<const Observation> observations, const std::vector<bool>& used) {
  StarSums sums;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    if (used[i]) sums.add(observations[i].x, observations[i].y, observations[i].w);
  }
  return sums;
}

// Whether the observation lies beyond `limit` of the line, in units of its own error.
bool beyond(const StarFit& f, const Observation& o, double limit) {
  return std::fabs(residual_of(f, o.x, o.y).hi) * std::sqrt(o.w) > limit;
}

}  // namespace

ClippedStar clip_star(std::span<const Observation> observations, double k, ErrorBars bars) {
  ClippedStar c{{}, {}, std::vector<bool>(observations.size(), true), 0};
  c.sums = sums_of(observations, c.used);
  c.fit = fit_star(c.sums, bars);
  for (int round = 0; round < kClipRounds && c.fit.dof > 0; ++round) {
    const double limit = k * std::sqrt(c.fit.chi2 / static_cast<double>(c.fit.dof));
    std::vector<bool> used = c.used;
    long out = 0;
    for (std::size_t i = 0; i < observations.size(); ++i) {
      if (used[i] && beyond(c.fit, observations[i], limit)) {
        used[i] = false;
        ++out;
      }
    }
    if (out == 0) break;
    StarSums sums = sums_of(observations, used);
    if (!sums.has_line()) break;
    c.used = std::move(used);
    c.sums = sums;
    c.fit = fit_star(c.sums, bars);
    c.clipped += out;
  }
  return c;
}

namespace {

std::vector<StarSums> night_sums_of(std::span<const Observation> observations, std::size_t stars,
                                    const std::vector<bool>& used, NightSums& night) {
  std::vector<StarSums> sums(stars);
  for (std::size_t i = 0; i < observations.size(); ++i) {
    const Observation& o = observations[i];
    if (used[i]) sums[o.star].add(o.x, o.y, o.w);
  }
  for (const StarSums& s : sums) night.add(s);
  return sums;
}

}  // namespace

ClippedNight clip_night(std::span<const Observation> observations, std::size_t stars, double k,
                        ErrorBars bars) {
  std::vector<bool> used(observations.size(), true);
  NightSums night;
  std::vector<StarSums> sums = night_sums_of(observations, stars, used, night);
  ClippedNight c{std::move(sums), NightFit(night, bars), std::move(used),
                 std::vector<long>(stars, 0)};
  for (int round = 0; round < kClipRounds && c.fit.dof > 0; ++round) {
    const double limit = k * c.fit.s;
    std::vector<StarFit> lines;
    lines.reserve(stars);
    for (const StarSums& s : c.sums) lines.push_back(fit_star(s, c.fit));
    std::vector<bool> next = c.used;
    std::vector<long> out(stars, 0);
    long any = 0;
    for (std::size_t i = 0; i < observations.size(); ++i) {
      const Observation& o = observations[i];
      if (next[i] && beyond(lines[o.star], o, limit)) {
        next[i] = false;
        ++out[o.star];
        ++any;
      }
    }
    if (any == 0) break;
    NightSums trial;
    std::vector<StarSums> trial_sums = night_sums_of(observations, stars, next, trial);
    if (!trial.has_slope()) break;
    c.sums = std::move(trial_sums);
    c.fit = NightFit(trial, bars);
    c.used = std::move(next);
    for (std::size_t s = 0; s < stars; ++s) c.clipped[s] += out[s];
  }
  return c;
}

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;

std::uint64_t load(const char* p, std::size_t bytes) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, bytes);
  return w;
}

// One word into the hash: a multiplication and a shift, each a bijection, so that no two
// words leave one state, and the key reaches every bit of it from the first word on.
std::uint64_t absorb(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 31);
}

// The bytes of s, eight at a time; the last eight overlap those before them where s is not a
// multiple of eight long (its length is in the hash already).
std::uint64_t absorb(std::uint64_t h, std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) h = absorb(h, load(p + i, 8));
    if (i < n) h = absorb(h, load(p + n - 8, 8));
  } else if (n >= 4) {
    h = absorb(h, load(p, 4) | load(p + n - 4, 4) << 32);
  } else if (n > 0) {
    h = absorb(h, static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                      static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  return h;
}

// A key for the run from the system's random source, where there is one; without it, one that
// still varies with the clock and with where the stack lies.
std::uint64_t start_key() {
  static const std::uint64_t key = [] {
    const std::uint64_t bits = random_bits();
    std::uint64_t k = bits;
    k ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
         kGolden;
    k ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
    return absorb(k, kGolden);
  }();
  return key;
}

constexpr std::uint64_t kIndex = 0xFFFFFFFFu;  // the low half of a slot: the index plus one

}  // namespace

std::uint64_t Stars::hash(std::string_view name, std::string_view filter, std::uint64_t key) {
  std::uint64_t h = absorb(key ^ name.size() * kGolden, name);
  if (!filter.empty()) h = absorb(absorb(h, ~filter.size()), filter);
  h *= 0x94D049BB133111EBu;
  return h ^ (h >> 29);
}

Stars::Stars() : key_(start_key()) {}
Stars::Stars(std::uint64_t key) : key_(key) {}

std::size_t Stars::find_or_add(std::string_view name, std::string_view filter, int file,
                               long line) {
  if (2 * (stars_.size() + 1) > slots_.size()) grow();
  const std::uint64_t h = hash(name, filter, key_);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return add(name, filter, file, line, h, i);
    if ((slot ^ h) >> 32 == 0) {
      const std::size_t star = (slot & kIndex) - 1;
      const Star& s = stars_[star];
      if (s.name == name && s.filter == filter) return star;
    }
    ++collisions_;
  }
}

std::size_t Stars::add(std::string_view name, std::string_view filter, int file, long line,
                       std::uint64_t hash, std::size_t slot) {
  slots_[slot] = (hash & ~kIndex) | (stars_.size() + 1);
  stars_.push_back({std::string(name), {}, std::string(filter), file, line});
  hashes_.push_back(hash);
  return stars_.size() - 1;
}

void Stars::grow() {
  if (stars_.size() + 1 >= kIndex / 2) fail("too many stars");
  slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t star = 0; star < stars_.size(); ++star) {
    std::size_t i = hashes_[star] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hashes_[star] & ~kIndex) | (star + 1);
  }
}
