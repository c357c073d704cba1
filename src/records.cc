#include "records.h"

#include <cmath>
#include <cstring>
#include <string>

#include "decimal.h"
#include "text.h"

namespace {

// The length of the UTF-8 character at the start of `s`, or 0 when it is not one that is
// safe to show: a byte out of place, an overlong form, half of a UTF-16 pair, or one of the
// C1 controls, which some terminals obey.
std::size_t utf8_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned c = byte(0);
  std::size_t n;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    if (c == 0xC2) low = 0xA0;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string shown(std::string_view field) {
  constexpr std::size_t kMost = 40;
  std::string out = "\"";
  std::size_t i = 0;
  while (i < field.size() && i < kMost) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? utf8_length(field.substr(i)) : 0; n > 0) {
      out.append(field, i, n);
      i += n;
    } else {
      const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    }
  }
  out += i < field.size() ? "\"..." : "\"";
  return out;
}

namespace {

std::string fields_text(int n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

}  // namespace

LineParser::LineParser(bool singles) : unquoted_(new char[kMaxLine]), singles_(singles) {
  error_.reserve(200);
}

ParsedLine LineParser::bad(std::string_view why) {
  error_.assign(why);
  return {ParsedLine::kBad, {}, 0, 0, 0, 0, error_};
}

// Splits `line` into fields_, keeping the first kKept and counting all; false, with error_
// set, for a quote that is not closed or text after one.
bool LineParser::split(std::string_view line, bool commas) {
  count_ = 0;
  later_number_ = false;
  char* unquoted = unquoted_.get();
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto skip_blanks = [&] {
    while (i < n && is_space(line[i])) ++i;
  };
  for (;;) {
    skip_blanks();
    if (i == n && (!commas || count_ == 0)) return true;
    std::string_view field;
    if (i < n && line[i] == '"') {
      // RFC 4180: up to the closing quote, a quote doubled standing for itself.
      const std::size_t open = ++i;
      char* const start = unquoted;
      bool doubled = false;
      for (;;) {
        const auto q = line.find('"', i);
        if (q == line.npos) {
          error_ = "field " + std::to_string(count_ + 1) + ": a quote is not closed";
          return false;
        }
        std::memcpy(unquoted, line.data() + i, q - i);
        unquoted += q - i;
        i = q + 1;
        if (i < n && line[i] == '"') {
          *unquoted++ = '"';
          doubled = true;
          ++i;
          continue;
        }
        break;
      }
      field = doubled ? std::string_view(start, unquoted - start) : line.substr(open, i - 1 - open);
      if (commas) skip_blanks();
      if (i < n && !(commas ? line[i] == ',' : is_space(line[i]))) {
        error_ = "field " + std::to_string(count_ + 1) + ": text after its closing quote";
        return false;
      }
    } else {
      const std::size_t start = i;
      if (commas) {
        while (i < n && line[i] != ',') ++i;
        std::size_t stop = i;
        while (stop > start && is_space(line[stop - 1])) --stop;
        field = line.substr(start, stop - start);
      } else {
        while (i < n && !is_space(line[i])) ++i;
        field = line.substr(start, i - start);
      }
    }
    if (count_ < kKept)
      fields_[count_] = field;
    else
      later_number_ |= read_field_number(field).verdict != FieldNumber::kNotANumber;
    ++count_;
    if (commas) {
      if (i == n) return true;
      ++i;  // the comma; a field follows it, if only an empty one
    }
  }
}

// The common line, four short numbers after a name that no number starts as, separated by
// white space, read in one pass; false for any other line, with nothing decided, which the
// fields' reading below then takes. The fields' reading walked a plain line about four times
// and tried its name as a number: read once, a million plain lines took --table from 1.40 to
// 1.13 times the time of the same work with no checks at all (whole-process figures, g++ 12).
bool LineParser::parse_plain(std::string_view line, ParsedLine& parsed) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (p == end) return false;
  const char first = *p;
  const bool named = digit_value(first) >= 10 && first != '-' && first != '+' && first != '.';
  if (named) {
    // A field that starts with none of these is never a number: it is the name. Quotes,
    // commas and comments are the fields' reading's to tell apart.
    if (is_space(first) || first == '#' || first == '"') return false;
    for (; p < end && !is_space(*p); ++p) {
      if (*p == ',' || *p == '"') return false;
    }
  }
  const char* const name_end = p;
  double numbers[4];
  for (int k = 0; k < 4; ++k) {
    if (k > 0 || named) {
      if (p == end || !is_space(*p)) return false;
      do ++p;
      while (p < end && is_space(*p));
    }
    numbers[k] = scan_short_decimal<false>(p, end);
    if (std::isnan(numbers[k]) || (p < end && !is_space(*p))) return false;
  }
  while (p < end && is_space(*p)) ++p;
  if (p != end) return false;
  parsed = {ParsedLine::kObservation,
            std::string_view(line.data(), name_end - line.data()),
            numbers[0],
            numbers[1],
            numbers[2],
            numbers[3],
            {}};
  return true;
}

ParsedLine LineParser::parse(std::string_view line, bool first) {
  if (ParsedLine plain; parse_plain(line, plain)) return plain;
  std::size_t lead = 0;
  while (lead < line.size() && is_space(line[lead])) ++lead;
  if (lead == line.size() || line[lead] == '#') return {ParsedLine::kNothing, {}, 0, 0, 0, 0, {}};

  // Two commas or more outside quoted fields make a line comma-separated; a single one is
  // more likely a decimal comma, which is then reported as such.
  int commas = 0;
  const std::size_t scan = line.find(',') == line.npos ? line.size() : 0;  // most lines: none
  for (std::size_t i = scan; i < line.size(); ++i) {
    if (line[i] == ',') {
      ++commas;
    } else if (line[i] == '"' && (i == 0 || line[i - 1] == ',' || is_space(line[i - 1]))) {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        if (i + 1 < line.size() && line[i + 1] == '"')
          ++i;
        else
          break;
      }
    }
  }
  if (!split(line, commas >= 2)) return {ParsedLine::kBad, {}, 0, 0, 0, 0, error_};

  FieldNumber numbers[kKept];
  const int kept = count_ < kKept ? count_ : kKept;
  bool any_number = false;
  for (int k = 0; k < kept; ++k) {
    numbers[k] = read_field_number(fields_[k]);
    any_number |= numbers[k].verdict != FieldNumber::kNotANumber;
  }
  if (first && !any_number && !later_number_) return {ParsedLine::kHeader, {}, 0, 0, 0, 0, {}};

  // A first field that is not a number is the name; four numbers must follow it.
  const bool named = numbers[0].verdict == FieldNumber::kNotANumber;
  const int from = named ? 1 : 0;
  const bool single = singles_ && count_ - from == 2;
  if (count_ - from != 4 && !single) {
    const std::string_view needed = singles_
                                        ? ", where 2 or 4 numbers are needed: alpha m, or alpha1 "
                                          "alpha2 m1 m2"
                                        : ", where 4 numbers are needed: alpha1 alpha2 m1 m2";
    return bad(named ? fields_text(count_ - 1) + " after the name " + shown(fields_[0]) +
                           std::string(needed)
                     : fields_text(count_) + std::string(needed) +
                           ", after an optional name that is not a number");
  }
  for (int k = from; k < count_; ++k) {
    if (numbers[k].verdict == FieldNumber::kNumber) continue;
    std::string why = "field " + std::to_string(k + 1) + " (" + shown(fields_[k]) + ")";
    if (numbers[k].verdict == FieldNumber::kTooLarge) {
      why += " is too large for a double";
    } else {
      why += " is not a number";
      if (fields_[k].find(';') != std::string_view::npos)
        why += " (fields are separated by white space or by commas, not by semicolons)";
      else if (fields_[k].find(',') != std::string_view::npos &&
               fields_[k].find('.') == std::string_view::npos)
        why += " (decimals take a point, not a comma)";
    }
    return bad(why);
  }
  if (single) {
    return {ParsedLine::kObservation,
            from ? fields_[0] : std::string_view(),
            numbers[from].value,
            0,
            numbers[from + 1].value,
            0,
            {},
            true};
  }
  return {ParsedLine::kObservation,
          from ? fields_[0] : std::string_view(),
          numbers[from].value,
          numbers[from + 1].value,
          numbers[from + 2].value,
          numbers[from + 3].value,
          {}};
}
