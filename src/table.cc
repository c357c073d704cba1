#include "table.h"

#include <cmath>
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

// A line whose header names its columns as air masses or altitudes: the air masses are the
// secants themselves, and no angle is shown for them.
[[gnu::cold]] bool reduce_named(Writer& out, std::string_view file, long number, const Record& p,
                                const RowOptions& o, long& warned) {
  Reduction r;
  double alpha1 = std::nan(""), alpha2 = std::nan("");
  std::vector<std::string> warnings;
  if (p.angle == AngleKind::kAirmass) {
    const TwoPointLine line = two_point_line(p.alpha1, p.alpha2, p.m1, p.m2);
    r.sec1 = p.alpha1;
    r.sec2 = p.alpha2;
    r.bc = line.bc;
    r.m0 = line.m0;
    r.mbol = line.mbol;
    for (const auto& [which, x] :
         {std::pair{"airmass1", p.alpha1}, std::pair{"airmass2", p.alpha2}})
      if (!describes_an_air_mass(x)) warnings.push_back(airmass_warning(which, x));
    if (warnings.empty() && !(r.bc <= 0))
      warnings = sky_warnings(zenith_angle(90), zenith_angle(90), false, r);
  } else {
    alpha1 = zenith_angle(p.alpha1);
    alpha2 = zenith_angle(p.alpha2);
    r = reduce(alpha1, alpha2, p.m1, p.m2);
    if (!describes_the_sky(alpha1, alpha2, r)) warnings = sky_warnings(p.alpha1, p.alpha2, true, r);
  }
  if (!warnings.empty() && (o.strict || ++warned <= kWarningsShown)) {
    for (const std::string& warning : warnings)
      report_at(out, file, number, o.strict ? warning : "warning: " + warning);
    if (o.strict) return false;
  }
  std::string scratch;
  const std::string_view name = name_field(p.name, o, scratch);
  const double bc = o.standard_names ? -r.bc : r.bc;
  out.print(name);
  for (double a : {alpha1, alpha2}) print_figure(out, o, a, !std::isnan(a));
  for (double x : {p.m1, p.m2, r.sec1, r.sec2, bc, r.m0, r.mbol}) print_figure(out, o, x);
  out.print("\n");
  return true;
}

// Reduces every observation of one file; false when a line or the file failed.
bool reduce_file(Writer& out, RecordParser& parser, int fd, std::string_view file,
                 const RowOptions& o) {
  const std::string_view sep = o.field_separator();
  std::string scratch;
  long warned = 0;  // lines
  // The options in locals: the writer's stores of characters may alias anything reached
  // through a reference, which would be loaded again for every row.
  const bool altitudes = o.altitudes, strict = o.strict, decimal_comma = o.decimal_comma,
             standard_names = o.standard_names;
  const bool ok = read_records(
      out, parser, fd, file, o,
      [&, sep, altitudes, strict, decimal_comma, standard_names](const Record& p, long number) {
        if (p.angle != AngleKind::kAsGiven) return reduce_named(out, file, number, p, o, warned);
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
        // The astronomers' extinction k is the slope itself, positive on a normal night.
        const double bc = standard_names ? -r.bc : r.bc;
        if (decimal_comma) {
          print_decimal_comma_row(out, name,
                                  {alpha1, alpha2, p.m1, p.m2, r.sec1, r.sec2, bc, r.m0, r.mbol});
        } else {
          out.print(name, sep, alpha1, sep, alpha2, sep, p.m1, sep, p.m2, sep, r.sec1, sep, r.sec2,
                    sep, bc, sep, r.m0, sep, r.mbol, "\n");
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
  bool sep_before = false;
  for (std::string_view column :
       {"name", "alpha1", "alpha2", "m1", "m2", "sec1", "sec2", o.standard_names ? "k" : "B.C.",
        o.standard_names ? "m_zenith" : "m0", o.standard_names ? "m_outside" : "m_bol"}) {
    if (sep_before) out.print(o.field_separator());
    out.print(column);
    sep_before = true;
  }
  out.print("\n");
  RecordParser parser;
  parser.choose_columns(o.columns);
  const bool ok = read_files(out, files, [&](int fd, std::string_view file) {
    return reduce_file(out, parser, fd, file, o);
  });
  out.flush();
  if (parser.bad_option_seen()) return kExitUsage;
  return ok ? kExitOk : kExitFailed;
}
