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

// |x|, below kFastLimit, in whole units and millionths, rounded to the nearest millionth,
// ties to even.
struct Split {
  std::uint64_t whole, millionths;
};
Split split(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x) & ~(std::uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased ? fraction | std::uint64_t{1} << 52 : fraction;
  const int s = biased ? 1075 - biased : 1074;  // |x| is m * 2^-s, with s above 9
  if (s > 63) return {0, tiny_millionths(m, s)};
  // The bits after the point, as a 64-bit fraction, times 10^6: the high half holds the six
  // decimals, the low half what is left, to be rounded.
  const uint128 product = uint128{m << (64 - s)} * 1'000'000;
  std::uint64_t d = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);
  d += rest > (std::uint64_t{1} << 63) - (d & 1);  // past a half, or a half and d odd
  // 0.9999995 and up round to the next whole unit.
  const bool carry = d == 1'000'000;
  return {(m >> s) + carry, carry ? 0 : d};
}

// Writes a whole part of three digits or more, below 2^43. Kept out of the common path,
// whose registers it would otherwise make the function save on every call.
[[gnu::noinline]] char* put_long_whole(std::uint64_t w, char* out) {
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
  // is written over next.
  const bool one = w < 10;
  std::memcpy(out, kPairs + 2 * w + one, 2);
  return out + 2 - one;
}

// NaN, the infinities and magnitudes from kFastLimit up.
[[gnu::noinline]] char* put_large(double x, char* out) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  // Like printf, to_chars gives the exact decimal value rounded to six places (ties to even),
  // and "inf" or "-inf".
  return std::to_chars(out, out + kFixedMax, x, std::chars_format::fixed, 6).ptr;
}

}  // namespace

char* fixed(double x, char* out) {
  if (!(std::fabs(x) < kFastLimit)) return put_large(x, out);
  // "-0.000000" too, as printf writes it. Written always, and kept only for a negative x:
  // the signs of the figures follow no pattern that a branch could learn.
  *out = '-';
  out += std::signbit(x);
  const Split v = split(x);
  out = put_whole(v.whole, out);
  *out++ = '.';
  // The six decimals as a fraction in 32-bit fixed point, two digits at a time: 2^32 / 10^4
  // rounded up is exact enough for every fraction below 10^6 (checked for all of them).
  std::uint64_t y = v.millionths * 429497;
  out = put_pair(static_cast<unsigned>(y >> 32), out);
  y = (y & 0xffffffff) * 100;
  out = put_pair(static_cast<unsigned>(y >> 32), out);
  y = (y & 0xffffffff) * 100;
  return put_pair(static_cast<unsigned>(y >> 32), out);
}
