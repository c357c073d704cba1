#include "reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "to_fixed.h"

namespace {

std::string f(double x) {
  char buf[kFixedMax];
  return std::string(buf, to_fixed(x, buf));
}

TEST(Reduction, PrintsTheFiguresOfTheWorkedExamples) {
  const struct {
    double alpha1, alpha2, m1, m2;
    const char *rad1, *rad2, *cos1, *cos2, *sec1, *sec2, *bc, *m0, *mbol;
  } cases[] = {
      {30, 60, 5, 5.3, "0.523598", "1.047197", "0.866026", "0.500001", "1.154700", "1.999997",
       "-0.354905", "4.945096", "4.590191"},
      // At the zenith the secant is exactly 1, so m0 is m1.
      {0, 60, 5, 5.3, "0.000000", "1.047197", "1.000000", "0.500001", "1.000000", "1.999997",
       "-0.300001", "5.000000", "4.699999"},
      {10, 50, 6.2, 6.5, "0.174533", "0.872664", "0.984808", "0.642788", "1.015427", "1.555722",
       "-0.555251", "6.191434", "5.636183"},
      // A negative angle has the secant of the positive one.
      {-30, 60, 5, 5.3, "-0.523598", "1.047197", "0.866026", "0.500001", "1.154700", "1.999997",
       "-0.354905", "4.945096", "4.590191"},
      // The observations swapped describe the same line.
      {60, 30, 5.3, 5, "1.047197", "0.523598", "0.500001", "0.866026", "1.999997", "1.154700",
       "-0.354905", "4.945096", "4.590191"},
      // The factor is applied in one multiplication: 9 / 180 * 3.14159 prints 0.157080.
      {9, 60, 5, 5.3, "0.157079", "1.047197", "0.987688", "0.500001", "1.012465", "1.999997",
       "-0.303788", "4.996213", "4.692426"},
      // m0 from the first observation: from the second, the same line gives -0.000000.
      {0, 20, 0, 0.3, "0.000000", "0.349066", "1.000000", "0.939693", "1.000000", "1.064178",
       "-4.674524", "0.000000", "-4.674524"},
      // The printed cosine is the cosine, not the reciprocal of the secant (0.400012).
      {66.421096187714468, 60, 5, 5.3, "1.159266", "1.047197", "0.400013", "0.500001", "2.499922",
       "1.999997", "0.600090", "5.900088", "6.500178"},
  };
  for (const auto& c : cases) {
    const Reduction r = reduce(c.alpha1, c.alpha2, c.m1, c.m2);
    SCOPED_TRACE(testing::Message() << c.alpha1 << " " << c.alpha2 << " " << c.m1 << " " << c.m2);
    EXPECT_EQ(f(r.alpha1rad), c.rad1);
    EXPECT_EQ(f(r.alpha2rad), c.rad2);
    EXPECT_EQ(f(r.cos1), c.cos1);
    EXPECT_EQ(f(r.cos2), c.cos2);
    EXPECT_EQ(f(r.sec1), c.sec1);
    EXPECT_EQ(f(r.sec2), c.sec2);
    EXPECT_EQ(f(r.bc), c.bc);
    EXPECT_EQ(f(r.m0), c.m0);
    EXPECT_EQ(f(r.mbol), c.mbol);
  }
}

TEST(Reduction, NinetyDegreesGivesALargeFiniteSecant) {
  const Reduction r = reduce(90, 60, 5, 5.3);
  EXPECT_EQ(f(r.alpha1rad), "1.570795");
  EXPECT_EQ(f(r.cos1), "0.000001");
  EXPECT_NEAR(r.sec1, 753696, 1);
  EXPECT_TRUE(std::isfinite(r.bc) && std::isfinite(r.m0) && std::isfinite(r.mbol));
}

TEST(Reduction, EqualSecantsGiveInfinitiesOrNaN) {
  const struct {
    double alpha1, alpha2, m1, m2;
    const char *bc, *m0, *mbol;
  } cases[] = {
      {30, 30, 5, 5.3, "inf", "inf", "inf"},
      {30, -30, 5.3, 5, "-inf", "-inf", "-inf"},
      {45, -45, 5, 5, "nan", "nan", "nan"},
      // At the zenith, 0 times infinity.
      {0, 0, 5, 6, "inf", "nan", "nan"},
  };
  for (const auto& c : cases) {
    const Reduction r = reduce(c.alpha1, c.alpha2, c.m1, c.m2);
    SCOPED_TRACE(testing::Message() << c.alpha1 << " " << c.alpha2 << " " << c.m1 << " " << c.m2);
    EXPECT_EQ(r.sec1, r.sec2);
    EXPECT_EQ(f(r.bc), c.bc);
    EXPECT_EQ(f(r.m0), c.m0);
    EXPECT_EQ(f(r.mbol), c.mbol);
  }
}

}  // namespace
