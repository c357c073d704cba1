#include "row_writer.h"

#include "text.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

// Whether `text` holds any of the bytes of `set`. A name is short: find_first_of would call
// memchr for each of its bytes, which took --table 5% more instructions.
template <std::size_t N>
bool holds_any(std::string_view text, const char (&set)[N]) {
  for (const char c : text) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (c == set[i]) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view name_field(std::string_view name, TableFormat format, bool decimal_comma,
                            std::string& scratch) {
  // Never a view of no storage: the writer copies from what it is given, even nothing.
  if (name.empty()) return "";
  // Quoted wherever it would not read back as itself: a comment's or a quoted field's first
  // byte, its separator, a quote, a line end, blanks the reader takes off its ends.
  // (A quote within a tab-separated field is text; in CSV it is quoted, as RFC 4180 has it.)
  const bool plain = name.front() != '#' && name.front() != '"' && !is_space(name.front()) &&
                     !is_space(name.back()) &&
                     (format == TableFormat::kTabs ? !holds_any(name, "\t\r\n")
                      : decimal_comma              ? !holds_any(name, ";\"\r\n")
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
  char text[kFixedMax + 1];
  text[0] = ';';
  char* const end = to_fixed(x, text + 1);
  for (char* p = text + 1; p < end; ++p) {
    if (*p == '.') *p = ',';
  }
  out.print(std::string_view(text, end - text));
}

void print_figure(Writer& out, std::string_view separator, bool decimal_comma, double x, bool has) {
  if (!has)
    out.print(separator);
  else if (decimal_comma)
    print_decimal_comma(out, x);
  else
    out.print(separator, x);
}
