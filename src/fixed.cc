#include "fixed.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Below this, the value in millionths fits in 63 bits and is rounded here; above it the
// standard library, which is exact too but several times slower, takes over.
constexpr double kFastLimit = 0x1p43;

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_pair(unsigned v, char* out) {
  std::memcpy(out, kPairs + 2 * v, 2);
  return out + 2;
}

char* put_integer(std::uint64_t v, char* out) {
  char digits[20];
  char* p = digits + sizeof digits;
  for (; v >= 100; v /= 100) p = put_pair(v % 100, p - 2) - 2;
  if (v >= 10)
    p = put_pair(static_cast<unsigned>(v), p - 2) - 2;
  else
    *--p = static_cast<char>('0' + v);
  const std::size_t n = digits + sizeof digits - p;
  std::memcpy(out, p, n);
  return out + n;
}

// |x| * 10^6 rounded to an integer, ties to even, for |x| below kFastLimit. |x| is m * 2^e
// exactly, with e below -9 in that range; m * 10^6 needs up to 73 bits, held in two halves.
std::uint64_t millionths(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  constexpr std::uint64_t kMillion = 1'000'000;
  const int s = -e;  // the product is to be divided by 2^s
  if (s > 75) return 0;  // the product is below 2^73, so the value below 1/4 of a millionth

  const std::uint64_t low_part = (m & 0xffffffff) * kMillion, high_part = (m >> 32) * kMillion;
  const std::uint64_t lo = low_part + (high_part << 32);
  const std::uint64_t hi = (high_part >> 32) + (lo < low_part);
  // Whether any of the bits of the product below bit n is set.
  auto any_below = [&](int n) {
    if (n <= 64) return (lo & (n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1)) != 0;
    return lo != 0 || (hi & ((std::uint64_t{1} << (n - 64)) - 1)) != 0;
  };
  auto bit = [&](int n) { return (n < 64 ? lo >> n : hi >> (n - 64)) & 1; };

  std::uint64_t q = s < 64 ? (lo >> s) | (hi << (64 - s)) : hi >> (s - 64);
  if (bit(s - 1) && (any_below(s - 1) || (q & 1))) ++q;
  return q;
}

}  // namespace

char* fixed(double x, char* out) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  if (!(std::fabs(x) < kFastLimit)) {
    // Like printf, to_chars gives the exact decimal value rounded to six places (ties to
    // even), and "inf" or "-inf".
    return std::to_chars(out, out + kFixedMax, x, std::chars_format::fixed, 6).ptr;
  }
  if (std::signbit(x)) *out++ = '-';  // "-0.000000" too, as printf writes it
  const std::uint64_t v = millionths(std::fabs(x));
  out = put_integer(v / 1'000'000, out);
  *out++ = '.';
  const auto fraction = static_cast<unsigned>(v % 1'000'000);
  out = put_pair(fraction / 10000, out);
  out = put_pair(fraction / 100 % 100, out);
  return put_pair(fraction % 100, out);
}
