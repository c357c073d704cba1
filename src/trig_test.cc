#include "trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// The sine, cosine and arctangent of the C library in long double, where it has more digits
// than a double (x86's 64-bit significand, or a 113-bit one), as the reference; the
// tolerance is in units in the last place of the double, with a floor for values near 0,
// where the reference's own angle, 2 pi t in long double, is off by as much as 1e-18.
double ulps(double got, long double want, double floor = 0x1p-80) {
  const double rounded = static_cast<double>(want);
  const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want)) /
         std::max(ulp, floor);
}

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The reference's sine and cosine of `x`, reduced to |r| <= pi/4 first by pi/2 in three
// parts, for x87's fsin (MinGW's sinl) reduces by a pi of 66 bits, and errs by thousands of
// units near the multiples of pi.
struct Reference {
  long double sin, cos;
};
Reference reference(long double x) {
  constexpr long double kHalfPi1 = 0x1.921fb54442d18p+0L, kHalfPi2 = 0x1.1a62633145c07p-54L,
                        kHalfPi3 = -0x1.f1976b7ed8fbcp-110L;
  const long double k = std::nearbyint(x / (kPi / 2));
  const long double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  const long double s = std::sin(r), c = std::cos(r);
  switch (static_cast<long>(k) & 3) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

// A reproducible sweep: the same arguments on every platform.
double uniform(std::uint64_t& state, double lo, double hi) {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
}

TEST(Trig, SineAndCosineOfTurns) {
  std::uint64_t state = 2;
  for (int i = 0; i < 200000; ++i) {
    const double t = uniform(state, -3, 5);
    const SinCos v = sin_cos_of_turns(t);
    const Reference want = reference(2 * kPi * static_cast<long double>(t));
    ASSERT_LE(ulps(v.sin, want.sin, 0x1p-58), 2) << t;
    ASSERT_LE(ulps(v.cos, want.cos, 0x1p-58), 2) << t;
  }
}

TEST(Trig, ExactPoints) {
  // The quarter turns exactly, and the table's own angles to within half a unit and the
  // reference's error.
  const struct {
    double turns, sin, cos;
  } quarters[] = {{0, 0, 1}, {0.25, 1, 0}, {0.5, 0, -1}, {0.75, -1, 0}, {1, 0, 1}, {-0.25, -1, 0}};
  for (const auto& q : quarters) {
    const SinCos v = sin_cos_of_turns(q.turns);
    EXPECT_EQ(v.sin, q.sin) << q.turns;
    EXPECT_EQ(v.cos, q.cos) << q.turns;
  }
  for (int k = 0; k < 256; ++k) {
    const SinCos v = sin_cos_of_turns(k / 256.0);
    const Reference want = reference(2 * kPi * k / 256);
    EXPECT_LE(ulps(v.sin, want.sin, 0x1p-58), 0.6) << k;
    EXPECT_LE(ulps(v.cos, want.cos, 0x1p-58), 0.6) << k;
  }
  EXPECT_LE(ulps(sin_cos_of_turns(1.0 / 12).sin, 0.5L), 1);
  EXPECT_LE(ulps(sin_cos_of_turns(1.0 / 6).cos, 0.5L), 1);
}

TEST(Trig, FirstQuadrantAngle) {
  EXPECT_EQ(first_quadrant_angle(0, 1), 0);
  EXPECT_EQ(first_quadrant_angle(1, 0), std::numbers::pi / 2);
  EXPECT_EQ(first_quadrant_angle(1, 1), std::numbers::pi / 4);
  EXPECT_EQ(first_quadrant_angle(2, 2), std::numbers::pi / 4);
  std::uint64_t state = 3;
  for (int i = 0; i < 200000; ++i) {
    // Directions of every steepness, and lengths far from 1.
    const double y = uniform(state, 0, 1), x = uniform(state, 0, 1);
    const double scale = i % 3 == 0 ? 1e-3 : i % 3 == 1 ? 1 : 1e3;
    const double got = first_quadrant_angle(y * scale, x * scale);
    const long double want =
        std::atan2(static_cast<long double>(y * scale), static_cast<long double>(x * scale));
    ASSERT_LE(ulps(got, want), 3) << y << " " << x;
  }
}

}  // namespace
