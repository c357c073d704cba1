#include "to_fixed.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// From 2^-11 up to 2^43, the value in millionths is rounded here from the fraction's own
// bits: the whole part fits in 43 bits and the fraction in 64. Outside it, tiny values (zero
// among them) take one path of their own, and large ones, the infinities and NaN another.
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

// Writes `v`, below 10^9, as nine digits, zeros leading.
char* put_nine(std::uint32_t v, char* out) {
  *out++ = static_cast<char>('0' + v / 100'000'000);
  v %= 100'000'000;
  for (std::uint32_t ten_to_n = 1'000'000; ten_to_n; ten_to_n /= 100)
    out = put_pair(v / ten_to_n % 100, out);
  return out;
}

// Magnitudes from 2^43 up, the infinities and NaN. Such an |x| is m * 2^e exactly, with e
// from -9 up: a whole part of up to 309 digits, worked out here in limbs of nine, and at most
// nine bits after the point.
[[gnu::noinline]] char* put_large(double x, char* out) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  if (std::signbit(x)) *out++ = '-';
  if (std::isinf(x)) return static_cast<char*>(std::memcpy(out, "inf", 3)) + 3;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t m = (bits & kFraction) | kLeadingOne;
  const int e = (static_cast<int>(bits >> 52) & 0x7ff) - 1075;
  std::uint64_t whole = m, millionths = 0;
  if (e < 0) {
    // The fraction's k bits times 10^6, rounded to an integer, ties to even. It stays below
    // 10^6 - 10^6 / 2^9 and never carries into the whole part.
    const int k = -e;
    const std::uint64_t product = (m & ((std::uint64_t{1} << k) - 1)) * 1'000'000;
    const std::uint64_t rest = product & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    whole = m >> k;
    millionths = product >> k;
    millionths += rest > half || (rest == half && (millionths & 1));
  }
  // The whole part in base 10^9, the least significant limb first. It starts from 2^43 and
  // below 2^53, in two limbs, and is doubled up to 971 times, 32 at a time: a limb shifted by
  // 32 and its carry stay below 2^63.
  constexpr std::uint32_t kLimb = 1'000'000'000;
  std::uint32_t limbs[36] = {static_cast<std::uint32_t>(whole % kLimb),
                             static_cast<std::uint32_t>(whole / kLimb)};
  int n = 2;
  for (int left = e > 0 ? e : 0; left > 0; left -= 32) {
    const int shift = left < 32 ? left : 32;
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t v = (std::uint64_t{limbs[i]} << shift) + carry;
      limbs[i] = static_cast<std::uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    for (; carry; carry /= kLimb) limbs[n++] = static_cast<std::uint32_t>(carry % kLimb);
  }
  out = put_whole(limbs[n - 1], out);
  for (int i = n - 2; i >= 0; --i) out = put_nine(limbs[i], out);
  return put_decimals(millionths, out);
}

// Magnitudes below 2^-11, zero among them, which never round up to a whole unit.
[[gnu::noinline]] char* put_tiny(double x, char* out) {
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
  if (exponent < kFastLowExponent || exponent >= kFastHighExponent)
    return exponent < kFastLowExponent ? put_tiny(x, out) : put_large(x, out);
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

std::string fixed_text(double x) {
  char text[kFixedMax];
  return std::string(text, to_fixed(x, text));
}
