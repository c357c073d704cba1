// Decimal text to the nearest double, the same on every platform and in every locale.
#ifndef ZENICORR_DECIMAL_H_
#define ZENICORR_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Digits past this many matter only through whether any of them is nonzero (the exact halfway
// point between two doubles has at most 767 significant digits), so a reader may keep this
// many and add one '1' standing for all the nonzero digits it drops.
constexpr std::size_t kKeptDigits = 800;

// A decimal number as the reader collects it: (negative ? -1 : 1) * 0.digits * 10^exponent.
struct Decimal {
  bool negative = false;
  // The significant digits, the first of them nonzero; empty for zero. Any number of them.
  std::string_view digits;
  long long exponent = 0;
};

// The double nearest to `d`, ties to even: infinite past the largest double, zero below half
// the smallest, keeping the sign.
double to_double(const Decimal& d);

// n * 10^k, when a single operation on exact doubles gives it correctly rounded (n at most
// 2^53, k within ±22); else nothing, and to_double must do it.
std::optional<double> to_double_quickly(std::uint64_t n, int k);

#endif  // ZENICORR_DECIMAL_H_
