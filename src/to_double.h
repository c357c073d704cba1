// Decimal text to the nearest double, the same on every platform and in every locale.
#ifndef ZENICORR_TO_DOUBLE_H_
#define ZENICORR_TO_DOUBLE_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// Digits past this many matter only through whether any of them is nonzero: the points that
// rounding tells apart (the doubles, and the points a quarter of a last place apart between
// them) have at most 769 significant digits, so none lies strictly between the digits kept
// and the number with the rest. A reader keeps this many and notes whether it dropped more.
constexpr std::size_t kKeptDigits = 800;

// A decimal number as the reader collects it: (negative ? -1 : 1) * 0.digits * 10^exponent,
// and a little more in magnitude when nonzero digits were dropped.
struct Decimal {
  bool negative = false;
  // The significant digits, the first of them nonzero; empty for zero. At most kKeptDigits.
  std::string_view digits;
  // Whether nonzero digits followed those kept, and were dropped: the magnitude then lies
  // strictly above that of `digits`, by less than one in its last place.
  bool nonzero_dropped = false;
  long long exponent = 0;
};

// Typed exponents saturate here, far beyond any that leaves a finite nonzero double, yet far
// below where adding the position of the decimal point could overflow.
constexpr long long kExponentCap = 1'000'000'000'000'000;

// The digits of a decimal number of any length, taken one at a time as a reader meets them, in
// bounded memory: leading zeros only move the point, and past kKeptDigits only whether a digit
// is nonzero is kept. The dialogue's words and the table's fields are read through it alike.
class DecimalDigits {
 public:
  // A digit of the mantissa, before or after the point.
  void take(char c, bool before_point) {
    any_ = true;
    if (count_ == 0 && c == '0') {
      if (!before_point) --exponent_;
      return;
    }
    if (before_point) ++exponent_;
    if (count_ < kKeptDigits) {
      digits_[count_++] = c;
    } else if (c != '0') {
      nonzero_dropped_ = true;
    }
  }
  // A digit of the typed exponent, which saturates at kExponentCap.
  void take_exponent(char c) {
    if (typed_ < kExponentCap) typed_ = typed_ * 10 + (c - '0');
  }
  // Whether any digit of the mantissa, a zero included, was taken.
  bool any() const { return any_; }
  // The number, its typed exponent negative or not; it holds the digits, so it is valid while
  // this lives.
  Decimal decimal(bool negative, bool negative_exponent) const {
    Decimal d;
    d.negative = negative;
    d.digits = std::string_view(digits_, count_);
    d.nonzero_dropped = nonzero_dropped_;
    d.exponent = exponent_ + (negative_exponent ? -typed_ : typed_);
    return d;
  }

 private:
  char digits_[kKeptDigits];
  std::size_t count_ = 0;
  long long exponent_ = 0;  // of 0.digits, from the digits before the point
  long long typed_ = 0;
  bool nonzero_dropped_ = false;
  bool any_ = false;
};

// The double nearest to `d`, ties to even: infinite past the largest double, zero below half
// the smallest, keeping the sign.
double to_double(const Decimal& d);

// n * 10^k, when a single operation on exact doubles gives it correctly rounded (n at most
// 2^53, k within ±22); else a NaN, and to_double must do it. Inline, for the words of a batch:
// out of line, BM_ReadNumber (bench/zenicorr_bench.cc) took 20% longer with g++ 12.
inline double to_double_quickly(std::uint64_t n, int k) {
  // The powers of ten that a double holds exactly.
  static constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n > (std::uint64_t{1} << 53) || k < -22 || k > 22)
    return std::numeric_limits<double>::quiet_NaN();
  const auto x = static_cast<double>(n);
  return k < 0 ? x / kExactPow10[-k] : x * kExactPow10[k];
}

#endif  // ZENICORR_TO_DOUBLE_H_
