#include "table.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "fail.h"
#include "line_reader.h"
#include "system.h"
#include "to_double.h"
#include "zenicorr.h"

namespace {

// The white space of the dialogue's words.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned digit_value(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// Any decimal number, however many digits, kept as the reader of the dialogue keeps it.
WholeNumber read_long_number(std::string_view s) {
  const WholeNumber no = {WholeNumber::kNotANumber, 0};
  DecimalDigits digits;
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (; i < s.size() && digit_value(s[i]) < 10; ++i) digits.take(s[i], true);
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && digit_value(s[i]) < 10; ++i) digits.take(s[i], false);
  }
  if (!digits.any()) return no;
  bool negative_exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    negative_exponent = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return no;
    for (; i < s.size() && digit_value(s[i]) < 10; ++i) digits.take_exponent(s[i]);
  }
  if (i != s.size()) return no;
  const double value = to_double(digits.decimal(negative, negative_exponent));
  if (std::isinf(value)) return {WholeNumber::kTooLarge, 0};
  return {WholeNumber::kNumber, value};
}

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

WholeNumber read_whole_number(std::string_view s) {
  // The common field: a sign and up to 19 digits with a point among them.
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  std::uint64_t n = 0;
  int digits = 0, decimals = 0;
  for (unsigned d; p < end && (d = digit_value(*p)) < 10; ++p, ++digits) n = n * 10 + d;
  if (p < end && *p == '.') {
    for (unsigned d; ++p < end && (d = digit_value(*p)) < 10; ++decimals) n = n * 10 + d;
  }
  if (p == end && digits + decimals > 0 && digits + decimals <= 19) {
    const double magnitude = to_double_quickly(n, -decimals);
    if (!std::isnan(magnitude)) return {WholeNumber::kNumber, negative ? -magnitude : magnitude};
  }
  return read_long_number(s);
}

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
      later_number_ |= read_whole_number(field).verdict != WholeNumber::kNotANumber;
    ++count_;
    if (commas) {
      if (i == n) return true;
      ++i;  // the comma; a field follows it, if only an empty one
    }
  }
}

ParsedLine LineParser::parse(std::string_view line, bool first) {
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

  WholeNumber numbers[kKept];
  const int kept = count_ < kKept ? count_ : kKept;
  bool any_number = false;
  for (int k = 0; k < kept; ++k) {
    numbers[k] = read_whole_number(fields_[k]);
    any_number |= numbers[k].verdict != WholeNumber::kNotANumber;
  }
  if (first && !any_number && !later_number_) return {ParsedLine::kHeader, {}, 0, 0, 0, 0, {}};

  // A first field that is not a number is the name; four numbers must follow it.
  const bool named = numbers[0].verdict == WholeNumber::kNotANumber;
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
    if (numbers[k].verdict == WholeNumber::kNumber) continue;
    std::string why = "field " + std::to_string(k + 1) + " (" + shown(fields_[k]) + ")";
    if (numbers[k].verdict == WholeNumber::kTooLarge) {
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

namespace {

constexpr std::string_view kStandardInputName = "standard input";

// Reports one failure of a file or of one of its lines: "zenicorr: FILE:LINE: why". The rows
// before it are written first, so that where the two streams meet the message stands in its
// place.
void report_at(Console& out, std::string_view file, long line, std::string_view why) {
  out.flush();
  report(line > 0 ? std::string(file) + ':' + std::to_string(line) : std::string(file), why);
}

}  // namespace

std::string_view name_field(std::string_view name, TableFormat format, std::string& scratch) {
  // Never a view of no storage: the console copies from what it is given, even nothing.
  if (name.empty()) return "";
  if (format == TableFormat::kTabs) {
    if (name.find_first_of("\t\r\n") == name.npos) return name;
    scratch.assign(name);
    for (char& c : scratch) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return scratch;
  }
  if (name.find_first_of(",\"\r\n") == name.npos && !is_space(name.front()) &&
      !is_space(name.back()))
    return name;
  scratch = '"';
  for (char c : name) {
    if (c == '"') scratch += '"';
    scratch += c;
  }
  scratch += '"';
  return scratch;
}

namespace {

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Console& out, LineParser& parser, int fd, std::string_view file,
                 TableFormat format) {
  const std::string_view sep = format == TableFormat::kCsv ? "," : "\t";
  LineReader reader(fd, kMaxLine, &out);
  std::string scratch;
  bool ok = true, first = true;
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.read_line();
    switch (line.kind) {
      case LineReader::Line::kText:
        break;
      case LineReader::Line::kTooLong:
        report_at(out, file, number, "a line of more than " + std::to_string(kMaxLine) + " bytes");
        ok = first = false;
        continue;
      case LineReader::Line::kEnd:
        return ok;
      case LineReader::Line::kOddByte:
        report_at(out, file, 0, "ends in the middle of a UTF-16 character");
        return false;
      case LineReader::Line::kReadError:
        report_at(out, file, 0, "read error: " + error_text(line.error));
        return false;
    }
    const ParsedLine p = parser.parse(line.text, first);
    if (p.kind == ParsedLine::kNothing) continue;
    first = false;
    if (p.kind == ParsedLine::kObservation) {
      const Reduction r = reduce(p.alpha1, p.alpha2, p.m1, p.m2);
      out.print(name_field(p.name, format, scratch), sep, p.alpha1, sep, p.alpha2, sep, p.m1, sep,
                p.m2, sep, r.sec1, sep, r.sec2, sep, r.bc, sep, r.m0, sep, r.mbol, "\n");
    } else if (p.kind == ParsedLine::kBad) {
      report_at(out, file, number, p.error);
      ok = false;
    }
  }
}

}  // namespace

int run_table(TableFormat format, int argc, const char* const* args) {
  const bool csv = format == TableFormat::kCsv;
  std::vector<const char*> files;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      report(arg, std::string("no such option of ") + (csv ? "--csv" : "--table") +
                      " (usage: zenicorr --table | --csv [--] [FILE]...)");
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) files.push_back("-");

  Console out(kStandardInput, kStandardOutput);
  out.print(csv ? "name,alpha1,alpha2,m1,m2,sec1,sec2,B.C.,m0,m_bol\n"
                : "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n");
  LineParser parser;
  bool ok = true;
  for (const char* file : files) {
    if (std::string_view(file) == "-") {
      ok &= reduce_file(out, parser, kStandardInput, kStandardInputName, format);
      continue;
    }
    const Opened opened = open_to_read(file);
    if (opened.fd < 0) {
      report_at(out, file, 0, "cannot open: " + error_text(opened.error));
      ok = false;
      continue;
    }
    ok &= reduce_file(out, parser, opened.fd, file, format);
    close_file(opened.fd);
  }
  out.flush();
  return ok ? 0 : 1;
}
