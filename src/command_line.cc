#include "command_line.h"

#include "fail.h"

int usage_error(std::string_view what, std::string_view why, std::string_view usage) {
  report(what, std::string(why) + std::string(usage));
  return kExitUsage;
}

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
    o.separator_set = true;
  } else {
    return OptionTaken::kNotOurs;
  }
  return OptionTaken::kTaken;
}

int check_row_options(const RowOptions& o, std::string_view usage) {
  if (o.decimal_comma && o.format != TableFormat::kCsv) {
    return usage_error("--decimal-comma", "only with --csv", usage);
  }
  return 0;
}
