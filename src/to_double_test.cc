#include "to_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

}  // namespace
