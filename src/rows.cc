#include "rows.h"

#include "fail.h"
#include "text.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

// Whether `text` holds any of the bytes of `set`. A name is short: find_first_of would call
// memchr for each of its bytes, which took --table 5% more instructions.
template <std::size_t N>
bool holds_any(std::string_view text, const char (&set)[N]) {
  for (const char c : text) {
    // N counts the literal's closing NUL, which i + 1 < N leaves out: ",\"\r\n" has N = 5 and four
    // bytes are compared.
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (c == set[i]) return true;
    }
  }
  return false;
}

}  // namespace

OptionTaken take_row_option(std::string_view arg, RowOptions& o) {
  constexpr std::string_view kSeparator = "--separator=";
  if (arg == "--altitude") {
    o.altitudes = true;
  } else if (arg == "--strict") {
    o.strict = true;
  } else if (arg == "--decimal-comma") {
    o.decimal_comma = true;
  } else if (arg.substr(0, kSeparator.size()) == kSeparator) {
    if (!separator_named(arg.substr(kSeparator.size()), o.separator)) {
      report(arg, "no such separator: tab, semicolon, comma or blank");
      return OptionTaken::kBad;
    }
    // Without this flag read_records lets the first line of each file decide, whatever `separator`
    // holds.
    o.separator_set = true;
  } else {
    return OptionTaken::kNotOurs;
  }
  return OptionTaken::kTaken;
}

// Called once every argument is read, so --decimal-comma may stand before or after the format.
int check_row_options(const RowOptions& o, std::string_view usage) {
  if (o.decimal_comma && o.format != TableFormat::kCsv) {
    report("--decimal-comma", "only with --csv" + std::string(usage));
    return 2;
  }
  return 0;
}

void tell_not_shown(Writer& out, std::string_view file, long warned) {
  // `warned` counts the lines shown too: 25 leaves 5 to tell of, 20 leaves nothing.
  if (warned > kWarningsShown) {
    report_at(out, file, 0,
              "warning: " + std::to_string(warned - kWarningsShown) +
                  " more lines whose figures cannot describe the sky (--strict names each)");
  }
}

std::string_view name_field(std::string_view name, const RowOptions& o, std::string& scratch) {
  // Never a view of no storage: the writer copies from what it is given, even nothing.
  if (name.empty()) return "";
  // Quoted wherever it would not read back as itself: a comment's or a quoted field's first
  // byte, its separator, a quote, a line end, blanks the reader takes off its ends.
  // (A quote within a tab-separated field is text; in CSV it is quoted, as RFC 4180 has it.)
  const bool plain = name.front() != '#' && name.front() != '"' && !is_space(name.front()) &&
                     !is_space(name.back()) &&
                     (o.format == TableFormat::kTabs ? !holds_any(name, "\t\r\n")
                      : o.decimal_comma              ? !holds_any(name, ";\"\r\n")
                                                     : !holds_any(name, ",\"\r\n"));
  if (plain) return name;
  scratch = '"';
  for (char c : name) {
    if (c == '"') scratch += '"';
    scratch += c;
  }
  scratch += '"';
  return scratch;
}

void print_decimal_comma(Writer& out, double x) {
  // One byte more than a figure needs, for the semicolon: 5.3 becomes ;5,300000. An inf or nan has
  // no point and stays as it is.
  char text[kFixedMax + 1];
  text[0] = ';';
  char* const end = to_fixed(x, text + 1);
  for (char* p = text + 1; p < end; ++p) {
    if (*p == '.') *p = ',';
  }
  out.print(std::string_view(text, end - text));
}

void report_at(Writer& out, std::string_view file, long line, std::string_view why) {
  out.flush();
  report(line > 0 ? std::string(file) + ':' + std::to_string(line) : std::string(file), why);
}

bool report_unread(Writer& out, std::string_view file, long number, const LineReader::Line& line) {
  switch (line.kind) {
    case LineReader::Line::kTooLong:
      report_at(out, file, number,
                "a line of more than " + std::to_string(kMaxRecordBytes) + " bytes");
      return true;
    case LineReader::Line::kOddByte:
      report_at(out, file, 0, "ends in the middle of a UTF-16 character");
      return false;
    case LineReader::Line::kReadError:
      report_at(out, file, 0, "read error: " + error_text(line.error));
      return false;
    case LineReader::Line::kText:
    case LineReader::Line::kEnd:
      break;
  }
  return false;
}

LongRecord read_record_on(Writer& out, LineReader& reader, RecordParser& parser,
                          std::string_view file, const Record& open, long start) {
  Record p = open;
  long number = start;
  LineReader::Line more{};
  for (;;) {
    more = reader.extend_line();
    if (more.kind != LineReader::Line::kText) break;
    ++number;
    p = parser.parse_more(more.text, start);
    if (!(p.kind == Record::kBad && parser.quote_open())) return {p, number, false};
  }
  const Record nothing = record_of(Record::kNothing);
  if (more.kind != LineReader::Line::kTooLong) {
    // The end of the file, or why it came, which the next line read then says.
    std::string why(p.error);
    constexpr std::string_view kOpen = "a quote is not closed";
    if (const auto at = why.find(kOpen); at != why.npos)
      why.insert(at + kOpen.size(), " before the end of the file");
    report_at(out, file, start, why);
    return {nothing, number, true};
  }
  bool still_open = true;
  for (;;) {
    ++number;
    still_open = parser.continues_quote(more.text);
    if (!still_open) break;
    more = reader.next_line();
    if (more.kind != LineReader::Line::kText && more.kind != LineReader::Line::kTooLong) break;
  }
  parser.pass_over();
  report_at(out, file, start,
            "a record of more than " + std::to_string(kMaxRecordBytes) + " bytes, " +
                (still_open ? std::string("to the end of the file (a quote is not closed)")
                            : "to line " + std::to_string(number) +
                                  " (a quoted field holds its line ends)"));
  return {nothing, number, true};
}
