#include "to_double.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "console.h"
#include "file_with_bytes.h"

namespace {

// Equal, and in sign: -0 differs from 0 here.
testing::AssertionResult same(double expected, double actual) {
  if (expected == actual && std::signbit(expected) == std::signbit(actual))
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::hexfloat << "expected " << expected << ", got " << actual;
}

// Long texts are built by appending: g++ 12 takes `"literal" + std::string` for overlapping
// copies and warns.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// m * 2^e exactly, as the decimal digits that give it when scaled by 10^exponent: m * 5^-e
// for a negative e, digits of m * 2^e for a positive one.
struct Exact {
  std::string digits;
  int exponent;
};

Exact exact(std::uint64_t m, int e) {
  std::string digits = std::to_string(m);
  const int factor = e < 0 ? 5 : 2;
  for (int i = 0; i < std::abs(e); ++i) {
    int carry = 0;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
      const int t = (*d - '0') * factor + carry;
      *d = static_cast<char>('0' + t % 10);
      carry = t / 10;
    }
    if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  return {digits, e < 0 ? e : 0};
}

// The word for x with `more` digits after its own: just above it when they are nonzero.
std::string word(const Exact& x, const std::string& more = "") {
  return x.digits + more + "e" + std::to_string(x.exponent - static_cast<int>(more.size()));
}

// The word for just below x: one less in its last digit, and then `nines` nines.
std::string below(Exact x, std::size_t nines) {
  auto d = x.digits.rbegin();
  for (; *d == '0'; ++d) *d = '9';
  --*d;
  return word(x, std::string(nines, '9'));
}

// The number of the word that the dialogue reads from `text`.
double read_word(const std::string& text) {
  const int in = file_with_bytes(text), out = file_with_bytes("");
  std::optional<double> value;
  {
    Console console(in, out);
    value = console.read_number();
  }
  close(in);
  close(out);
  EXPECT_TRUE(value) << text;
  return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

// Strings that decimal converters are known to get wrong, each with the double it must give,
// written in hexadecimal so that no converter stands between the table and the test.
TEST(ToDouble, RoundsTheHardStringsCorrectly) {
  const Exact tie_above_1 = exact((1ULL << 53) + 1, -53);      // 1 and the double after it
  const Exact tie_below_1 = exact((1ULL << 54) - 1, -54);      // 1 and the double before it
  const Exact tie_past_max = exact((1ULL << 54) - 1, 970);     // the largest double and 2^1024
  const Exact tie_below_max = exact((1ULL << 54) - 3, 970);    // the two largest doubles
  const Exact tie_below_min = exact((1ULL << 53) - 1, -1075);  // subnormals and normals meet
  const Exact tie_1_2 = exact(3, -1075);  // 1 and 2 units of the smallest subnormal: 752 digits
  const Exact tie_2_3 = exact(5, -1075);  // 2 and 3 units: 753 digits
  // The nonzero digit that says a tie is passed, at the last place kept, one on either side
  // of it and far beyond; zeros alone after a tie leave it a tie.
  const auto one_at = [](const Exact& x, std::size_t place) {
    return word(x, std::string(place - 1 - x.digits.size(), '0') + "1");
  };
  const auto zeros = [](const Exact& x, std::size_t n) { return word(x, std::string(n, '0')); };
  const struct {
    std::string word;
    double expected;
  } cases[] = {
      // Halfway between two doubles: to the even one; a hair either side: to the nearer.
      {word(tie_above_1), 0x1p+0},
      {word(tie_above_1, "1"), 0x1.0000000000001p+0},
      {below(tie_above_1, 30), 0x1p+0},
      {word(exact((1ULL << 53) + 3, -53)), 0x1.0000000000002p+0},
      {word(tie_below_1), 0x1p+0},
      {below(tie_below_1, 30), 0x1.fffffffffffffp-1},
      // The largest double, and the tie past it that would be 2^1024: infinite.
      {word(exact((1ULL << 53) - 1, 971)), 0x1.fffffffffffffp+1023},
      {word(tie_past_max), std::numeric_limits<double>::infinity()},
      {below(tie_past_max, 30), 0x1.fffffffffffffp+1023},
      {word(tie_below_max), 0x1.ffffffffffffep+1023},
      {word(tie_below_max, "1"), 0x1.fffffffffffffp+1023},
      {join({"-", word(tie_past_max)}), -std::numeric_limits<double>::infinity()},
      // The smallest subnormal, and half of it, which is a tie with zero.
      {word(exact(1, -1074)), 0x0.0000000000001p-1022},
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {word(exact(1, -1075)), 0},
      {join({"-", word(exact(1, -1075))}), -0.0},
      {word(exact(1, -1075), "1"), 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", 0},
      // Ties between subnormals, and where they meet the normal doubles (768 digits).
      {word(tie_1_2), 0x0.0000000000002p-1022},
      {below(tie_1_2, 300), 0x0.0000000000001p-1022},
      {word(tie_2_3), 0x0.0000000000002p-1022},
      {word(tie_2_3, "1"), 0x0.0000000000003p-1022},
      {word(tie_below_min), 0x1p-1022},
      {below(tie_below_min, 30), 0x0.fffffffffffffp-1022},
      // Long runs of nines that round up across a power of ten.
      {"9.999999999999999999999999999", 0x1.4p+3},
      {join({"0.", std::string(900, '9')}), 0x1p+0},
      {std::string(308, '9'), 0x1.1ccf385ebc8ap+1023},  // 10^308
      {std::string(309, '9'), std::numeric_limits<double>::infinity()},
      {"99999999999999999999999.5", 0x1.52d02c7e14af6p+76},  // 10^23, beyond the quick path
      // The digits kept: the tie's last nonzero digit just under, at and past the limit.
      {one_at(tie_above_1, kKeptDigits - 1), 0x1.0000000000001p+0},
      {one_at(tie_above_1, kKeptDigits), 0x1.0000000000001p+0},
      {one_at(tie_above_1, kKeptDigits + 1), 0x1.0000000000001p+0},
      {one_at(tie_above_1, 5000), 0x1.0000000000001p+0},
      {zeros(tie_above_1, 5000), 0x1p+0},
      {one_at(tie_2_3, kKeptDigits - 1), 0x0.0000000000003p-1022},
      {one_at(tie_2_3, kKeptDigits), 0x0.0000000000003p-1022},
      {one_at(tie_2_3, kKeptDigits + 1), 0x0.0000000000003p-1022},
      {zeros(tie_2_3, 1000), 0x0.0000000000002p-1022},
      {below(tie_1_2, 1000), 0x0.0000000000001p-1022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 40) + "... (" + std::to_string(c.word.size()) + " bytes)");
    EXPECT_TRUE(same(c.expected, read_word(join({c.word, "\n"}))));
#ifdef __GLIBC__
    // The table's own check: glibc rounds correctly, and agrees with every line.
    EXPECT_TRUE(same(c.expected, std::strtod(c.word.c_str(), nullptr))) << "strtod";
#endif
  }
}

// A Decimal for `digits` * 10^exponent as a reader would collect it: the digits past those
// kept, only as whether any of them is nonzero.
Decimal collect(bool negative, const std::string& digits, long long exponent) {
  Decimal d;
  d.negative = negative;
  d.digits = std::string_view(digits).substr(0, kKeptDigits);
  d.nonzero_dropped = digits.find_first_not_of('0', kKeptDigits) != std::string::npos;
  d.exponent = exponent;
  return d;
}

// What the C library makes of 0.digits * 10^exponent.
double strtod_of(bool negative, const std::string& digits, long long exponent) {
  const std::string text =
      join({negative ? "-0." : "0.", digits.empty() ? "0" : digits, "e", std::to_string(exponent)});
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

// The long path and the short path both round correctly: checked against the C library's
// strtod, which rounds correctly in glibc and in MinGW-w64's runtime, on every build the tests
// run on. A C library that rounds otherwise would fail this test, not zenicorr: the table of
// hard strings above holds without one.
TEST(ToDouble, AgreesWithTheCLibrary) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const std::string digits = random_digits(random);
    const bool negative = random() % 2;
    // Mostly the range of doubles, including the subnormal and overflowing ends.
    const long long exponent = static_cast<long long>(random() % 660) - 330;
    const double ours = to_double(collect(negative, digits, exponent));
    ASSERT_TRUE(same(strtod_of(negative, digits, exponent), ours))
        << digits.substr(0, 40) << "... (" << digits.size() << " digits) e" << exponent;
  }
}

// The number 0.digits * 10^exponent, as the dialogue reads it: the reader keeps the digits
// that count and notes any nonzero one it drops.
double of(const std::string& digits, long long exponent) {
  return read_word(join({"0.", digits, "e", std::to_string(exponent)}));
}

// The points halfway between two neighbouring doubles have up to 768 significant digits, and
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
      {3, -1075, tiny, 2 * tiny, 2 * tiny},  // 752 digits
      {5, -1075, 2 * tiny, 3 * tiny, 2 * tiny},
      {(std::uint64_t{1} << 53) + 1, -1075, least_normal, least_normal + tiny, least_normal},
      {(std::uint64_t{1} << 54) - 1, -1075, 2 * least_normal - tiny, 2 * least_normal,
       2 * least_normal},
      {(std::uint64_t{1} << 53) + 1, -53, 1, 1 + 0x1p-52, 1},
      {(std::uint64_t{1} << 53) + 3, -53, 1 + 0x1p-52, 1 + 0x1p-51, 1 + 0x1p-51},
  };
  for (const auto& c : cases) {
    const Exact half = exact(c.m, c.e);
    const long long point = static_cast<long long>(half.digits.size()) + half.exponent;
    SCOPED_TRACE(testing::Message()
                 << c.m << " * 2^" << c.e << ", " << half.digits.size() << " digits");
    ASSERT_EQ(half.digits.back(), '5');
    std::string less = half.digits;
    less.back() = '4';
    EXPECT_EQ(of(half.digits, point), c.tie);
    EXPECT_EQ(of(half.digits + "1", point), c.above);
    EXPECT_EQ(of(half.digits + std::string(1000, '0') + "1", point), c.above);
    EXPECT_EQ(of(less + std::string(1000, '9'), point), c.below);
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
    SCOPED_TRACE(testing::Message()
                 << c.digits.substr(0, 20) << "... " << c.digits.substr(kKeptDigits - 4));
    EXPECT_EQ(of(c.digits, 16), c.value);
  }
}

}  // namespace
