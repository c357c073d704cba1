#include "sky_time.h"

#include <cmath>
#include <cstdint>

#include "decimal.h"
#include "text.h"

namespace {

// The whole number that the digits at the start of `text` make, at least `least` and at most
// `most` of them, taken off `text`; nothing when fewer or more stand there.
std::optional<int> take_digits(std::string_view& text, std::size_t least, std::size_t most) {
  // One digit more than `most` is looked at, to tell a field that has too many.
  std::size_t n = 0;
  std::int64_t value = 0;
  while (n < text.size() && n <= most && digit_value(text[n]) < 10)
    value = value * 10 + (text[n++] - '0');
  if (n < least || n > most) return std::nullopt;
  text.remove_prefix(n);
  return static_cast<int>(value);
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// The Julian Day Number of the Gregorian date, the JD of its noon (Fliegel and Van Flandern
// 1968, Communications of the ACM 11, 657), in integers throughout.
std::int64_t julian_day_number(int year, int month, int day) {
  const std::int64_t a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// The Julian Dates of the first and the end of the years a time may fall in.
const double kFirstJd = static_cast<double>(julian_day_number(kFirstYear, 1, 1)) - 0.5;
const double kEndJd = static_cast<double>(julian_day_number(kEndYear, 1, 1)) - 0.5;

UtcTime normalized(double day, double fraction) {
  const double whole = std::floor(fraction);
  return {day + whole, fraction - whole};
}

std::string years_text() {
  return "the years " + std::to_string(kFirstYear) + " to " + std::to_string(kEndYear - 1);
}

// A Julian Date `text`, less `offset` days (0, or 2400000.5 for an MJD, `what`), split at
// its point so that neither part loses a digit.
Parsed<UtcTime> read_day_count(std::string_view text, double offset, const char* what) {
  // The common form, up to 9 whole digits and 15 decimals, in one pass: the fraction as the
  // quotient of its digits by a power of ten, both exact, is the correctly rounded value that
  // reading it as a decimal number gives, at a fifth of the cost (a log of a million times).
  {
    std::uint64_t whole = 0, digits = 0;
    std::size_t i = 0, n = text.size();
    while (i < n && i < 9 && digit_value(text[i]) < 10) whole = whole * 10 + (text[i++] - '0');
    if (i > 0 && i < n && text[i] == '.' && n - i - 1 <= 15) {
      double scale = 1;
      for (++i; i < n && digit_value(text[i]) < 10; ++i) {
        digits = digits * 10 + (text[i] - '0');
        scale *= 10;
      }
      const double fraction = static_cast<double>(digits) / scale;
      const double offset_whole = std::floor(offset);
      const UtcTime t =
          normalized(static_cast<double>(whole) + offset_whole, fraction + (offset - offset_whole));
      if (i == n && t.day + t.fraction >= kFirstJd && t.day + t.fraction < kEndJd) return {t, {}};
    }
  }
  if (!is_unsigned_decimal(text))
    return Parsed<UtcTime>::refused(quoted(text) + " is not " + what +
                                    ": digits, with a point among them");
  const std::size_t point = std::min(text.find('.'), text.size());
  if (point > 9)
    return Parsed<UtcTime>::refused(quoted(text) + " is not " + what + " of " + years_text());
  std::string_view whole_digits = text.substr(0, point);
  const double whole = whole_digits.empty() ? 0 : *take_digits(whole_digits, 1, 9);
  double fraction = 0;
  if (point + 1 < text.size()) fraction = read_field_number(text.substr(point)).value;
  // The offset's half day goes to the fraction, where it is exact.
  const double offset_whole = std::floor(offset);
  const UtcTime t = normalized(whole + offset_whole, fraction + (offset - offset_whole));
  if (t.day + t.fraction < kFirstJd || t.day + t.fraction >= kEndJd) {
    std::string why = quoted(text) + " is " + what + " outside " + years_text();
    if (offset == 0 && whole < 100000) why += " (a reduced Julian Date? the JD is 2400000 more)";
    return Parsed<UtcTime>::refused(why);
  }
  return {t, {}};
}

struct CalendarDate {
  int year, month, day;
};

Parsed<CalendarDate> read_date(std::string_view text) {
  std::string_view rest = text;
  const auto year = take_digits(rest, 4, 4);
  const bool dash1 = year && take(rest, '-');
  const auto month = dash1 ? take_digits(rest, 2, 2) : std::nullopt;
  const bool dash2 = month && take(rest, '-');
  const auto day = dash2 ? take_digits(rest, 2, 2) : std::nullopt;
  if (!day || !rest.empty())
    return Parsed<CalendarDate>::refused(quoted(text) + " is not a date YYYY-MM-DD");
  if (*year < kFirstYear || *year >= kEndYear)
    return Parsed<CalendarDate>::refused(quoted(text) + " is not a date of " + years_text());
  if (*month < 1 || *month > 12)
    return Parsed<CalendarDate>::refused(quoted(text) + " has no month " + std::to_string(*month));
  if (*day < 1 || *day > days_in_month(*year, *month))
    return Parsed<CalendarDate>::refused(quoted(text) + " has no day " + std::to_string(*day) +
                                         " in its month");
  return {{*year, *month, *day}, {}};
}

// The seconds since midnight of a time of day.
Parsed<double> read_time_of_day(std::string_view text) {
  std::string_view rest = text;
  const auto hour = take_digits(rest, 1, 2);
  const bool colon1 = hour && take(rest, ':');
  const auto minute = colon1 ? take_digits(rest, 2, 2) : std::nullopt;
  double second = 0;
  bool well_formed = minute.has_value();
  if (well_formed && take(rest, ':')) {
    // Two digits of whole seconds, then any decimals.
    std::string_view whole = rest;
    well_formed = take_digits(whole, 2, 2) && (whole.empty() || whole.front() == '.') &&
                  is_unsigned_decimal(rest) && !rest.ends_with('.');
    if (well_formed) second = read_field_number(rest).value;
    rest = {};
  }
  if (!well_formed || !rest.empty())
    return Parsed<double>::refused(quoted(text) + " is not a time of day HH:MM:SS or HH:MM");
  if (*hour > 23)
    return Parsed<double>::refused(quoted(text) + " has no hour " + std::to_string(*hour));
  if (*minute > 59)
    return Parsed<double>::refused(quoted(text) + " has no minute " + std::to_string(*minute));
  if (second >= 61 || (second >= 60 && (*hour != 23 || *minute != 59)))
    return Parsed<double>::refused(quoted(text) + " has no second " +
                                   std::to_string(static_cast<int>(second)) +
                                   (second < 61 ? " (a leap second ends 23:59)" : ""));
  return {*hour * 3600.0 + *minute * 60.0 + second, {}};
}

Parsed<UtcTime> at(const CalendarDate& date, double seconds) {
  // The JD of the date's midnight is its day number less a half: the half goes to the
  // fraction, where it is exact.
  const double day = static_cast<double>(julian_day_number(date.year, date.month, date.day) - 1);
  const UtcTime t = normalized(day, 0.5 + seconds / 86400);
  if (t.day + t.fraction >= kEndJd)
    return Parsed<UtcTime>::refused("the time falls after " + years_text());
  return {t, {}};
}

}  // namespace

Parsed<UtcTime> read_jd(std::string_view text) { return read_day_count(text, 0, "a Julian Date"); }

Parsed<UtcTime> read_mjd(std::string_view text) {
  return read_day_count(text, 2400000.5, "a Modified Julian Date");
}

Parsed<UtcTime> read_date_time(std::string_view date, std::string_view time) {
  const Parsed<CalendarDate> d = read_date(date);
  if (!d.ok()) return Parsed<UtcTime>::refused(d.why);
  const Parsed<double> seconds = read_time_of_day(time);
  if (!seconds.ok()) return Parsed<UtcTime>::refused(seconds.why);
  return at(d.value, seconds.value);
}

Parsed<UtcTime> read_date_obs(std::string_view text) {
  const std::size_t t = text.find('T');
  if (t == std::string_view::npos) {
    // FITS before 1997 wrote DD/MM/YY, and kept the time of day in a keyword of its own.
    const bool old_form = text.size() == 8 && text[2] == '/' && text[5] == '/';
    const bool date_only = text.size() == 10 && text[4] == '-' && text[7] == '-';
    if (old_form || date_only)
      return Parsed<UtcTime>::refused(quoted(text) +
                                      " gives the date without the time of day: it needs the "
                                      "form YYYY-MM-DDThh:mm:ss");
    return Parsed<UtcTime>::refused(quoted(text) + " is not a date and time YYYY-MM-DDThh:mm:ss");
  }
  std::string_view time = text.substr(t + 1);
  if (time.ends_with('Z')) time.remove_suffix(1);
  const Parsed<CalendarDate> d = read_date(text.substr(0, t));
  if (!d.ok()) return Parsed<UtcTime>::refused(d.why);
  // ISO 8601 writes the hour with two digits.
  const Parsed<double> seconds = time.size() >= 2 && time[1] != ':'
                                     ? read_time_of_day(time)
                                     : Parsed<double>::refused(quoted(text) +
                                                               " is not a date and time "
                                                               "YYYY-MM-DDThh:mm:ss");
  if (!seconds.ok()) return Parsed<UtcTime>::refused(seconds.why);
  return at(d.value, seconds.value);
}

std::optional<std::string> refused_time_scale(std::string_view header) {
  std::string name(header);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
  const std::string needed =
      "the altitude needs the time at the telescope in UTC: a Julian Date (jd), an MJD (mjd), "
      "a date and time, or dateobs";
  if (starts("hjd") || starts("hmjd"))
    return quoted(header) + " holds heliocentric Julian Dates, when the light reached the Sun; " +
           needed;
  if (starts("bjd") || starts("bmjd"))
    return quoted(header) +
           " holds barycentric Julian Dates, when the light reached the solar system's centre; " +
           needed;
  const std::size_t underscore = name.rfind('_');
  if (underscore != std::string::npos && (starts("jd") || starts("mjd"))) {
    const std::string_view scale = std::string_view(name).substr(underscore + 1);
    for (std::string_view other : {"tt", "tdb", "tcb", "tcg", "tai", "gps"}) {
      if (scale == other)
        return quoted(header) + " holds times in " + std::string(header.substr(underscore + 1)) +
               ", not UTC; " + needed;
    }
  }
  return std::nullopt;
}
