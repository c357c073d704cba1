#include "table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "fail.h"
#include "line_reader.h"
#include "sky_check.h"
#include "system.h"
#include "to_double.h"
#include "to_fixed.h"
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

// How a field is shown in a message: in quotes, cut when long, with control characters and
// bytes that are not UTF-8 escaped, so that a hostile file cannot drive the terminal that
// shows the message.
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

namespace {

// Whether `c` is a blank around the fields of a file separated by `separator`: white space,
// but not the tab that separates them.
bool is_blank(char c, Separator separator) {
  return is_space(c) && !(c == '\t' && separator == Separator::kTab);
}

char separator_char(Separator separator) {
  switch (separator) {
    case Separator::kTab:
      return '\t';
    case Separator::kSemicolon:
      return ';';
    case Separator::kComma:
      return ',';
    case Separator::kBlank:
      break;
  }
  return ' ';
}

const char* separator_text(Separator separator) {
  switch (separator) {
    case Separator::kTab:
      return "a tab";
    case Separator::kSemicolon:
      return "a semicolon";
    case Separator::kComma:
      return "a comma";
    case Separator::kBlank:
      break;
  }
  return "white space";
}

bool equal_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// A word that was meant as a number, for telling a bad number from a name's last word.
bool looks_like_a_number(std::string_view field) {
  if (field.empty()) return false;
  const char c = field[0];
  return digit_value(c) < 10 || c == '-' || c == '+' || c == '.' || equal_letters(field, "inf") ||
         equal_letters(field, "nan") || equal_letters(field, "na");
}

}  // namespace

Separator find_separator(std::string_view line) {
  std::size_t from = 0, to = line.size();
  while (from < to && is_space(line[from])) ++from;
  while (to > from && is_space(line[to - 1])) --to;
  line = line.substr(from, to - from);
  if (line.find('\t') != line.npos) return Separator::kTab;
  int commas = 0;
  bool semicolon = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ',') {
      ++commas;
    } else if (c == ';') {
      semicolon = true;
    } else if (c == '"' &&
               (i == 0 || line[i - 1] == ',' || line[i - 1] == ';' || is_space(line[i - 1]))) {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        if (i + 1 < line.size() && line[i + 1] == '"')
          ++i;
        else
          break;
      }
    }
  }
  if (semicolon) return Separator::kSemicolon;
  return commas >= 2 ? Separator::kComma : Separator::kBlank;
}

bool separator_named(std::string_view name, Separator& separator) {
  const struct {
    std::string_view name;
    Separator separator;
  } names[] = {{"tab", Separator::kTab},
               {"semicolon", Separator::kSemicolon},
               {"comma", Separator::kComma},
               {"blank", Separator::kBlank}};
  for (const auto& n : names) {
    if (name == n.name) {
      separator = n.separator;
      return true;
    }
  }
  return false;
}

LineParser::LineParser() : unquoted_(new char[kMaxLine]) {
  error_.reserve(200);
  fields_.reserve(16);
  numbers_.reserve(16);
}

void LineParser::start_file() {
  known_ = forced_ = false;
  first_ = true;
  columns_ = {};
}

void LineParser::start_file(Separator forced) {
  start_file();
  known_ = forced_ = true;
  separator_ = forced;
}

ParsedLine LineParser::bad(std::string why, std::string_view line) {
  error_ = std::move(why);
  // A line that shows another separator than its file's says which the file has, and where
  // that was found; tabs are white space too.
  const Separator own = find_separator(line);
  if (own != separator_ && !(separator_ == Separator::kBlank && own == Separator::kTab)) {
    error_ += " (the file's separator is ";
    error_ += separator_text(separator_);
    error_ += forced_ ? ", set by --separator)"
                      : ", taken from its line " + std::to_string(separator_line_) + ")";
  }
  return {ParsedLine::kBad, {}, 0, 0, 0, 0, error_};
}

// Splits `line` into fields_ at the file's separator, trailing empty fields passed over; false,
// with error_ set, for a quote that is not closed or text after one.
bool LineParser::split(std::string_view line) {
  fields_.clear();
  char* unquoted = unquoted_.get();
  const Separator separator = separator_;
  const bool blank = separator == Separator::kBlank;
  const char mark = separator_char(separator);
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto skip_blanks = [&] {
    while (i < n && is_blank(line[i], separator)) ++i;
  };
  for (;;) {
    skip_blanks();
    if (i == n && (blank || fields_.empty())) break;
    Field field = {{}, i, i, false};
    if (i < n && line[i] == '"') {
      // RFC 4180: up to the closing quote, a quote doubled standing for itself.
      const std::size_t open = ++i;
      char* const start = unquoted;
      bool doubled = false;
      for (;;) {
        const auto q = line.find('"', i);
        if (q == line.npos) {
          error_ = "field " + std::to_string(fields_.size() + 1) + ": a quote is not closed";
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
      field.text =
          doubled ? std::string_view(start, unquoted - start) : line.substr(open, i - 1 - open);
      field.end = i;
      field.quoted = true;
      if (!blank) skip_blanks();
      if (i < n && !(blank ? is_space(line[i]) : line[i] == mark)) {
        error_ = "field " + std::to_string(fields_.size() + 1) + ": text after its closing quote";
        return false;
      }
    } else if (blank) {
      while (i < n && !is_space(line[i])) ++i;
      field.end = i;
      field.text = line.substr(field.begin, i - field.begin);
    } else {
      while (i < n && line[i] != mark) ++i;
      std::size_t stop = i;
      while (stop > field.begin && is_blank(line[stop - 1], separator)) --stop;
      field.end = stop;
      field.text = line.substr(field.begin, stop - field.begin);
    }
    fields_.push_back(field);
    if (!blank) {
      if (i == n) break;
      ++i;  // the separator; a field follows it, if only an empty one
    }
  }
  // A spreadsheet's empty columns at the end of a row.
  while (!fields_.empty() && fields_.back().text.empty() && !fields_.back().quoted)
    fields_.pop_back();
  return true;
}

// A field as a number; in a file separated by semicolons its decimal mark may be a comma.
WholeNumber LineParser::number(const Field& field) {
  const std::string_view text = field.text;
  if (separator_ == Separator::kSemicolon) {
    const auto comma = text.find(',');
    if (comma != text.npos && text.find(',', comma + 1) == text.npos &&
        text.find('.') == text.npos) {
      comma_.assign(text);
      comma_[comma] = '.';
      return read_whole_number(comma_);
    }
  }
  return read_whole_number(text);
}

// A first line whose fields name alpha1, alpha2, m1 and m2 gives the columns of the file.
bool LineParser::take_header() {
  Columns c = {-1, -1, -1, -1, -1, static_cast<int>(fields_.size()), 0, 0};
  int star = -1;
  for (int k = static_cast<int>(fields_.size()) - 1; k >= 0; --k) {  // the first of a name wins
    const std::string_view name = fields_[k].text;
    if (equal_letters(name, "alpha1"))
      c.alpha1 = k;
    else if (equal_letters(name, "alpha2"))
      c.alpha2 = k;
    else if (equal_letters(name, "m1"))
      c.m1 = k;
    else if (equal_letters(name, "m2"))
      c.m2 = k;
    else if (equal_letters(name, "name"))
      c.name = k;
    else if (equal_letters(name, "star"))
      star = k;
  }
  if (c.alpha1 < 0 || c.alpha2 < 0 || c.m1 < 0 || c.m2 < 0) return false;
  if (c.name < 0) c.name = star;
  // The name is optional on each line: one at the end may be left out.
  for (int k : {c.alpha1, c.alpha2, c.m1, c.m2}) c.need = k + 1 > c.need ? k + 1 : c.need;
  columns_ = c;
  return true;
}

ParsedLine LineParser::parse(std::string_view line, long number) {
  std::size_t lead = 0;
  while (lead < line.size() && is_space(line[lead])) ++lead;
  if (lead == line.size() || line[lead] == '#') return {ParsedLine::kNothing, {}, 0, 0, 0, 0, {}};
  if (!known_) {
    separator_ = find_separator(line);
    separator_line_ = number;
    known_ = true;
  }
  const bool first = first_;
  first_ = false;
  if (!split(line)) return bad(error_, line);
  numbers_.resize(fields_.size());
  bool any_number = false;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    numbers_[k] = this->number(fields_[k]);
    any_number |= numbers_[k].verdict != WholeNumber::kNotANumber;
  }
  if (first) {
    if (take_header()) {
      columns_.line = number;
      return {ParsedLine::kHeader, {}, 0, 0, 0, 0, {}};
    }
    if (!any_number) return {ParsedLine::kHeader, {}, 0, 0, 0, 0, {}};
  }
  return columns_.count > 0 ? by_header(line) : by_position(line);
}

ParsedLine LineParser::row(std::string_view name, const int (&at)[4], std::string_view line) {
  for (int k : at) {
    if (numbers_[k].verdict != WholeNumber::kNumber) return bad_field(k, line);
  }
  return {ParsedLine::kObservation,
          name,
          numbers_[at[0]].value,
          numbers_[at[1]].value,
          numbers_[at[2]].value,
          numbers_[at[3]].value,
          {}};
}

ParsedLine LineParser::bad_field(int k, std::string_view line) {
  const std::string_view text = fields_[k].text;
  std::string why = "field " + std::to_string(k + 1) + " (" + shown(text) + ")";
  if (numbers_[k].verdict == WholeNumber::kTooLarge) {
    why += " is too large for a double";
  } else {
    why += " is not a number";
    if (separator_ != Separator::kSemicolon && text.find(',') != text.npos &&
        text.find('.') == text.npos)
      why += " (decimals take a point, not a comma)";
  }
  return bad(std::move(why), line);
}

// Without a header: `alpha1 alpha2 m1 m2` after an optional name, a first field that is not
// a number or is quoted before four numbers. In a file separated by white space, the name is
// all that stands before the last four numbers, as written: `51 Peg 30 60 5 5.3`.
ParsedLine LineParser::by_position(std::string_view line) {
  const int n = static_cast<int>(fields_.size());
  const auto is_number = [&](int k) { return numbers_[k].verdict != WholeNumber::kNotANumber; };
  int trailing = 0;  // numbers at the end of the line
  while (trailing < n && is_number(n - 1 - trailing)) ++trailing;
  const bool all_numbers = trailing == n;
  const bool quoted_name = n == 5 && fields_[0].quoted;
  const bool blank = separator_ == Separator::kBlank;
  const auto span = [&](int last) {  // the fields up to `last`, as written
    return last == 0 ? fields_[0].text
                     : line.substr(fields_[0].begin, fields_[last].end - fields_[0].begin);
  };
  const auto first_bad = [&](int from) {
    int k = from;
    while (k < n - 1 && is_number(k)) ++k;
    return bad_field(k, line);
  };
  if (blank ? n >= 5 && trailing >= 4 && (!all_numbers || quoted_name)
            : n == 5 && trailing >= 4 && (!is_number(0) || quoted_name))
    return row(span(n - 5), {n - 4, n - 3, n - 2, n - 1}, line);
  if (n == 4 && is_number(0)) return row({}, {0, 1, 2, 3}, line);

  const std::string needed = ", where 4 numbers are needed: alpha1 alpha2 m1 m2";
  const auto after_name = [&](int last_of_name) {
    return bad(
        fields_text(n - 1 - last_of_name) + " after the name " + shown(span(last_of_name)) + needed,
        line);
  };
  if (all_numbers || (is_number(0) && !quoted_name && (!blank || n < 5))) {
    std::string why = fields_text(n) + needed + ", after an optional name that is not a number";
    if (all_numbers && (blank ? n > 4 : n == 5))
      why += " (a name that is a number alone is quoted: " + shown(span(n - 5)) + ")";
    return bad(std::move(why), line);
  }
  if (!blank) return n == 5 ? first_bad(1) : after_name(0);
  // The last field that is not a number ends the name, unless it was meant as a number.
  const int last_word = n - 1 - trailing;
  if (n >= 5) {
    if (last_word == n - 4 && !looks_like_a_number(fields_[last_word].text))
      return after_name(last_word);
    return first_bad(n - 4);
  }
  if (last_word > 0 && looks_like_a_number(fields_[last_word].text)) return first_bad(1);
  return after_name(last_word);
}

// With a header: the columns it names, others passed over. In a file separated by white space
// whose names come first, a line longer than the header has a name with blanks.
ParsedLine LineParser::by_header(std::string_view line) {
  const int n = static_cast<int>(fields_.size());
  const Columns& c = columns_;
  // In a white-space file whose names come first, a line longer than the header has a name
  // with blanks, and a line of the numbers alone has none.
  int shift = 0;
  if (separator_ == Separator::kBlank && c.name == 0) {
    if (n > c.count)
      shift = n - c.count;
    else if (n == c.need - 1 && !fields_[0].quoted &&
             numbers_[0].verdict != WholeNumber::kNotANumber)
      shift = -1;
  }
  if ((shift <= 0 && n > c.count) || n < c.need + shift) {
    return bad(fields_text(n) + ", where the header on line " + std::to_string(c.line) + " names " +
                   std::to_string(c.count) + (c.count == 1 ? " column" : " columns"),
               line);
  }
  const auto at = [&](int column) { return column > c.name ? column + shift : column; };
  std::string_view name;
  if (shift > 0)
    name = line.substr(fields_[0].begin, fields_[shift].end - fields_[0].begin);
  else if (shift == 0 && c.name >= 0 && c.name < n)
    name = fields_[c.name].text;
  // The numbers are checked in the order of the line, so that the first bad one is named.
  int order[4] = {at(c.alpha1), at(c.alpha2), at(c.m1), at(c.m2)};
  int sorted[4] = {order[0], order[1], order[2], order[3]};
  std::sort(sorted, sorted + 4);
  for (int k : sorted) {
    if (numbers_[k].verdict != WholeNumber::kNumber) return bad_field(k, line);
  }
  return row(name, order, line);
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

// What follows --table or --csv.
struct Options {
  TableFormat format;
  bool decimal_comma = false;  // ';' between fields and a comma for the decimal point
  bool altitudes = false;      // the angles are altitudes above the horizon
  bool strict = false;         // a figure that cannot describe the sky fails its line
  bool separator_set = false;
  Separator separator = Separator::kBlank;
};

// The name as a field of the table: a tab-separated row cannot hold a tab, and a CSV field
// holding its separator, a quote or blanks at its ends is quoted.
std::string_view name_field(std::string_view name, const Options& o, std::string& scratch) {
  // Never a view of no storage: the console copies from what it is given, even nothing.
  if (name.empty()) return "";
  if (o.format == TableFormat::kTabs) {
    if (name.find_first_of("\t\r\n") == name.npos) return name;
    scratch.assign(name);
    for (char& c : scratch) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return scratch;
  }
  if (name.find_first_of(o.decimal_comma ? ";\"\r\n" : ",\"\r\n") == name.npos &&
      !is_space(name.front()) && !is_space(name.back()))
    return name;
  scratch = '"';
  for (char c : name) {
    if (c == '"') scratch += '"';
    scratch += c;
  }
  scratch += '"';
  return scratch;
}

// The paths a plain row does not take stand apart from the loop that reduces the rows: inlined
// there, they made the loop too large for g++ 12 to inline the writer's printing into it,
// which took --table 12% longer (whole-process figures).

// A row for a spreadsheet whose decimal mark is a comma: the digits of --csv, their point a
// comma, the fields separated by semicolons.
[[gnu::cold]] void print_decimal_comma_row(Console& out, std::string_view name,
                                           std::initializer_list<double> figures,
                                           std::string& row) {
  row.assign(name);
  char text[kFixedMax];
  for (double x : figures) {
    row += ';';
    const char* const end = to_fixed(x, text);
    for (const char* p = text; p < end; ++p) row += *p == '.' ? ',' : *p;
  }
  row += '\n';
  out.print(std::string_view(row));
}

// Says what is wrong with the figures `r` of line `number`: as warnings, or as errors with
// --strict.
[[gnu::cold]] void tell_doubts(Console& out, std::string_view file, long number,
                               const ParsedLine& p, const Options& o, const Reduction& r) {
  for (const std::string& doubt : sky_doubts(p.alpha1, p.alpha2, o.altitudes, r))
    report_at(out, file, number, o.strict ? doubt : "warning: " + doubt);
}

// The warnings of one file shown at the most, a screenful: a file of altitudes read as zenith
// angles warns on every line, and a million such lines are read faster than they are told.
constexpr long kWarningsShown = 20;

// What the warnings of a file not shown leave to say, when `warned` lines were warned of.
[[gnu::cold]] void tell_not_shown(Console& out, std::string_view file, long warned) {
  if (warned > kWarningsShown) {
    report_at(out, file, 0,
              "warning: " + std::to_string(warned - kWarningsShown) +
                  " more lines whose figures cannot describe the sky (--strict names each)");
  }
}

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Console& out, LineParser& parser, int fd, std::string_view file,
                 const Options& o) {
  const std::string_view sep = o.format == TableFormat::kCsv ? "," : "\t";
  LineReader reader(fd, kMaxLine, &out);
  std::string scratch, row;
  bool ok = true;
  long warned = 0;  // lines
  // The options in locals: the writer's stores of characters may alias anything reached
  // through a reference, which would be loaded again for every row.
  const bool altitudes = o.altitudes, strict = o.strict, decimal_comma = o.decimal_comma;
  const auto more_warned = [&] { tell_not_shown(out, file, strict ? 0 : warned); };
  if (o.separator_set)
    parser.start_file(o.separator);
  else
    parser.start_file();
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.read_line();
    switch (line.kind) {
      case LineReader::Line::kText:
        break;
      case LineReader::Line::kTooLong:
        report_at(out, file, number, "a line of more than " + std::to_string(kMaxLine) + " bytes");
        parser.pass_over();
        ok = false;
        continue;
      case LineReader::Line::kEnd:
        more_warned();
        return ok;
      case LineReader::Line::kOddByte:
        more_warned();
        report_at(out, file, 0, "ends in the middle of a UTF-16 character");
        return false;
      case LineReader::Line::kReadError:
        more_warned();
        report_at(out, file, 0, "read error: " + error_text(line.error));
        return false;
    }
    const ParsedLine p = parser.parse(line.text, number);
    if (p.kind == ParsedLine::kObservation) {
      const double alpha1 = altitudes ? zenith_angle(p.alpha1) : p.alpha1;
      const double alpha2 = altitudes ? zenith_angle(p.alpha2) : p.alpha2;
      const Reduction r = reduce(alpha1, alpha2, p.m1, p.m2);
      // Counted without a branch, so that the one below is taken only while there is
      // something to say.
      const bool doubtful = !describes_the_sky(alpha1, alpha2, r);
      warned += doubtful;
      if ((strict || warned <= kWarningsShown) && doubtful) {
        tell_doubts(out, file, number, p, o, r);
        if (strict) {
          ok = false;
          continue;
        }
      }
      const std::string_view name = name_field(p.name, o, scratch);
      if (decimal_comma) {
        print_decimal_comma_row(
            out, name, {alpha1, alpha2, p.m1, p.m2, r.sec1, r.sec2, r.bc, r.m0, r.mbol}, row);
      } else {
        out.print(name, sep, alpha1, sep, alpha2, sep, p.m1, sep, p.m2, sep, r.sec1, sep, r.sec2,
                  sep, r.bc, sep, r.m0, sep, r.mbol, "\n");
      }
    } else if (p.kind == ParsedLine::kBad) {
      report_at(out, file, number, p.error);
      ok = false;
    }
  }
}

}  // namespace

int run_table(TableFormat format, int argc, const char* const* args) {
  const char* const mode = format == TableFormat::kCsv ? "--csv" : "--table";
  const std::string usage = " (usage: zenicorr --table | --csv [OPTION]... [--] [FILE]...)";
  Options o;
  o.format = format;
  std::vector<const char*> files;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = args[i];
    constexpr std::string_view kSeparator = "--separator=";
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--altitude") {
      o.altitudes = true;
    } else if (options && arg == "--strict") {
      o.strict = true;
    } else if (options && arg == "--decimal-comma") {
      o.decimal_comma = true;
    } else if (options && arg.substr(0, kSeparator.size()) == kSeparator) {
      if (!separator_named(arg.substr(kSeparator.size()), o.separator)) {
        report(arg, "no such separator: tab, semicolon, comma or blank");
        return 2;
      }
      o.separator_set = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      report(arg, std::string("no such option of ") + mode + usage);
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (o.decimal_comma && format != TableFormat::kCsv) {
    report("--decimal-comma", "only with --csv" + usage);
    return 2;
  }
  if (files.empty()) files.push_back("-");

  Console out(kStandardInput, kStandardOutput);
  out.print(o.decimal_comma ? "name;alpha1;alpha2;m1;m2;sec1;sec2;B.C.;m0;m_bol\n"
            : format == TableFormat::kCsv
                ? "name,alpha1,alpha2,m1,m2,sec1,sec2,B.C.,m0,m_bol\n"
                : "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n");
  LineParser parser;
  bool ok = true;
  for (const char* file : files) {
    if (std::string_view(file) == "-") {
      ok &= reduce_file(out, parser, kStandardInput, kStandardInputName, o);
      continue;
    }
    const Opened opened = open_to_read(file);
    if (opened.fd < 0) {
      report_at(out, file, 0, "cannot open: " + error_text(opened.error));
      ok = false;
      continue;
    }
    ok &= reduce_file(out, parser, opened.fd, file, o);
    close_file(opened.fd);
  }
  out.flush();
  return ok ? 0 : 1;
}
