// The time of an observation, read from the forms that observers' logs and FITS headers use,
// as a Julian Date in UTC held to well under a millisecond: the altitude of a star moves by a
// degree in four minutes, and one double holds a Julian Date only to some 40 microseconds.
#ifndef ZENICORR_SKY_TIME_H_
#define ZENICORR_SKY_TIME_H_

#include <optional>
#include <string>
#include <string_view>

#include "parsed.h"

// A Julian Date in UTC, day + fraction: `day` a whole number, 0 <= `fraction` < 1.
struct UtcTime {
  double day = 0;
  double fraction = 0;
};

// The days from J2000.0 (JD 2451545.0) to `t`.
inline double days_since_j2000(UtcTime t) { return (t.day - 2451545.0) + t.fraction; }

// The years a time may fall in, the first of them and the one after the last: the series of
// precession and nutation that give the altitude hold for centuries about 2000, and a date
// far outside them is more likely a reduced Julian Date or a mistyped year than an
// observation.
constexpr int kFirstYear = 1800;
constexpr int kEndYear = 2200;

// A Julian Date, `2454506.69447`: digits with a point among them.
Parsed<UtcTime> read_jd(std::string_view text);

// A Modified Julian Date, JD - 2400000.5, in the same form: `54506.19447`.
Parsed<UtcTime> read_mjd(std::string_view text);

// A date `2008-02-10` and a time of day `04:40:02`, `04:40:02.5` or `04:40` (the hour may
// have one digit). A second 60 is taken at 23:59 only, for a leap second, and counts as the
// first second of the next day: UT1, which the altitude follows, never repeats a second.
Parsed<UtcTime> read_date_time(std::string_view date, std::string_view time);

// A date and time in ISO 8601 as FITS writes DATE-OBS, `2008-02-10T04:40:02.5`, with or
// without a trailing `Z`.
Parsed<UtcTime> read_date_obs(std::string_view text);

// For a column named `header` (in any case) whose times are in a scale other than UTC at the
// observer, a heliocentric or barycentric Julian Date or a JD in TT, TDB or TAI: why it cannot
// give an altitude, naming the time scale needed. Nothing for any other name.
std::optional<std::string> refused_time_scale(std::string_view header);

#endif  // ZENICORR_SKY_TIME_H_
