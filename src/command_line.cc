/*
 * Turns single command-line arguments into settings. Each taker returns kNotOurs for an argument
 * it does not know, so that read_command_line can offer it to the mode's own handler, and kBad
 * only after the error has been reported. Row options gather in one RowOptions across calls, while
 * the fit options go straight to the caller's variables. check_row_options runs last, once every
 * argument has been read, because it judges options against each other.
 */
#include "command_line.h"

#include <cmath>

#include "fail.h"

int usage_error(std::string_view what, std::string_view why, std::string_view usage) {
  // The two texts are joined as they stand, so `usage` must bring its own leading space or line
  // end.
  report(what, std::string(why) + std::string(usage));
  return kExitUsage;
}

namespace {

// --columns=ROLE=COLUMN,...: each role a column, by a header's name or by number from 1.
OptionTaken take_columns(std::string_view arg, std::vector<ColumnChoice>& choices) {
  std::string_view list = arg.substr(arg.find('=') + 1);
  const std::string usage =
      " (usage: --columns=ROLE=COLUMN,..., COLUMN a header's name or a number from 1; the roles: " +
      role_names() + ")";
  if (list.empty()) {
    report(arg, "no column named" + usage);
    return OptionTaken::kBad;
  }
  // One item per turn: "a=1,b=2" gives "a=1", then "b=2". A comma at the very end leaves an empty
  // list and is accepted, but an empty item before another comma is reported.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == list.npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t equals = item.find('=');
    const auto role = role_named(item.substr(0, equals));
    // Past this test `role` holds a value and the column is not empty, which the lines below rely
    // on.
    if (equals == item.npos || equals + 1 == item.size() || !role) {
      report(arg, (role || equals == item.npos
                       ? std::string("no column for ") + std::string(item)
                       : "no such role: " + std::string(item.substr(0, equals))) +
                      usage);
      return OptionTaken::kBad;
    }
    const std::string_view column = item.substr(equals + 1);
    ColumnChoice choice{*role, std::string(column), 0};
    // A column of digits alone is always a number, so a header spelled that way can't be chosen by
    // name.
    if (column.find_first_not_of("0123456789") == column.npos) {
      const FieldNumber k = read_field_number(column);
      // Written as a negation so that NaN fails too; the upper bound keeps the cast to int in
      // range.
      if (!(k.value >= 1 && k.value <= 10000)) {
        report(arg, "column " + std::string(column) + ": columns are numbered from 1" + usage);
        return OptionTaken::kBad;
      }
      choice.header.clear();
      choice.number = static_cast<int>(k.value);
    }
    // `choices` outlives this call, so a role repeated in a second --columns is caught as well.
    for (const ColumnChoice& before : choices) {
      if (before.role == choice.role) {
        report(arg, "the role " + std::string(role_name(choice.role)) + " is named twice" + usage);
        return OptionTaken::kBad;
      }
    }
    choices.push_back(std::move(choice));
  }
  return OptionTaken::kTaken;
}

}  // namespace

OptionTaken take_row_option(std::string_view arg, RowOptions& o) {
  constexpr std::string_view kSeparator = "--separator=", kColumns = "--columns=";
  if (arg == "--altitude") {
    o.altitudes = true;
  } else if (arg == "--strict") {
    o.strict = true;
  } else if (arg == "--standard-names") {
    o.standard_names = true;
  } else if (arg.starts_with(kColumns)) {
    return take_columns(arg, o.columns);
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
  // The format is not set by take_row_option, so this can't be tested when --decimal-comma is met.
  if (o.decimal_comma && o.format != TableFormat::kCsv) {
    return usage_error("--decimal-comma", "only with --csv", usage);
  }
  return 0;
}

OptionTaken take_fit_option(std::string_view arg, AirmassModel& model, bool& named, double& clip,
                            std::string_view usage) {
  constexpr std::string_view kAirmass = "--airmass=", kClip = "--clip=";
  if (arg.starts_with(kAirmass)) {
    const auto chosen = airmass_model_named(arg.substr(kAirmass.size()));
    if (!chosen) {
      usage_error(arg, "no such air mass: secant, hardie, young or kasten-young", usage);
      return OptionTaken::kBad;
    }
    model = *chosen;
    named = true;
    return OptionTaken::kTaken;
  }
  if (arg.starts_with(kClip)) {
    const FieldNumber k = read_field_number(arg.substr(kClip.size()));
    // `clip` keeps its earlier value unless the whole test passes; infinity is above 0 and needs
    // its own check.
    if (k.verdict != FieldNumber::kNumber || !(k.value > 0) || !std::isfinite(k.value)) {
      usage_error(arg, "K is a number above 0, the scatters beyond which to clip", usage);
      return OptionTaken::kBad;
    }
    clip = k.value;
    return OptionTaken::kTaken;
  }
  return OptionTaken::kNotOurs;
}
