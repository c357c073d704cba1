#include "to_fixed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kFastLimit = 0x1p43;  // where the formatter hands over to its writer of large values

// Whether to_fixed() writes what printf's "%f" writes for x; on a difference, says both.
testing::AssertionResult matches_printf(double x) {
  char ours[kFixedMax], theirs[kFixedMax + 8];
  const std::size_t n = to_fixed(x, ours) - ours;
  const int m = std::snprintf(theirs, sizeof theirs, "%f", x);
  if (static_cast<std::size_t>(m) == n && std::memcmp(ours, theirs, n) == 0)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::hexfloat << x << ": printf " << theirs << ", ours " << std::string(ours, n);
}

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// A magnitude spread evenly over the binary exponents from 2^-30 up to the fast limit.
double any_magnitude(std::mt19937_64& random) {
  const int exponent = static_cast<int>(random() % 74) - 30;
  return std::ldexp(1 + static_cast<double>(random() >> 12) * 0x1p-52, exponent);
}

// A family of values from a generator of its own, each checked with its negation too. With
// printf at about half a microsecond a value, the families run as tests of their own, side
// by side; together they check some fourteen million values.
struct Family {
  const char* name;
  int count;
  double (*next)(std::mt19937_64& random);
};

double odd_multiple_of_2_to_the_minus_7(std::mt19937_64& random) {
  // A tie at the sixth decimal is x * 10^6 = n + 1/2, which a double holds only for the odd
  // multiples of 2^-7. Up to 2^50 of them lie below the fast limit.
  const int bits = 1 + static_cast<int>(random() % 50);
  return static_cast<double>((random() >> (64 - bits)) | 1) * 0x1p-7;
}

// From 2^43 to 2^46 the doubles still hold ties at the sixth decimal, with the fraction's
// bits below the whole part's.
double odd_multiple_of_2_to_the_minus_7_above_the_fast_limit(std::mt19937_64& random) {
  const int bits = 51 + static_cast<int>(random() % 3);
  return static_cast<double>((random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1)) | 1) *
         0x1p-7;
}

const Family kFamilies[] = {
    {"AnyBitPatternButNaN", 100'000,
     [](std::mt19937_64& random) {
       double x;
       do x = from_bits(random());
       while (std::isnan(x));
       return x;
     }},
    {"TheDialoguesRange", 1'500'000,
     [](std::mt19937_64& random) {
       return std::uniform_real_distribution<double>(-1000, 1000)(random);
     }},
    {"SixDecimalsTyped", 500'000,
     [](std::mt19937_64& random) { return static_cast<double>(random() % 2'000'000'000) / 1e6; }},
    {"AnyMagnitudeInTheFastRange", 1'000'000, any_magnitude},
    {"Ties", 1'000'000, odd_multiple_of_2_to_the_minus_7},
    {"JustAboveTies", 1'000'000,
     [](std::mt19937_64& random) {
       return std::nextafter(odd_multiple_of_2_to_the_minus_7(random), kInf);
     }},
    {"JustBelowTies", 1'000'000,
     [](std::mt19937_64& random) {
       return std::nextafter(odd_multiple_of_2_to_the_minus_7(random), 0.0);
     }},
    {"BelowAMillionth", 500'000,
     [](std::mt19937_64& random) { return std::ldexp(any_magnitude(random), -40); }},
    {"Subnormal", 200'000, [](std::mt19937_64& random) { return from_bits(random() >> 12); }},
    {"BeyondTheFastRange", 300'000,
     [](std::mt19937_64& random) { return std::ldexp(any_magnitude(random), 30); }},
    {"AnyLargeMagnitude", 100'000,
     [](std::mt19937_64& random) {
       return std::ldexp(any_magnitude(random), 43 + static_cast<int>(random() % 981));
     }},
    {"TiesAboveTheFastLimit", 300'000, odd_multiple_of_2_to_the_minus_7_above_the_fast_limit},
};

void PrintTo(const Family& family, std::ostream* os) { *os << family.name; }

class FixedFamily : public testing::TestWithParam<Family> {};

TEST_P(FixedFamily, MatchesPrintf) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < GetParam().count; ++i) {
    const double x = GetParam().next(random);
    ASSERT_TRUE(matches_printf(x));
    ASSERT_TRUE(matches_printf(-x));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixed, FixedFamily, testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fixed, MatchesPrintfWhereTheCarryRipplesAndAtTheEdges) {
  std::vector<double> values = {0.0,
                                0.5,
                                1.0,
                                2.5,
                                0.1,
                                0.0078125,
                                0.0234375,
                                5e-7,
                                4.9999995e-7,
                                1e-7,
                                753695.99514141,
                                kInf,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::epsilon()};
  // 0.9999995, 9.9999995, ..., up to the fast limit: rounding up carries into every digit.
  for (double nines = 1; nines < 1e14; nines *= 10) values.push_back(nines - 5e-7);
  // Every tie below 64, each a multiple of 2^-7.
  for (int k = 0; k <= 64 * 128; ++k) values.push_back(k / 128.0);
  // Every power of two and of ten beyond the fast limit, where the whole part grows by a
  // limb of nine digits at a time, up to 2^1023 and 1e308; the doubles next to each are
  // checked below.
  for (int e = 43; e < 1024; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = 13; e <= 308; ++e)
    values.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  // Just below 10^9k, the whole part's nines run across every limb.
  for (double nines = 1e18; nines < 1e300; nines *= 1e9)
    values.push_back(std::nextafter(nines, 0.0));
  // 2^53 - 1, the largest whole double with every bit set, and below it the largest with
  // one to nine bits after the point.
  for (int k = 0; k <= 9; ++k) values.push_back(std::ldexp(0x1.fffffffffffffp52, -k));
  // The fast limit, 2^-11, where the fraction no longer fits in 64 bits and small values take
  // a path of their own, and the doubles next to each on either side.
  for (const double edge : {kFastLimit, 0x1p-11}) {
    values.push_back(edge);
    double below = edge, above = edge;
    for (int i = 0; i < 32; ++i) {
      values.push_back(below = std::nextafter(below, 0.0));
      values.push_back(above = std::nextafter(above, kInf));
    }
  }
  for (const double x : values) {
    for (const double v : {x, std::nextafter(x, 0.0), std::nextafter(x, kInf)}) {
      ASSERT_TRUE(matches_printf(v));
      ASSERT_TRUE(matches_printf(-v));
    }
  }
}

// The six decimals are cut from a 32-bit fixed-point fraction, whose scale is exact enough only
// if every fraction below 10^6 comes out right: f / 10^6 lies far closer to f millionths than
// half a millionth, so each must print as "0." and f in six digits.
TEST(Fixed, PrintsEverySixDecimalFraction) {
  char expected[] = "0.000000";
  for (int f = 0; f < 1'000'000; ++f) {
    char buf[kFixedMax];
    const std::string_view ours(buf, to_fixed(f / 1e6, buf) - buf);
    ASSERT_EQ(ours, expected) << f;
    // The next fraction's digits, counted up by hand so that this test needs no formatter.
    for (char* digit = expected + 7; ++*digit > '9'; --digit) *digit = '0';
  }
}

TEST(Fixed, PrintsEveryNaNWithoutASign) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double x : {nan, -nan, kInf - kInf, from_bits(0xfff0000000000001)}) {
    char buf[kFixedMax];
    EXPECT_EQ(std::string(buf, to_fixed(x, buf)), "nan");
  }
}

}  // namespace
