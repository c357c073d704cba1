// Numbers held as the unevaluated sum of two doubles, hi + lo with |lo| at most half an ulp of
// hi: some 106 bits, from exact transformations of plain IEEE double operations. The fit keeps
// its sums in them, so that a residual sum of squares found as a small difference of large
// sums still has the digits it prints.
//
// The transformations are Knuth's TwoSum (The Art of Computer Programming, vol. 2, 4.2.2) and
// Dekker's splitting product (T. J. Dekker, "A floating-point technique for extending the
// available precision", Numerische Mathematik 18, 1971, 224-242); the sums, products and
// quotients of two such numbers follow Bailey, Hida and Li's QD library ("Library for
// double-double and quad-double arithmetic", 2007). None needs a fused multiply-add: the build
// forbids contraction (-ffp-contract=off), which these depend on, since a fused operation
// would round differently from the one written.
#ifndef ZENICORR_DOUBLE_DOUBLE_H_
#define ZENICORR_DOUBLE_DOUBLE_H_

#include <cmath>

struct Dd {
  double hi = 0, lo = 0;
};

// a + b exactly, as the rounded sum and its error.
inline Dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The same where |a| >= |b| (or a is 0): three operations instead of six.
inline Dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a split into two halves of 26 bits each, whose products are exact. The factor 2^27 + 1
// overflows above some 1e300; no figure that large can be printed to a digit anyway.
inline Dd split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double t = kSplitter * a;
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly, as the rounded product and its error.
inline Dd two_product(double a, double b) {
  const double p = a * b;
  const Dd x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

inline Dd operator+(Dd a, Dd b) {
  Dd s = two_sum(a.hi, b.hi);
  const Dd t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = fast_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return fast_two_sum(s.hi, s.lo);
}

inline Dd operator-(Dd a) { return {-a.hi, -a.lo}; }
inline Dd operator-(Dd a, Dd b) { return a + -b; }

inline Dd operator*(Dd a, Dd b) {
  Dd p = two_product(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(p.hi, p.lo);
}

// Two steps of long division: some 2^-104 of the quotient, where QD's third step would give
// 2^-106 at half again the cost.
inline Dd operator/(Dd a, Dd b) {
  const double q1 = a.hi / b.hi;
  const Dd r = a - Dd{q1} * b;
  return fast_two_sum(q1, r.hi / b.hi);
}

// The square root by one Newton step from the double's; 0 for 0, and a NaN below it.
inline Dd sqrt(Dd a) {
  if (!(a.hi > 0)) return {std::sqrt(a.hi), 0};
  const double s = std::sqrt(a.hi);
  if (std::isinf(s)) return {s, 0};
  const Dd e = a - two_product(s, s);
  return fast_two_sum(s, e.hi / (2 * s));
}

#endif  // ZENICORR_DOUBLE_DOUBLE_H_
