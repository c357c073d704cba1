#include "to_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// What the C library makes of 0.digits * 10^exponent: correctly rounded in glibc.
double strtod_of(const Decimal& d) {
  const std::string text = (d.negative ? "-0." : "0.") + std::string(d.digits.empty() ? "0" : d.digits) +
                           "e" + std::to_string(d.exponent);
  return std::strtod(text.c_str(), nullptr);
}

// Digits that stress rounding: near a tie, a tie and a little over, or any.
std::string random_digits(std::mt19937_64& random) {
  std::string digits;
  const int n = 1 + static_cast<int>(random() % 40);
  for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + random() % 10);
  digits[0] = static_cast<char>('1' + random() % 9);
  switch (random() % 4) {
    case 0:  // a long run of the same digit, as near a halfway point
      digits += std::string(random() % 800, random() % 2 ? '0' : '9');
      if (random() % 2) digits += '1';
      break;
    case 1:
      for (int i = random() % 500; i > 0; --i) digits += static_cast<char>('0' + random() % 10);
      break;
    default:
      break;
  }
  return digits;
}

// The long path and the short path both round correctly: checked against the C library.
// Where it is not correctly rounded (outside glibc), this test is not built.
TEST(ToDouble, AgreesWithTheCLibrary) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const std::string digits = random_digits(random);
    Decimal d;
    d.negative = random() % 2;
    d.digits = digits;
    // Mostly the range of doubles, including the subnormal and overflowing ends.
    d.exponent = static_cast<long long>(random() % 660) - 330;
    const double ours = to_double(d), theirs = strtod_of(d);
    ASSERT_TRUE(ours == theirs && std::signbit(ours) == std::signbit(theirs))
        << digits.substr(0, 40) << "... (" << digits.size() << " digits) e" << d.exponent
        << ": " << ours << " vs " << theirs;
  }
}

// m * 2^e for e < 0, exactly, in decimal: m * 5^-e digits, ten to the e after them.
struct Exact {
  std::string digits;
  long long exponent;  // of 0.digits
};
Exact exact(std::uint64_t m, int e) {
  std::string digits = std::to_string(m);  // most significant first
  for (int i = 0; i < -e; ++i) {
    int carry = 0;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
      const int t = (*d - '0') * 5 + carry;
      *d = static_cast<char>('0' + t % 10);
      carry = t / 10;
    }
    if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  return {digits, static_cast<long long>(digits.size()) + e};
}

double of(const std::string& digits, long long exponent) {
  Decimal d;
  d.digits = digits;
  d.exponent = exponent;
  return to_double(d);
}

// The points halfway between two neighbouring doubles have up to 767 significant digits, and
// every one of them decides which way the point rounds: ties go to the even neighbour, a
// little more goes up, a little less goes down.
TEST(ToDouble, HalfwayPointsNeedAllTheirDigits) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double least_normal = std::numeric_limits<double>::min();
  const struct {
    std::uint64_t m;
    int e;  // the halfway point m * 2^e
    double below, above;
    double tie;  // the even one of the two
  } cases[] = {
      {1, -1075, 0, tiny, 0},
      {3, -1075, tiny, 2 * tiny, 2 * tiny},  // 753 digits
      {5, -1075, 2 * tiny, 3 * tiny, 2 * tiny},
      {(std::uint64_t{1} << 53) + 1, -1075, least_normal, least_normal + tiny, least_normal},
      {(std::uint64_t{1} << 54) - 1, -1075, 2 * least_normal - tiny, 2 * least_normal,
       2 * least_normal},
      {(std::uint64_t{1} << 53) + 1, -53, 1, 1 + 0x1p-52, 1},
      {(std::uint64_t{1} << 53) + 3, -53, 1 + 0x1p-52, 1 + 0x1p-51, 1 + 0x1p-51},
  };
  for (const auto& c : cases) {
    const Exact half = exact(c.m, c.e);
    SCOPED_TRACE(testing::Message() << c.m << " * 2^" << c.e << ", " << half.digits.size()
                                    << " digits");
    ASSERT_EQ(half.digits.back(), '5');
    std::string less = half.digits;
    less.back() = '4';
    EXPECT_EQ(of(half.digits, half.exponent), c.tie);
    EXPECT_EQ(of(half.digits + "1", half.exponent), c.above);
    EXPECT_EQ(of(half.digits + std::string(1000, '0') + "1", half.exponent), c.above);
    EXPECT_EQ(of(less + std::string(1000, '9'), half.exponent), c.below);
  }
}

// Past the digits kept, only whether any digit is nonzero counts, wherever it stands; and it
// counts as less than one in the last place kept.
TEST(ToDouble, DigitsPastThoseKeptCountAsOneTinyPart) {
  const std::string zeros(kKeptDigits - 16, '0'), nines(kKeptDigits - 16, '9');
  const struct {
    std::string digits;  // of a number between 2^53 and 2^54
    double value;
  } cases[] = {
      {"9007199254740993" + zeros, 9007199254740992.0},
      {"9007199254740993" + zeros + "1", 9007199254740994.0},
      {"9007199254740993" + zeros + "10", 9007199254740994.0},
      {"9007199254740993" + zeros + "01", 9007199254740994.0},
      {"9007199254740993" + zeros + "000000001", 9007199254740994.0},
      {"9007199254740993" + zeros + "00000", 9007199254740992.0},
      // Just below a tie that would go up: the dropped digits do not make the tie.
      {"9007199254740994" + nines + "1", 9007199254740994.0},
      {"9007199254740994" + nines + "9", 9007199254740994.0},
      {"9007199254740994" + nines + "9" + zeros + "1", 9007199254740994.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.digits.substr(0, 20) << "... "
                                    << c.digits.substr(kKeptDigits - 4));
    EXPECT_EQ(of(c.digits, 16), c.value);
  }
}

}  // namespace
