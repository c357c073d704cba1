// The command line of the modes that read records from files: their common options, the
// reading of the arguments, and the one form of a usage error.
#ifndef ZENICORR_COMMAND_LINE_H_
#define ZENICORR_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "airmass.h"
#include "fail.h"
#include "record_parser.h"
#include "row_writer.h"

// What a mode's run ends with.
enum ExitStatus : int {
  kExitOk = 0,      // every line read, every star fitted (warnings aside)
  kExitFailed = 1,  // a line, a file or a star failed, or a warning under --strict
  kExitUsage = 2,   // the command line is wrong
};

// Reports a usage error of `what` (an option, as typed), "zenicorr: WHAT: WHY" followed by the
// mode's usage; returns kExitUsage.
int usage_error(std::string_view what, std::string_view why, std::string_view usage);

// The options every mode that reads records takes.
struct RowOptions {
  TableFormat format = TableFormat::kTabs;
  bool decimal_comma = false;  // ';' between fields and a comma for the decimal point
  bool altitudes = false;      // the angles are altitudes above the horizon
  bool strict = false;         // a figure that cannot describe the sky fails its line
  bool separator_set = false;
  Separator separator = Separator::kBlank;
  std::vector<ColumnChoice> columns;  // --columns=ROLE=COLUMN,...
  bool standard_names = false;        // k, m_zenith and m_outside for B.C., m0 and m_bol

  // What stands between the fields of a row.
  std::string_view field_separator() const {
    return decimal_comma ? ";" : format == TableFormat::kCsv ? "," : "\t";
  }
};

// Takes `arg` when it is one of the options above but the format (--decimal-comma,
// --altitude, --strict, --separator=NAME): kTaken, or kBad once it is reported; kNotOurs for
// any other.
enum class OptionTaken { kNotOurs, kTaken, kBad };
OptionTaken take_row_option(std::string_view arg, RowOptions& options);

// The options of the modes that fit a night: --airmass=MODEL (`model` set, `named` noted) and
// --clip=K (`clip`); kNotOurs for any other, kBad once a bad value is reported with `usage`.
OptionTaken take_fit_option(std::string_view arg, AirmassModel& model, bool& named, double& clip,
                            std::string_view usage);

// Whether the options taken go together: 0, or kExitUsage once reported.
int check_row_options(const RowOptions& options, std::string_view usage);

// Reads the arguments that follow a mode's name: the options above, the mode's own through
// `own(arg)`, and the files (standard input, "-", when there are none); `--` ends the options.
// Returns 0, or the status 2 once a usage error is reported, naming `mode` and ending with
// `usage`.
template <typename Own>
int read_command_line(int argc, const char* const* args, std::string_view mode,
                      std::string_view usage, RowOptions& options, std::vector<const char*>& files,
                      Own own) {
  bool more = true;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = args[i];
    if (!more || arg.size() <= 1 || arg[0] != '-') {
      files.push_back(args[i]);
    } else if (arg == "--") {
      more = false;
    } else {
      OptionTaken taken = take_row_option(arg, options);
      if (taken == OptionTaken::kNotOurs) taken = own(arg);
      if (taken == OptionTaken::kBad) return kExitUsage;
      if (taken == OptionTaken::kNotOurs) {
        return usage_error(arg, "no such option of " + std::string(mode), usage);
      }
    }
  }
  if (files.empty()) files.push_back("-");
  return check_row_options(options, usage);
}

// `name` as a field of the rows `options` write.
inline std::string_view name_field(std::string_view name, const RowOptions& options,
                                   std::string& scratch) {
  return name_field(name, options.format, options.decimal_comma, scratch);
}

// `x` as a field of the rows `options` write; an empty field where `has` is false.
inline void print_figure(Writer& out, const RowOptions& options, double x, bool has = true) {
  print_figure(out, options.field_separator(), options.decimal_comma, x, has);
}

#endif  // ZENICORR_COMMAND_LINE_H_
