#include "rows.h"

#include "fail.h"
#include "text.h"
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

std::string_view name_field(std::string_view name, TableFormat format, std::string& scratch) {
  // Never a view of no storage: the writer copies from what it is given, even nothing.
  if (name.empty()) return "";
  if (format == TableFormat::kTabs) {
    if (!holds_any(name, "\t\r\n")) return name;
    scratch.assign(name);
    for (char& c : scratch) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return scratch;
  }
  if (!holds_any(name, ",\"\r\n") && !is_space(name.front()) && !is_space(name.back())) return name;
  scratch = '"';
  for (char c : name) {
    if (c == '"') scratch += '"';
    scratch += c;
  }
  scratch += '"';
  return scratch;
}

void report_at(Writer& out, std::string_view file, long line, std::string_view why) {
  out.flush();
  report(line > 0 ? std::string(file) + ':' + std::to_string(line) : std::string(file), why);
}
