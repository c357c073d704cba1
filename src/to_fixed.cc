#include "to_fixed.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// From 2^-11 up to 2^43, the value in millionths is rounded here from the fraction's own
// bits: the whole part fits in 43 bits and the fraction in 64. Outside it, the rare cases
// (zero, tiny values, large ones, the infinities and NaN) take paths of their own.
constexpr int kFastLowExponent = -11, kFastHighExponent = 43;

// A double's 52 bits of fraction, and the leading 1 that they follow when it is normal.
constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1, kLeadingOne = kFraction + 1;

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_pair(unsigned v, char* out) {
  std::memcpy(out, kPairs + 2 * v, 2);
  return out + 2;
}

// The 128-bit integers of g++ and clang, on every target they build zenicorr for.
__extension__ typedef unsigned __int128 uint128;

// |x| * 10^6 rounded to an integer, ties to even, for |x| below 2^-11, where it is at most
// 489. |x| is m * 2^-s exactly, s above 63, and m * 10^6 has at most 73 bits.
std::uint64_t tiny_millionths(std::uint64_t m, int s) {
  if (s > 75) return 0;  // below 2^73 / 2^76: less than half a millionth
  // Adding just under a half rounds every case but a tie; there the last bit of the
  // quotient adds the rest of the half when that quotient is odd.
  const uint128 product = uint128{m} * 1'000'000;
  const uint128 below_half = (uint128{1} << (s - 1)) - 1;
  return static_cast<std::uint64_t>((product + below_half + ((product >> s) & 1)) >> s);
}

// Writes a whole part of three digits or more, below 2^43.
char* put_long_whole(std::uint64_t w, char* out) {
  int n = 3;
  for (std::uint64_t ten_to_n = 1000; w >= ten_to_n; ten_to_n *= 10) ++n;
  char* p = out + n;
  for (; w >= 100; w /= 100) p = put_pair(w % 100, p - 2) - 2;
  if (w >= 10)
    put_pair(static_cast<unsigned>(w), p - 2);
  else
    p[-1] = static_cast<char>('0' + w);
  return out + n;
}

// Writes the whole part, below 2^43, in decimal: most often a digit or two.
char* put_whole(std::uint64_t w, char* out) {
  if (w >= 100) return put_long_whole(w, out);
  // One digit or two, without a branch between them, which the figures would make a coin
  // toss: the pair "0d" is written from its second character, and the byte after the digit
  // is written over next. With the branch, BM_ToFixed (bench/zenicorr_bench.cc) took 12%
  // longer with g++ 12, 13% with clang 14.
  const bool one = w < 10;
  std::memcpy(out, kPairs + 2 * w + one, 2);
  return out + 2 - one;
}

// Writes the point and the six decimals of `millionths`, below 10^6.
char* put_decimals(std::uint64_t millionths, char* out) {
  *out++ = '.';
  // The six decimals as a fraction in 32-bit fixed point, two digits at a time: 2^32 / 10^4
  // rounded up is exact enough for every fraction below 10^6 (the tests try all of them).
  std::uint64_t y = millionths * 429497;
  out = put_pair(static_cast<unsigned>(y >> 32), out);
  y = (y & 0xffffffff) * 100;
  out = put_pair(static_cast<unsigned>(y >> 32), out);
  y = (y & 0xffffffff) * 100;
  return put_pair(static_cast<unsigned>(y >> 32), out);
}

// NaN, the infinities, magnitudes from 2^43 up, and those below 2^-11, zero among them.
[[gnu::noinline]] char* put_rare(double x, char* out) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  if (std::fabs(x) >= 0x1p43) {
    // Like printf, to_chars gives the exact decimal value rounded to six places (ties to
    // even), and "inf" or "-inf".
    return std::to_chars(out, out + kFixedMax, x, std::chars_format::fixed, 6).ptr;
  }
  // Below 2^-11, which never rounds up to a whole unit.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  const std::uint64_t m = biased ? (bits & kFraction) | kLeadingOne : bits & kFraction;
  const int s = biased ? 1075 - biased : 1074;  // |x| is m * 2^-s, with s above 63
  const std::uint64_t millionths = tiny_millionths(m, s);
  // "-0.000000" too, as printf writes it.
  if (std::signbit(x)) *out++ = '-';
  *out++ = '0';
  return put_decimals(millionths, out);
}

}  // namespace

char* to_fixed(double x, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int exponent = (static_cast<int>(bits >> 52) & 0x7ff) - 1023;
  if (exponent < kFastLowExponent || exponent >= kFastHighExponent) return put_rare(x, out);
  // The sign is written always, and kept only for a negative x: the signs of the figures
  // follow no pattern that a branch could learn (with one, BM_ToFixed took 3% longer with
  // g++ 12, 9% with clang 14).
  *out = '-';
  out += bits >> 63;
  // |x| is m * 2^-s exactly, with s from 10 to 63.
  const std::uint64_t m = (bits & kFraction) | kLeadingOne;
  const int s = 52 - exponent;
  // The bits after the point, as a 64-bit fraction, times 10^6: the high half holds the six
  // decimals, the low half what is left, to be rounded.
  const uint128 product = uint128{m << (64 - s)} * 1'000'000;
  std::uint64_t millionths = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);
  // Up when past a half, or at a half and odd.
  millionths += rest > (std::uint64_t{1} << 63) - (millionths & 1);
  // 0.9999995 and up round to the next whole unit.
  const bool carry = millionths == 1'000'000;
  out = put_whole((m >> s) + carry, out);
  return put_decimals(carry ? 0 : millionths, out);
}
