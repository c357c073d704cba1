#include "table.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "line_reader.h"
#include "records.h"
#include "reduction.h"
#include "sky_check.h"
#include "system.h"
#include "text.h"
#include "to_fixed.h"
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
  // Never a view of no storage: the writer copies from what it is given, even nothing.
  if (name.empty()) return "";
  if (o.format == TableFormat::kTabs) {
    if (!holds_any(name, "\t\r\n")) return name;
    scratch.assign(name);
    for (char& c : scratch) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return scratch;
  }
  if (!(o.decimal_comma ? holds_any(name, ";\"\r\n") : holds_any(name, ",\"\r\n")) &&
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
[[gnu::cold]] void print_decimal_comma_row(Writer& out, std::string_view name,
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
[[gnu::cold]] void tell_doubts(Writer& out, std::string_view file, long number, const ParsedLine& p,
                               const Options& o, const Reduction& r) {
  for (const std::string& doubt : sky_doubts(p.alpha1, p.alpha2, o.altitudes, r))
    report_at(out, file, number, o.strict ? doubt : "warning: " + doubt);
}

// The warnings of one file shown at the most, a screenful: a file of altitudes read as zenith
// angles warns on every line, and a million such lines are read faster than they are told.
constexpr long kWarningsShown = 20;

// What the warnings of a file not shown leave to say, when `warned` lines were warned of.
[[gnu::cold]] void tell_not_shown(Writer& out, std::string_view file, long warned) {
  if (warned > kWarningsShown) {
    report_at(out, file, 0,
              "warning: " + std::to_string(warned - kWarningsShown) +
                  " more lines whose figures cannot describe the sky (--strict names each)");
  }
}

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Writer& out, LineParser& parser, int fd, std::string_view file, const Options& o) {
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
    const LineReader::Line line = reader.next_line();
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

  Writer out(kStandardOutput);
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
