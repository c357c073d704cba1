/*
 * Holds the readers of star places and observing sites to tables of text and expected results.
 * Accepted text must give the right degrees or metres within a small rounding margin; refused text
 * must give one exact sentence, so a change of wording in the readers has to be made here too. The
 * loops over accepted text check ok() before the value, so that a refusal shows its reason instead
 * of a meaningless number. The tests share no state and can run in any order.
 */
#include "sky_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace {

// Each expected figure is the double nearest the exact rational, from Python's fractions;
// two roundings of the code's own arithmetic stand between them.
constexpr double kUlps = 4e-16;

TEST(SkyCoordinates, RightAscensions) {
  const struct {
    std::string_view text;
    RaUnit unit;
    double degrees;
  } cases[] = {
      {"05:55:10.3", RaUnit::kHours, 88.79291666666667},  // Betelgeuse, 15 (5 + 55/60 + 10.3/3600)
      {"05:55:10.3", RaUnit::kDegrees, 88.79291666666667},  // sexagesimal is hours either way
      {"05 55 10.3", RaUnit::kHours, 88.79291666666667},
      {"05  55   10.3", RaUnit::kHours, 88.79291666666667},
      {"5:55:10.3", RaUnit::kHours, 88.79291666666667},
      {"05:55.2", RaUnit::kHours, 88.8},
      {"23:59:59.99", RaUnit::kHours, 359.9999583333333},
      {"00:00:00", RaUnit::kHours, 0},
      {"5.919", RaUnit::kHours, 88.785},
      {"88.785", RaUnit::kDegrees, 88.785},
      {"0", RaUnit::kDegrees, 0},
      {"359.999", RaUnit::kDegrees, 359.999},
  };
  for (const auto& c : cases) {
    const Parsed<double> got = read_ra(c.text, c.unit);
    // A failed ASSERT leaves the test at once, so the rows after the first refused one are not
    // tried.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.why;
    // The margin is absolute, 4e-16 x 360 = 1.44e-13 degrees for small angles and large alike.
    // Doubles just under 360 lie about 5.7e-14 apart, so a result may be some two steps off.
    EXPECT_NEAR(got.value, c.degrees, kUlps * 360) << c.text;
  }
}

// The minus has to be applied after the parts are summed: -12:30.5 is -(12 + 30.5/60) = -12.50833,
// where adding the minutes to -12 would give -11.49167. Both poles are within the range.
TEST(SkyCoordinates, Declinations) {
  const struct {
    std::string_view text;
    double degrees;
  } cases[] = {
      {"+07:24:25", 7.406944444444444},  // Betelgeuse, 7 + 24/60 + 25/3600
      {"07:24:25", 7.406944444444444},
      {"07 24 25", 7.406944444444444},
      {"-00:30:00", -0.5},  // the sign of the whole angle, not of its zero degrees
      {"-00 30 00", -0.5},
      {"-0:30", -0.5},
      {"-12:30.5", -12.508333333333333},
      {"+90:00:00", 90},
      {"-90", -90},
      {"-0.5", -0.5},
      {"+7.5", 7.5},
      {"1e1", 10},
  };
  for (const auto& c : cases) {
    const Parsed<double> got = read_dec(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.why;
    EXPECT_NEAR(got.value, c.degrees, kUlps * 90) << c.text;
    // Checks the sign apart from the size, so that a minus lost from -00:30:00 is reported as such
    // and not just as a difference of one degree.
    EXPECT_EQ(std::signbit(got.value), c.degrees < 0) << c.text;
  }
}

// The readers run while the table is built, so a row holds a finished result. Neighbouring rows
// fix where one message gives way to another: 88.785 hours earns the hint about degrees, but -1
// and 400 do not, as they are no right ascension in degrees either. The form named in a message
// follows the separator used, colons or spaces. +90:00:01 has parts that are each in range, and
// fails on their sum.
TEST(SkyCoordinates, CoordinateRefusalsNameWhatIsWrong) {
  const struct {
    Parsed<double> got;
    std::string_view why;
  } cases[] = {
      {read_ra("24:00:00", RaUnit::kHours),
       "the right ascension \"24:00:00\" has no hour 24: it is 0 to 23"},
      {read_ra("05:60:00", RaUnit::kHours),
       "the right ascension \"05:60:00\" has 60 minutes: they are under 60"},
      {read_ra("05:55:60", RaUnit::kHours),
       "the right ascension \"05:55:60\" has 60 seconds: they are under 60"},
      {read_ra("05:55.5:10", RaUnit::kHours),
       "the right ascension \"05:55.5:10\" is not HH:MM:SS or HH:MM (digits, the last part with "
       "a point if any)"},
      {read_ra("05:55 10", RaUnit::kHours),
       "the right ascension \"05:55 10\" is not HH:MM:SS or HH:MM (digits, the last part with a "
       "point if any)"},
      {read_ra("-05:55:10", RaUnit::kHours),
       "the right ascension \"-05:55:10\" is not HH:MM:SS or HH:MM (digits, the last part with "
       "a point if any)"},
      {read_ra("05", RaUnit::kDegrees), ""},  // a decimal number of degrees: no refusal
      {read_ra("05::10", RaUnit::kHours),
       "the right ascension \"05::10\" is not HH:MM:SS or HH:MM (digits, the last part with a "
       "point if any)"},
      {read_ra("05:", RaUnit::kHours),
       "the right ascension \"05:\" is not HH:MM:SS or HH:MM (digits, the last part with a "
       "point if any)"},
      {read_ra("05 55 10 1", RaUnit::kHours),
       "the right ascension \"05 55 10 1\" has more than 3 parts"},
      {read_ra("5h55m", RaUnit::kHours),
       "\"5h55m\" is not a right ascension: HH:MM:SS, HH MM SS or a number"},
      {read_ra("", RaUnit::kHours),
       "\"\" is not a right ascension: HH:MM:SS, HH MM SS or a number"},
      {read_ra("88.785", RaUnit::kHours),
       "the right ascension \"88.785\" is not 0 to 24 hours (if it is in degrees, say so: "
       "--ra-unit=deg)"},
      {read_ra("-1", RaUnit::kHours), "the right ascension \"-1\" is not 0 to 24 hours"},
      {read_ra("400", RaUnit::kHours), "the right ascension \"400\" is not 0 to 24 hours"},
      {read_ra("05 55 ", RaUnit::kHours),
       "the right ascension \"05 55 \" is not HH MM SS or HH MM (digits, the last part with a "
       "point if any)"},
      {read_ra("360", RaUnit::kDegrees), "the right ascension \"360\" is not 0 to 360 degrees"},
      {read_ra("-0.1", RaUnit::kDegrees), "the right ascension \"-0.1\" is not 0 to 360 degrees"},
      {read_dec("+90:00:01"), "the declination \"+90:00:01\" is not -90 to +90 degrees"},
      {read_dec("-91"), "the declination \"-91\" is not -90 to +90 degrees"},
      {read_dec("+07:60:00"), "the declination \"+07:60:00\" has 60 minutes: they are under 60"},
      {read_dec("+07:24:61"), "the declination \"+07:24:61\" has 61 seconds: they are under 60"},
      {read_dec("+-07:24:25"),
       "the declination \"+-07:24:25\" is not DD:MM:SS or DD:MM (digits, the last part with a "
       "point if any)"},
      {read_dec("07 24 25.5.5"),
       "the declination \"07 24 25.5.5\" is not DD MM SS or DD MM (digits, the last part with a "
       "point if any)"},
      {read_dec("north"), "\"north\" is not a declination: +DD:MM:SS, DD MM SS or a number"},
      {read_dec("1e999"), "\"1e999\" is not a declination: +DD:MM:SS, DD MM SS or a number"},
  };
  // The messages quote the text they refuse, which is enough to tell the failing row.
  for (const auto& c : cases) EXPECT_EQ(c.got.why, c.why);
}

// Spaces around a field are allowed, and a height left out is 0. Longitudes past 180 come back
// less 360, so 204.5 gives -155.5 and 360 gives 0, while -180 stays as it is. The last two rows
// hold both ends of the latitude and height ranges.
TEST(SkyCoordinates, Sites) {
  const struct {
    std::string_view text;
    Site site;
  } cases[] = {
      {"52.1,4.3", {52.1, 4.3, 0}},
      {"52.1,4.3,10", {52.1, 4.3, 10}},
      {" 52.1 ,4.3 , 10 ", {52.1, 4.3, 10}},
      {"-30.24, -70.74, 2207", {-30.24, -70.74, 2207}},
      {"19.8,204.5,4200", {19.8, -155.5, 4200}},  // east of Greenwich past 180
      {"90,-180,-500", {90, -180, -500}},
      {"-90,360,9000", {-90, 0, 9000}},
  };
  for (const auto& c : cases) {
    const Parsed<Site> got = read_site(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.why;
    EXPECT_EQ(got.value.latitude, c.site.latitude) << c.text;
    // The longitude may have had 360 taken from it, so it gets a margin; latitude and height must
    // equal the literal exactly.
    EXPECT_NEAR(got.value.longitude, c.site.longitude, 1e-13) << c.text;
    EXPECT_EQ(got.value.height, c.site.height) << c.text;
  }
}

// The number of fields is judged apart from their content: an empty field between commas still
// counts, so "52.1,,10" is refused for its longitude and not for its form. The range rows lie just
// outside limits that the Sites test accepts, such as -501 against -500.
TEST(SkyCoordinates, SiteRefusalsNameWhatIsWrong) {
  const struct {
    std::string_view text, why;
  } cases[] = {
      {"52.1", "\"52.1\" is not LAT,LON or LAT,LON,HEIGHT"},
      {"", "\"\" is not LAT,LON or LAT,LON,HEIGHT"},
      {"52.1,4.3,10,5", "\"52.1,4.3,10,5\" is not LAT,LON or LAT,LON,HEIGHT"},
      {"52.1,,10", "the longitude \"\" is not a number"},
      {"52N,4.3", "the latitude \"52N\" is not a number"},
      {"52.1,4.3,10m", "the height \"10m\" is not a number"},
      {"90.5,4.3", "the latitude 90.5 is not -90 to +90 degrees"},
      {"52.1,-180.1", "the longitude -180.1 is not -180 to +360 degrees east"},
      {"52.1,360.5", "the longitude 360.5 is not -180 to +360 degrees east"},
      {"52.1,4.3,12000", "the height 12000 is not -500 to 9000 metres"},
      {"52.1,4.3,-501", "the height -501 is not -500 to 9000 metres"},
  };
  for (const auto& c : cases) {
    const Parsed<Site> got = read_site(c.text);
    EXPECT_EQ(got.why, c.why) << c.text;
  }
}

}  // namespace
