#include "records.h"

#include <algorithm>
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

LineParser::LineParser(bool singles) : unquoted_(new char[kMaxLine]), singles_(singles) {
  error_.reserve(200);
  fields_.reserve(16);
  numbers_.reserve(16);
}

void LineParser::start_file() {
  known_ = forced_ = plain_ = open_found_ = false;
  first_ = true;
  columns_ = {};
}

void LineParser::pass_over() {
  first_ = false;
  if (open_found_) known_ = plain_ = false;
  open_found_ = false;
}

void LineParser::start_file(Separator forced) {
  start_file();
  known_ = forced_ = true;
  separator_ = forced;
  plain_ = forced == Separator::kBlank;
}

ParsedLine LineParser::bad(std::string why, std::string_view line) {
  error_ = std::move(why);
  // A line that shows another separator than its file's says which the file has, and where
  // that was found; tabs are white space too.
  // A quote left open hides what follows it: no separator can be seen there.
  const Separator own = open_ ? separator_ : find_separator(line);
  if (own != separator_ && !(separator_ == Separator::kBlank && own == Separator::kTab)) {
    error_ += " (the file's separator is ";
    error_ += separator_text(separator_);
    error_ += forced_ ? ", set by --separator)"
                      : ", taken from its line " + std::to_string(separator_line_) + ")";
  }
  return {ParsedLine::kBad, {}, 0, 0, 0, 0, error_};
}

// Splits `line` into fields_ at the file's separator, trailing empty fields passed over; false,
// with error_ set, for a quote that is not closed (open_ then set) or text after one.
bool LineParser::split(std::string_view line, bool in_quote) {
  fields_.clear();
  open_ = false;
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
    if (!in_quote) skip_blanks();
    // Past the last field of white space; a separator at the end has an empty field after it.
    if (i == n && blank && !in_quote) break;
    // Built in place: a field built on the stack a member at a time and then copied whole
    // stalled each copy on the stores just made (a third of --fit's time on a CSV night).
    fields_.emplace_back();
    Field& field = fields_.back();
    field.begin = field.end = i;
    field.quoted = false;
    if (in_quote || (i < n && line[i] == '"')) {
      // RFC 4180: up to the closing quote, a quote doubled standing for itself.
      const std::size_t open = in_quote ? i : ++i;
      in_quote = false;
      char* const start = unquoted;
      bool doubled = false;
      for (;;) {
        const auto q = line.find('"', i);
        if (q == line.npos) {
          error_ = "field " + std::to_string(fields_.size()) + ": a quote is not closed";
          open_ = true;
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
        error_ = "field " + std::to_string(fields_.size()) + ": text after its closing quote";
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
FieldNumber LineParser::number(const Field& field) {
  const std::string_view text = field.text;
  if (separator_ == Separator::kSemicolon) {
    const auto comma = text.find(',');
    if (comma != text.npos && text.find(',', comma + 1) == text.npos &&
        text.find('.') == text.npos) {
      comma_.assign(text);
      comma_[comma] = '.';
      return read_field_number(comma_);
    }
  }
  return read_field_number(text);
}

// A first line whose fields name alpha1, alpha2, m1 and m2 gives the columns of the file;
// for a parser that takes one observation a line, so does one naming alpha and m.
bool LineParser::take_header() {
  Columns c = {-1, -1, -1, -1, -1, static_cast<int>(fields_.size()), 0, 0, false};
  int star = -1, alpha = -1, m = -1;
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
    else if (equal_letters(name, "alpha"))
      alpha = k;
    else if (equal_letters(name, "m"))
      m = k;
  }
  if (c.alpha1 < 0 || c.alpha2 < 0 || c.m1 < 0 || c.m2 < 0) {
    if (!singles_ || alpha < 0 || m < 0) return false;
    c.alpha1 = c.alpha2 = alpha;
    c.m1 = c.m2 = m;
    c.single = true;
  }
  if (c.name < 0) c.name = star;
  // The name is optional on each line: one at the end may be left out.
  for (int k : {c.alpha1, c.alpha2, c.m1, c.m2}) c.need = k + 1 > c.need ? k + 1 : c.need;
  columns_ = c;
  plain_ = false;
  return true;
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
      // What stands before is followed by the end or a blank: the name's loop and the check
      // of each number stop only there.
      if (p == end) return false;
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

ParsedLine LineParser::parse(std::string_view line, long number) {
  if (plain_) {
    if (ParsedLine plain; parse_plain(line, plain)) {
      first_ = open_found_ = false;
      return plain;
    }
  }
  std::size_t lead = 0;
  while (lead < line.size() && is_space(line[lead])) ++lead;
  if (lead == line.size() || line[lead] == '#') return {ParsedLine::kNothing, {}, 0, 0, 0, 0, {}};
  bool found_here = false;
  open_found_ = false;
  if (!known_) {
    found_here = true;
    separator_ = find_separator(line);
    separator_line_ = number;
    known_ = true;
    plain_ = separator_ == Separator::kBlank;
  }
  const bool first = first_;
  first_ = false;
  if (!split(line)) {
    if (open_) {
      open_from_ = line.size();
      open_first_ = first;
      open_found_ = found_here;
    }
    return bad(error_, line);
  }
  numbers_.resize(fields_.size());
  bool any_number = false;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    numbers_[k] = this->number(fields_[k]);
    any_number |= numbers_[k].verdict != FieldNumber::kNotANumber;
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

ParsedLine LineParser::row(std::string_view name, const int (&at)[4], std::string_view line,
                           bool single) {
  for (int k : at) {
    if (numbers_[k].verdict != FieldNumber::kNumber) return bad_field(k, line);
  }
  return {ParsedLine::kObservation,
          name,
          numbers_[at[0]].value,
          numbers_[at[1]].value,
          numbers_[at[2]].value,
          numbers_[at[3]].value,
          {},
          single};
}

ParsedLine LineParser::bad_field(int k, std::string_view line) {
  const std::string_view text = fields_[k].text;
  std::string why = "field " + std::to_string(k + 1) + " (" + shown(text) + ")";
  if (numbers_[k].verdict == FieldNumber::kTooLarge) {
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
  const auto is_number = [&](int k) { return numbers_[k].verdict != FieldNumber::kNotANumber; };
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
  // One observation, `alpha m`, after an optional name: in a white-space file all that stands
  // before two numbers that end the line and follow a word, so that a line of the table's
  // form short of a number is not taken for one of a star whose name ends in a number.
  if (singles_) {
    if (n == 2 && is_number(0)) return row({}, {0, 0, 1, 1}, line, true);
    const bool quoted_single = n == 3 && fields_[0].quoted;
    if (blank ? n >= 3 && (trailing == 2 || (quoted_single && trailing == 3))
              : n == 3 && trailing >= 2 && (!is_number(0) || quoted_single))
      return row(span(n - 3), {n - 2, n - 2, n - 1, n - 1}, line, true);
  }

  if (n == 4 && is_number(0)) return row({}, {0, 1, 2, 3}, line);

  const std::string needed = singles_
                                 ? ", where 2 or 4 numbers are needed: alpha m, or alpha1 alpha2 "
                                   "m1 m2"
                                 : ", where 4 numbers are needed: alpha1 alpha2 m1 m2";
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
             numbers_[0].verdict != FieldNumber::kNotANumber)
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
    if (numbers_[k].verdict != FieldNumber::kNumber) return bad_field(k, line);
  }
  return row(name, order, line, c.single);
}

ParsedLine LineParser::parse_more(std::string_view record, long number) {
  if (!open_found_) {
    // Only what was added can close the quote: the record is read whole once it does, so
    // that a field of many lines is read once, not again at each of them.
    std::string kept = std::move(error_);
    const bool open = !split(record.substr(open_from_), true) && open_;
    error_ = std::move(kept);
    if (open) {
      open_from_ = record.size();
      return {ParsedLine::kBad, {}, 0, 0, 0, 0, error_};
    }
  }
  // Read again whole: as the file's first record if it is, and its separator found on all
  // of it if it was on its first line.
  first_ = open_first_;
  if (open_found_) known_ = plain_ = false;
  return parse(record, number);
}

bool LineParser::continues_quote(std::string_view line) {
  if (line.find('"') == line.npos) return true;
  return !split(line, true) && open_;
}
