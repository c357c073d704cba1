#include "table.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "line_reader.h"
#include "record_loop.h"
#include "record_parser.h"
#include "reduction.h"
#include "sky_check.h"
#include "system.h"
#include "text.h"
#include "to_fixed.h"
#include "writer.h"

namespace {

// The paths a plain row does not take stand apart from the loop that reduces the rows: inlined
// there, they made the loop too large for g++ 12 to inline the writer's printing into it,
// which took --table 12% longer (whole-process figures).

// A row for a spreadsheet whose decimal mark is a comma: the digits of --csv, their point a
// comma, the fields separated by semicolons.
[[gnu::cold]] void print_decimal_comma_row(Writer& out, std::string_view name,
                                           std::initializer_list<double> figures) {
  out.print(name);
  for (double x : figures) print_decimal_comma(out, x);
  out.print("\n");
}

// Says what is wrong with the figures `r` of line `number`: as warnings, or as errors with
// --strict.
[[gnu::cold]] void tell_warnings(Writer& out, std::string_view file, long number, const Record& p,
                               const RowOptions& o, const Reduction& r) {
  for (const std::string& doubt : sky_warnings(p.alpha1, p.alpha2, o.altitudes, r))
    report_at(out, file, number, o.strict ? doubt : "warning: " + doubt);
}

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Writer& out, RecordParser& parser, int fd, std::string_view file,
                 const RowOptions& o) {
  const std::string_view sep = o.field_separator();
  std::string scratch;
  long warned = 0;  // lines
  // The options in locals: the writer's stores of characters may alias anything reached
  // through a reference, which would be loaded again for every row.
  const bool altitudes = o.altitudes, strict = o.strict, decimal_comma = o.decimal_comma;
  const bool ok = read_records(
      out, parser, fd, file, o,
      [&, sep, altitudes, strict, decimal_comma](const Record& p, long number) {
        const double alpha1 = altitudes ? zenith_angle(p.alpha1) : p.alpha1;
        const double alpha2 = altitudes ? zenith_angle(p.alpha2) : p.alpha2;
        const Reduction r = reduce(alpha1, alpha2, p.m1, p.m2);
        // Counted without a branch, so that the one below is taken only while there is
        // something to say.
        const bool doubtful = !describes_the_sky(alpha1, alpha2, r);
        warned += doubtful;
        if ((strict || warned <= kWarningsShown) && doubtful) {
          tell_warnings(out, file, number, p, o, r);
          if (strict) return false;
        }
        const std::string_view name = name_field(p.name, o, scratch);
        if (decimal_comma) {
          print_decimal_comma_row(out, name,
                                  {alpha1, alpha2, p.m1, p.m2, r.sec1, r.sec2, r.bc, r.m0, r.mbol});
        } else {
          out.print(name, sep, alpha1, sep, alpha2, sep, p.m1, sep, p.m2, sep, r.sec1, sep, r.sec2,
                    sep, r.bc, sep, r.m0, sep, r.mbol, "\n");
        }
        return true;
      });
  tell_not_shown(out, file, strict ? 0 : warned);
  return ok;
}

}  // namespace

int run_table(TableFormat format, int argc, const char* const* args) {
  RowOptions o;
  o.format = format;
  std::vector<const char*> files;
  if (const int status =
          read_command_line(argc, args, format == TableFormat::kCsv ? "--csv" : "--table",
                            " (usage: zenicorr --table | --csv [OPTION]... [--] [FILE]...)", o,
                            files, [](std::string_view) { return OptionTaken::kNotOurs; }))
    return status;

  Writer out(kStandardOutput);
  out.print(o.decimal_comma ? "name;alpha1;alpha2;m1;m2;sec1;sec2;B.C.;m0;m_bol\n"
            : format == TableFormat::kCsv
                ? "name,alpha1,alpha2,m1,m2,sec1,sec2,B.C.,m0,m_bol\n"
                : "name\talpha1\talpha2\tm1\tm2\tsec1\tsec2\tB.C.\tm0\tm_bol\n");
  RecordParser parser;
  const bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    return reduce_file(out, parser, fd, file, o);
  });
  out.flush();
  return ok ? 0 : 1;
}
