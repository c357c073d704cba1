/*
 * Holds the readers of observation times to tables of text and expected results. The four tests of
 * accepted text go through expect_time, which compares the day and the fraction separately,
 * because their sum in one double would hide the digits that the split is there to keep. The
 * refusal test compares whole messages, and the last test does the same for column names that
 * announce an unsuitable time scale. Wording changed in the readers has to be changed here too.
 */
#include "sky_time.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// A JD split as day + fraction; `fraction` is the double nearest the exact rational one,
// from Python's fractions unless a published date says otherwise.
struct Want {
  // Julian days begin at noon, so a midnight has the fraction 0.5 and belongs to the day number
  // before its date's own: 2000-01-01 0h is 2451544 + 0.5, and the noon after it 2451545 + 0.
  double day, fraction;
};

// The ASSERT here leaves this helper and not the test that called it, so the caller's loop goes on
// to its next row. `shown` names the row, since a failure is reported at a line in this helper
// whichever row caused it.
void expect_time(const Parsed<UtcTime>& got, Want want, std::string_view shown) {
  ASSERT_TRUE(got.ok()) << shown << ": " << got.why;
  // Exact equality also checks that the split is normalized: 2451544 + 1.0 is the same instant as
  // 2451545 + 0, but would fail here.
  EXPECT_EQ(got.value.day, want.day) << shown;
  // A picosecond's worth of a day: the fraction is one division off the exact figure.
  EXPECT_NEAR(got.value.fraction, want.fraction, 1e-15) << shown;
}

// The rows take both ways through read_day_count. Those with a point fit its one-pass form of at
// most 9 whole digits and 15 decimals; "2451545" has no point and falls through to the general
// reading. Doubles near 2.46 million lie about 4.7e-10 apart, so the row with twelve decimals
// would miss the 1e-15 margin if the date were ever held as one number.
TEST(SkyTime, JulianDatesKeepEveryDigit) {
  const struct {
    std::string_view text;
    Want want;
  } cases[] = {
      {"2454506.69447", {2454506, 0.69447}},
      {"2451545", {2451545, 0}},
      {"2451545.", {2451545, 0}},
      {"2451545.0", {2451545, 0}},
      // Digits past a double's 16 that a single double of the whole JD would lose.
      {"2460000.123456789012", {2460000, 0.123456789012}},
      {"2378496.5", {2378496, 0.5}},  // 1800-01-01 0h, the first time taken
  };
  for (const auto& c : cases) expect_time(read_jd(c.text), c.want, c.text);
}

TEST(SkyTime, ModifiedJulianDatesAreHalfADayOff) {
  const struct {
    std::string_view text;
    Want want;
  } cases[] = {
      {"54506.19447", {2454506, 0.69447}}, {"51544", {2451544, 0.5}},  // 2000-01-01 0h
      {"51544.5", {2451545, 0}},                                       // J2000.0
      {"51544.75", {2451545, 0.25}},       {"60000.999", {2460001, 0.499}},
  };
  for (const auto& c : cases) expect_time(read_mjd(c.text), c.want, c.text);
}

// The time of day is added to the half day of the date's midnight. 19:26:24 is 69984 s, or 0.81 of
// a day; 0.5 + 0.81 = 1.31 carries 2436115 to 2436116 and leaves 0.31. The leap second takes the
// same path: 86400.5 s gives 1.500005787, so 1999-12-31 runs on to half a second past the next
// midnight.
TEST(SkyTime, DatesAndTimesOfDay) {
  const struct {
    std::string_view date, time;
    Want want;
  } cases[] = {
      // Meeus, Astronomical Algorithms, ch. 7: the JDs of 2000 Jan 1.5, 1999 Jan 1.0,
      // 1987 June 19.5, 1900 Jan 1.0 and 1957 Oct 4.81 (19:26:24).
      {"2000-01-01", "12:00:00", {2451545, 0}},
      {"1999-01-01", "00:00", {2451179, 0.5}},
      {"1987-06-19", "12:00", {2446966, 0}},
      {"1900-01-01", "0:00", {2415020, 0.5}},
      {"1957-10-04", "19:26:24", {2436116, 0.31}},
      // Exact rationals: 0.5 + (4 h 40 min 2 s) / 86400 s.
      {"2008-02-10", "04:40:02", {2454506, 0.6944675925925926}},
      {"2008-02-10", "04:40:02.5", {2454506, 0.6944733796296296}},
      {"2008-02-10", "04:40", {2454506, 0.6944444444444444}},
      {"2008-02-10", "4:40:02", {2454506, 0.6944675925925926}},
      {"2024-02-29", "18:00:00", {2460370, 0.25}},
      {"2000-02-29", "12:00", {2451604, 0}},  // 2000 a leap year, a century's fourth
      // A leap second runs on into the next day.
      {"1999-12-31", "23:59:60.5", {2451544, 0.500005787037037}},
  };
  for (const auto& c : cases) {
    const std::string shown = std::string(c.date) + " " + std::string(c.time);
    expect_time(read_date_time(c.date, c.time), c.want, shown);
  }
}

// These rows share their date and time reading with read_date_time, so what they add is the split
// at the T, the dropping of one trailing Z and the seconds that may be left out.
TEST(SkyTime, FitsDatesAndTimes) {
  const struct {
    std::string_view text;
    Want want;
  } cases[] = {
      {"2008-02-10T04:40:02.5", {2454506, 0.6944733796296296}},
      {"2008-02-10T04:40:02.5Z", {2454506, 0.6944733796296296}},
      {"2008-02-10T04:40:02", {2454506, 0.6944675925925926}},
      {"2000-01-01T12:00:00.000", {2451545, 0}},
      {"2008-02-10T04:40", {2454506, 0.6944444444444444}},
  };
  for (const auto& c : cases) expect_time(read_date_obs(c.text), c.want, c.text);
}

// The rows also fix the order of the checks: form before range, year before month before day, and
// the date before the time. 2524593.5 is 2200-01-01 0h, the excluded end of the range, and
// 2378496.4999 falls just short of its included start. The hint of a reduced Julian Date needs a
// whole part under 100000 and a zero offset, so no MJD gets it. 2199-12-31 23:59:60.5 passes as a
// date and as a time, and is refused when the sum reaches 2200. Of two trailing Zs one is dropped,
// and the other spoils the time of day.
TEST(SkyTime, RefusalsNameWhatIsWrong) {
  const struct {
    Parsed<UtcTime> got;
    std::string_view why;
  } cases[] = {
      {read_jd(""), "\"\" is not a Julian Date: digits, with a point among them"},
      {read_jd("2454506,69"),
       "\"2454506,69\" is not a Julian Date: digits, with a point among them"},
      {read_jd("-2454506.5"),
       "\"-2454506.5\" is not a Julian Date: digits, with a point among them"},
      {read_jd("2.4545e6"), "\"2.4545e6\" is not a Julian Date: digits, with a point among them"},
      {read_jd("."), "\".\" is not a Julian Date: digits, with a point among them"},
      {read_jd("2454506.6.9"),
       "\"2454506.6.9\" is not a Julian Date: digits, with a point among them"},
      {read_jd(".5"),
       "\".5\" is a Julian Date outside the years 1800 to 2199 (a reduced Julian Date? the JD is "
       "2400000 more)"},
      {read_jd("54506.69447"),
       "\"54506.69447\" is a Julian Date outside the years 1800 to 2199 (a reduced Julian Date? "
       "the JD is 2400000 more)"},
      {read_jd("2378496.4999"), "\"2378496.4999\" is a Julian Date outside the years 1800 to 2199"},
      {read_jd("2524593.5"), "\"2524593.5\" is a Julian Date outside the years 1800 to 2199"},
      {read_jd("12345678901.5"),
       "\"12345678901.5\" is not a Julian Date of the years 1800 to 2199"},
      {read_mjd("2454506.5"),
       "\"2454506.5\" is a Modified Julian Date outside the years 1800 to 2199"},
      {read_mjd("54506h"),
       "\"54506h\" is not a Modified Julian Date: digits, with a point among them"},
      {read_date_time("2008-2-10", "04:40"), "\"2008-2-10\" is not a date YYYY-MM-DD"},
      {read_date_time("10/02/2008", "04:40"), "\"10/02/2008\" is not a date YYYY-MM-DD"},
      {read_date_time("2008-02-10x", "04:40"), "\"2008-02-10x\" is not a date YYYY-MM-DD"},
      {read_date_time("20080210", "04:40"), "\"20080210\" is not a date YYYY-MM-DD"},
      {read_date_time("2008-0210", "04:40"), "\"2008-0210\" is not a date YYYY-MM-DD"},
      {read_date_time("2008/02/10", "04:40"), "\"2008/02/10\" is not a date YYYY-MM-DD"},
      {read_date_time("2008-02/10", "04:40"), "\"2008-02/10\" is not a date YYYY-MM-DD"},
      {read_date_time("2008-13-10", "04:40"), "\"2008-13-10\" has no month 13"},
      {read_date_time("2008-00-10", "04:40"), "\"2008-00-10\" has no month 0"},
      {read_date_time("2007-02-29", "04:40"), "\"2007-02-29\" has no day 29 in its month"},
      {read_date_time("2100-02-29", "04:40"), "\"2100-02-29\" has no day 29 in its month"},
      {read_date_time("2008-04-31", "04:40"), "\"2008-04-31\" has no day 31 in its month"},
      {read_date_time("2008-04-00", "04:40"), "\"2008-04-00\" has no day 0 in its month"},
      {read_date_time("1799-12-31", "23:59"),
       "\"1799-12-31\" is not a date of the years 1800 to 2199"},
      {read_date_time("2200-01-01", "00:00"),
       "\"2200-01-01\" is not a date of the years 1800 to 2199"},
      {read_date_time("2008-02-10", "24:00"), "\"24:00\" has no hour 24"},
      {read_date_time("2008-02-10", "04:60"), "\"04:60\" has no minute 60"},
      {read_date_time("2008-02-10", "04:40:60"),
       "\"04:40:60\" has no second 60 (a leap second ends 23:59)"},
      {read_date_time("2008-02-10", "23:59:61"), "\"23:59:61\" has no second 61"},
      {read_date_time("2008-02-10", "23:58:60"),
       "\"23:58:60\" has no second 60 (a leap second ends 23:59)"},
      {read_date_time("2008-02-10", "04"), "\"04\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:4"), "\"04:4\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40x"), "\"04:40x\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40:2"),
       "\"04:40:2\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40:02."),
       "\"04:40:02.\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40:02:1"),
       "\"04:40:02:1\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40:02.5x"),
       "\"04:40:02.5x\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "104:40"), "\"104:40\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2008-02-10", "04:40:02Z"),
       "\"04:40:02Z\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_time("2199-12-31", "23:59:60.5"), "the time falls after the years 1800 to 2199"},
      {read_date_obs("2008-02-10"),
       "\"2008-02-10\" gives the date without the time of day: it needs the form "
       "YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("10/02/08"),
       "\"10/02/08\" gives the date without the time of day: it needs the form "
       "YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("20080210"), "\"20080210\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("10/02-08"), "\"10/02-08\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008/02/10"), "\"2008/02/10\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008-02/10"), "\"2008-02/10\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008-02-10T4"),
       "\"2008-02-10T4\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008-02-10 04:40:02"),
       "\"2008-02-10 04:40:02\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008-02-10T4:40:02"),
       "\"2008-02-10T4:40:02\" is not a date and time YYYY-MM-DDThh:mm:ss"},
      {read_date_obs("2008-02-10T04:40:02ZZ"),
       "\"04:40:02Z\" is not a time of day HH:MM:SS or HH:MM"},
      {read_date_obs("2008-02-30T04:40:02"), "\"2008-02-30\" has no day 30 in its month"},
  };
  for (const auto& c : cases) {
    // The rows keep no input text, so the expected message serves as the label. Both checks run
    // even if the first fails, which shows an accepted row and its missing message together.
    EXPECT_FALSE(c.got.ok()) << c.why;
    EXPECT_EQ(c.got.why, c.why);
  }
}

// The prefix is judged before the suffix: HJD_UTC is refused although it ends in UTC, and BJD_TDB
// is reported as barycentric and not as TDB. A suffix is looked at after an underscore in names
// that start with jd or mjd, so jd2 and jdutc pass, and jd_utc passes because utc is not among the
// refused scales. Names match in any case, but the message repeats the header as it was written,
// TDB or tt.
TEST(SkyTime, TimeScalesOtherThanUtcAreNamed) {
  // The ending shared by all the refusals, which must match the wording in refused_time_scale to
  // the letter.
  const std::string needed =
      "the altitude needs the time at the telescope in UTC: a Julian Date (jd), an MJD (mjd), a "
      "date and time, or dateobs";
  const struct {
    std::string_view header;
    // Owns its text, because the rows build their messages by joining strings; a view would be
    // left pointing at a temporary that is gone once the table is built.
    std::string why;  // empty for a header whose times serve
  } cases[] = {
      {"hjd", "\"hjd\" holds heliocentric Julian Dates, when the light reached the Sun; " + needed},
      {"HJD_UTC",
       "\"HJD_UTC\" holds heliocentric Julian Dates, when the light reached the Sun; " + needed},
      {"hmjd",
       "\"hmjd\" holds heliocentric Julian Dates, when the light reached the Sun; " + needed},
      {"BMJD",
       "\"BMJD\" holds barycentric Julian Dates, when the light reached the solar system's "
       "centre; " +
           needed},
      {"bjd",
       "\"bjd\" holds barycentric Julian Dates, when the light reached the solar system's "
       "centre; " +
           needed},
      {"BJD_TDB",
       "\"BJD_TDB\" holds barycentric Julian Dates, when the light reached the solar system's "
       "centre; " +
           needed},
      {"jd_tt", "\"jd_tt\" holds times in tt, not UTC; " + needed},
      {"MJD_TDB", "\"MJD_TDB\" holds times in TDB, not UTC; " + needed},
      {"jd_tai", "\"jd_tai\" holds times in tai, not UTC; " + needed},
      {"jd", ""},
      {"jd2", ""},
      {"time_tt", ""},  // not a Julian Date's name: no scale is read from it
      {"JD", ""},
      {"jdutc", ""},
      {"jd_utc", ""},
      {"mjd", ""},
      {"julian", ""},
      {"dateobs", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = refused_time_scale(c.header);
    // Turns "no refusal" into an empty string, so that one comparison serves both kinds of row.
    EXPECT_EQ(got.value_or(""), c.why) << c.header;
  }
}

}  // namespace
