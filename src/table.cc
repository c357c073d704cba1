#include "table.h"

#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "line_reader.h"
#include "records.h"
#include "reduction.h"
#include "system.h"
#include "text.h"
#include "writer.h"

namespace {

constexpr std::string_view kStandardInputName = "standard input";

// Reports one failure of a file or of one of its lines: "zenicorr: FILE:LINE: why". The rows
// before it are written first, so that where the two streams meet the message stands in its
// place.
void report_at(Writer& out, std::string_view file, long line, std::string_view why) {
  out.flush();
  report(line > 0 ? std::string(file) + ':' + std::to_string(line) : std::string(file), why);
}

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

// The name as a field of the table: a tab-separated row cannot hold a tab, and a CSV field
// holding a comma, a quote or blanks at its ends is quoted.
std::string_view name_field(std::string_view name, TableFormat format, std::string& scratch) {
  // Never a view of no storage: the console copies from what it is given, even nothing.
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

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Writer& out, LineParser& parser, int fd, std::string_view file,
                 TableFormat format) {
  const std::string_view sep = format == TableFormat::kCsv ? "," : "\t";
  LineReader reader(fd, kMaxLine, &out);
  std::string scratch;
  bool ok = true, first = true;
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.next_line();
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

  Writer out(kStandardOutput);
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
