/*
 * Reads right ascensions, declinations and observing sites from text, into degrees and, for a
 * site's height, metres. The two angle readers send text with a colon or a blank through
 * `read_sexagesimal` and the rest through `decimal`, then check the range. Failures come back as a
 * `Parsed` holding a sentence that quotes the field, so callers check `ok()` before they use the
 * value.
 */
#include "sky_coordinates.h"

#include <cmath>
#include <optional>
#include <string>

#include "decimal.h"
#include "text.h"

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (digit_value(c) >= 10) return false;
  return true;
}

// A blank at either end counts too, and the empty or misshapen part it makes is then refused, so
// the text must come trimmed.
bool is_sexagesimal(std::string_view text) {
  return text.find_first_of(": ") != std::string_view::npos;
}

// An angle in sexagesimal parts, `A:B:C`, `A B C`, `A:B` or `A B`: the whole units, the
// minutes and the seconds, only the last of them with decimals.
struct Sexagesimal {
  double units, minutes, seconds;
};

// The parts of `text`, unsigned, or why they are not an angle of `units`; the field is shown
// whole, as `field`, its sign included.
Parsed<Sexagesimal> read_sexagesimal(std::string_view text, std::string_view field,
                                     const char* units) {
  std::string_view parts[3];
  int count = 0;
  // A colon wins over a blank, and the two do not mix: in "12: 30:00" the second part is " 30",
  // which is not all digits.
  const char separator = text.find(':') != std::string_view::npos ? ':' : ' ';
  for (std::string_view rest = text;;) {
    std::size_t end = rest.find(separator);
    // Must come before the store below, which would otherwise write past `parts`. A separator
    // after the third part counts as a fourth, empty part: "1:2:3:" is refused.
    if (count == 3) return Parsed<Sexagesimal>::refused(quoted(field) + " has more than 3 parts");
    parts[count++] = rest.substr(0, end);
    if (end == std::string_view::npos) break;
    // Columns aligned with spaces may have more than one between parts.
    if (separator == ' ')
      while (end + 1 < rest.size() && rest[end + 1] == ' ') ++end;
    rest.remove_prefix(end + 1);
  }
  const std::string form = separator == ':' ? std::string(units) + ":MM:SS or " + units + ":MM"
                                            : std::string(units) + " MM SS or " + units + " MM";
  // Parts before the last must be plain digits, so 12:30.5 is 12 units and 30.5 minutes, while
  // 12.5:30 is refused. Signs are refused here too; `read_dec` takes its own off first.
  bool well_formed = count >= 2;
  for (int i = 0; i < count && well_formed; ++i)
    well_formed = i + 1 < count ? all_digits(parts[i]) : is_unsigned_decimal(parts[i]);
  if (!well_formed)
    return Parsed<Sexagesimal>::refused(quoted(field) + " is not " + form +
                                        " (digits, the last part with a point if any)");
  // A part not given stays 0, so 12:30 has 0 seconds.
  double values[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) values[i] = read_field_number(parts[i]).value;
  // Refused, not carried over: 12:60 is not read as 13:00.
  if (values[1] >= 60)
    return Parsed<Sexagesimal>::refused(quoted(field) + " has " + std::string(parts[1]) +
                                        " minutes: they are under 60");
  if (values[2] >= 60)
    return Parsed<Sexagesimal>::refused(quoted(field) + " has " + std::string(parts[2]) +
                                        " seconds: they are under 60");
  return {{values[0], values[1], values[2]}, {}};
}

// For 12:30:36 this is 12 + 0.5 + 0.01 = 12.51.
double sexagesimal_value(const Sexagesimal& s) {
  return s.units + s.minutes / 60 + s.seconds / 3600;
}

// A decimal number filling `text`, finite.
std::optional<double> decimal(std::string_view text) {
  const FieldNumber n = read_field_number(text);
  if (n.verdict != FieldNumber::kNumber) return std::nullopt;
  return n.value;
}

}  // namespace

// Sexagesimal text is in hours whatever `decimal_unit` says; the unit applies to a plain number
// only. The result is in degrees: 06:30:00 is 6.5 hours, or 97.5.
Parsed<double> read_ra(std::string_view text, RaUnit decimal_unit) {
  if (is_sexagesimal(text)) {
    const Parsed<Sexagesimal> s = read_sexagesimal(text, text, "HH");
    if (!s.ok()) return Parsed<double>::refused("the right ascension " + s.why);
    // 23:59:59 passes and 24:00:00 does not. The hour is cast to int for the message only below a
    // million, because casting a double that an int cannot hold is undefined.
    if (s.value.units >= 24)
      return Parsed<double>::refused("the right ascension " + quoted(text) + " has no hour " +
                                     (s.value.units < 1e6
                                          ? std::to_string(static_cast<int>(s.value.units))
                                          : std::string("so large")) +
                                     ": it is 0 to 23");
    return {15 * sexagesimal_value(s.value), {}};
  }
  const std::optional<double> value = decimal(text);
  if (!value)
    return Parsed<double>::refused(quoted(text) +
                                   " is not a right ascension: HH:MM:SS, HH MM SS or a number");
  if (decimal_unit == RaUnit::kHours) {
    // 24 itself is refused. A value from 24 up to 360 could be degrees, so 83.6 gets the hint
    // about the unit, while 400 or -1 does not.
    if (!(*value >= 0 && *value < 24))
      return Parsed<double>::refused(
          "the right ascension " + quoted(text) + " is not 0 to 24 hours" +
          (*value >= 24 && *value < 360 ? " (if it is in degrees, say so: --ra-unit=deg)" : ""));
    return {15 * *value, {}};
  }
  if (!(*value >= 0 && *value < 360))
    return Parsed<double>::refused("the right ascension " + quoted(text) +
                                   " is not 0 to 360 degrees");
  return {*value, {}};
}

Parsed<double> read_dec(std::string_view text) {
  if (is_sexagesimal(text)) {
    // The sign is the whole angle's, which at -00:30:00 the degrees alone cannot carry.
    const bool negative = text.starts_with('-');
    // Only one sign is taken off, so a second one, or a blank after the first, is refused as not a
    // digit. The messages still show the whole text. For -00:30:00 the magnitude is 0.5 and the
    // result -0.5.
    const std::string_view unsigned_part =
        negative || text.starts_with('+') ? text.substr(1) : text;
    const Parsed<Sexagesimal> s = read_sexagesimal(unsigned_part, text, "DD");
    if (!s.ok()) return Parsed<double>::refused("the declination " + s.why);
    const double magnitude = sexagesimal_value(s.value);
    // The whole angle is tested, not just its degrees: 90:00:00 is the pole and passes, 90:00:01
    // does not.
    if (magnitude > 90)
      return Parsed<double>::refused("the declination " + quoted(text) +
                                     " is not -90 to +90 degrees");
    return {negative ? -magnitude : magnitude, {}};
  }
  const std::optional<double> value = decimal(text);
  if (!value)
    return Parsed<double>::refused(quoted(text) +
                                   " is not a declination: +DD:MM:SS, DD MM SS or a number");
  // Written as a negated test so that a value that compares false with everything, a NaN, would be
  // refused as well.
  if (!(std::fabs(*value) <= 90))
    return Parsed<double>::refused("the declination " + quoted(text) +
                                   " is not -90 to +90 degrees");
  return {*value, {}};
}

// Splits at commas into a latitude, a longitude and an optional height, which is 0 when left out.
// Blanks around an item are dropped, so "51.5, -0.1" is read.
Parsed<Site> read_site(std::string_view text) {
  std::string_view items[3];
  int count = 0;
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    // Checked before a fourth item could be stored past the end of `items`.
    if (count == 3)
      return Parsed<Site>::refused(quoted(text) + " is not LAT,LON or LAT,LON,HEIGHT");
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && is_space(item.front())) item.remove_prefix(1);
    while (!item.empty() && is_space(item.back())) item.remove_suffix(1);
    // An empty item is stored and counted as well, so that a height cannot slip into the
    // longitude's place.
    items[count++] = item;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count < 2) return Parsed<Site>::refused(quoted(text) + " is not LAT,LON or LAT,LON,HEIGHT");
  static constexpr const char* kNames[] = {"latitude", "longitude", "height"};
  double values[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const std::optional<double> value = decimal(items[i]);
    if (!value)
      return Parsed<Site>::refused("the " + std::string(kNames[i]) + " " + quoted(items[i]) +
                                   " is not a number");
    values[i] = *value;
  }
  if (!(std::fabs(values[0]) <= 90))
    return Parsed<Site>::refused("the latitude " + std::string(items[0]) +
                                 " is not -90 to +90 degrees");
  // Takes both customs, -180 to 180 and 0 to 360, counted to the east.
  if (!(values[1] >= -180 && values[1] <= 360))
    return Parsed<Site>::refused("the longitude " + std::string(items[1]) +
                                 " is not -180 to +360 degrees east");
  // From the Dead Sea's shore to above the highest mountains: a height past them is more
  // likely in feet, or a longitude's place taken.
  if (!(values[2] >= -500 && values[2] <= 9000))
    return Parsed<Site>::refused("the height " + std::string(items[2]) +
                                 " is not -500 to 9000 metres");
  // Longitudes over 180 are brought into one range, -180 to 180: 289.3 becomes -70.7, while 180
  // stays as it is.
  return {{values[0], values[1] > 180 ? values[1] - 360 : values[1], values[2]}, {}};
}
