#include "record_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "decimal.h"
#include "shown.h"
#include "text.h"

namespace {

std::string fields_text(int n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

}  // namespace

namespace {

// Whether `c` is a blank around the fields of a file separated by `separator`: white space,
// but not the tab that separates them.
bool is_blank(char c, Separator separator) {
  return is_space(c) && !(c == '\t' && separator == Separator::kTab);
}

char separator_char(Separator separator) {
  switch (separator) {
    case Separator::kTab:
      return '\t';
    case Separator::kSemicolon:
      return ';';
    case Separator::kComma:
      return ',';
    case Separator::kBlank:
    case Separator::kOther:
      break;
  }
  return ' ';
}

const char* separator_text(Separator separator) {
  switch (separator) {
    case Separator::kTab:
      return "a tab";
    case Separator::kSemicolon:
      return "a semicolon";
    case Separator::kComma:
      return "a comma";
    case Separator::kOther:
      return "the one its #DELIM= names";
    case Separator::kBlank:
      break;
  }
  return "white space";
}

bool equal_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// A word that was meant as a number, for telling a bad number from a name's last word.
bool looks_like_a_number(std::string_view field) {
  if (field.empty()) return false;
  const char c = field[0];
  return digit_value(c) < 10 || c == '-' || c == '+' || c == '.' || equal_letters(field, "inf") ||
         equal_letters(field, "nan") || equal_letters(field, "na");
}

}  // namespace

namespace {

// Whether a line that shows `line`'s separator fits a file of `file`'s: the same, or tabs in a
// file of white space, of which tabs are part.
bool separators_agree(Separator file, Separator line) {
  return line == file || (file == Separator::kBlank && line == Separator::kTab);
}

}  // namespace

Separator find_separator(std::string_view line) {
  std::size_t from = 0, to = line.size();
  while (from < to && is_space(line[from])) ++from;
  while (to > from && is_space(line[to - 1])) --to;
  line = line.substr(from, to - from);
  // What stands inside a quoted field decides nothing: a name may hold any of them.
  int commas = 0;
  bool semicolon = false, tab = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ',') {
      ++commas;
    } else if (c == ';') {
      semicolon = true;
    } else if (c == '\t') {
      tab = true;
    } else if (c == '"' &&
               (i == 0 || line[i - 1] == ',' || line[i - 1] == ';' || is_space(line[i - 1]))) {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        if (i + 1 < line.size() && line[i + 1] == '"')
          ++i;
        else
          break;
      }
    }
  }
  if (tab) return Separator::kTab;
  if (semicolon) return Separator::kSemicolon;
  return commas >= 2 ? Separator::kComma : Separator::kBlank;
}

bool separator_named(std::string_view name, Separator& separator) {
  const struct {
    std::string_view name;
    Separator separator;
  } names[] = {{"tab", Separator::kTab},
               {"semicolon", Separator::kSemicolon},
               {"comma", Separator::kComma},
               {"blank", Separator::kBlank}};
  for (const auto& n : names) {
    if (name == n.name) {
      separator = n.separator;
      return true;
    }
  }
  return false;
}

RecordParser::RecordParser(RecordForms forms)
    : unquoted_(new char[kMaxRecordBytes]), singles_(forms == RecordForms::kSinglesOrPairs) {
  error_.reserve(200);
  fields_.reserve(16);
  numbers_.reserve(16);
}

void RecordParser::choose_columns(std::vector<ColumnChoice> choices) {
  choices_ = std::move(choices);
}

void RecordParser::start_file() {
  known_ = forced_ = plain_ = open_found_ = aavso_ = bad_option_ = by_columns_ = false;
  comment_header_ = false;
  first_ = true;
  columns_ = {};
  measure_columns_.clear();
  choose_numbered_columns();
}

void RecordParser::pass_over() {
  first_ = false;
  if (open_found_) known_ = plain_ = false;
  open_found_ = false;
}

void RecordParser::start_file(Separator forced) {
  start_file();
  known_ = forced_ = true;
  separator_ = forced;
  mark_ = separator_char(forced);
  plain_ = forced == Separator::kBlank && choices_.empty();
  choose_numbered_columns();
}

Record RecordParser::bad(std::string why, std::string_view line) {
  error_ = std::move(why);
  // A line that shows another separator than its file's says which the file has, and where
  // that was found; tabs are white space too.
  // A quote left open hides what follows it: no separator can be seen there.
  const Separator own = open_ ? separator_ : find_separator(line);
  if (!separators_agree(separator_, own)) {
    error_ += " (the file's separator is ";
    error_ += separator_text(separator_);
    error_ += forced_ ? ", set by --separator)"
                      : ", taken from its line " + std::to_string(separator_line_) + ")";
  } else if (!open_ && own == Separator::kBlank && separator_ == Separator::kBlank && !forced_ &&
             fields_.size() == 1 && line.find(',') != line.npos)
    error_ += " (fields separated by commas? then --separator=comma)";
  return record_of(Record::kBad, error_);
}

// A quoted field from `open`, just past its opening quote (or at a line's start inside it), to
// its closing quote, RFC 4180's way: a quote doubled stands for itself, and the text is then
// copied into `unquoted` without the doubling. `i` is left past the closing quote; false, with
// error_ and open_ set, where the line ends first.
bool RecordParser::take_quoted(std::string_view line, std::size_t open, std::size_t& i,
                               Field& field, char*& unquoted) {
  const std::size_t n = line.size();
  char* const start = unquoted;
  bool doubled = false;
  for (;;) {
    const auto q = line.find('"', i);
    if (q == line.npos) {
      error_ = "field " + std::to_string(fields_.size()) + ": a quote is not closed";
      open_ = true;
      return false;
    }
    std::memcpy(unquoted, line.data() + i, q - i);
    unquoted += q - i;
    i = q + 1;
    if (i < n && line[i] == '"') {
      *unquoted++ = '"';
      doubled = true;
      ++i;
      continue;
    }
    break;
  }
  field.text =
      doubled ? std::string_view(start, unquoted - start) : line.substr(open, i - 1 - open);
  field.end = i;
  field.quoted = true;
  return true;
}

// Splits `line` into fields_ at the file's separator, trailing empty fields passed over; false,
// with error_ set, for a quote that is not closed (open_ then set) or text after one.
bool RecordParser::split(std::string_view line, bool in_quote) {
  fields_.clear();
  open_ = false;
  char* unquoted = unquoted_.get();
  const Separator separator = separator_;
  const bool blank = separator == Separator::kBlank;
  const char mark = mark_;
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto skip_blanks = [&] {
    while (i < n && is_blank(line[i], separator)) ++i;
  };
  for (;;) {
    if (!in_quote) skip_blanks();
    // Past the last field of white space; a separator at the end has an empty field after it.
    if (i == n && blank && !in_quote) break;
    // Built in place: a field built on the stack a member at a time and then copied whole
    // stalled each copy on the stores just made (a third of --fit's time on a CSV night).
    fields_.emplace_back();
    Field& field = fields_.back();
    field.begin = field.end = i;
    field.quoted = false;
    if (in_quote || (i < n && line[i] == '"')) {
      const std::size_t open = in_quote ? i : ++i;
      in_quote = false;
      if (!take_quoted(line, open, i, field, unquoted)) return false;
      if (!blank) skip_blanks();
      if (i < n && !(blank ? is_space(line[i]) : line[i] == mark)) {
        error_ = "field " + std::to_string(fields_.size()) + ": text after its closing quote";
        return false;
      }
    } else if (blank) {
      while (i < n && !is_space(line[i])) ++i;
      field.end = i;
      field.text = line.substr(field.begin, i - field.begin);
    } else {
      while (i < n && line[i] != mark) ++i;
      std::size_t stop = i;
      while (stop > field.begin && is_blank(line[stop - 1], separator)) --stop;
      field.end = stop;
      field.text = line.substr(field.begin, stop - field.begin);
    }
    if (!blank) {
      if (i == n) break;
      ++i;  // the separator; a field follows it, if only an empty one
    }
  }
  // A spreadsheet's empty columns at the end of a row.
  while (!fields_.empty() && fields_.back().text.empty() && !fields_.back().quoted)
    fields_.pop_back();
  return true;
}

// A field as a number; in a file separated by semicolons its decimal mark may be a comma.
FieldNumber RecordParser::number(const Field& field) {
  const std::string_view text = field.text;
  if (separator_ == Separator::kSemicolon) {
    const auto comma = text.find(',');
    if (comma != text.npos && text.find(',', comma + 1) == text.npos &&
        text.find('.') == text.npos) {
      comma_.assign(text);
      comma_[comma] = '.';
      return read_field_number(comma_);
    }
  }
  return read_field_number(text);
}

namespace {

// Whether a folded header names a star of AstroImageJ's measurements, `sourceamagt1` or
// `sourceamagerrc2`: its magnitude (or the error of it, `error` set) of target or comparison
// star k.
bool measure_header(std::string_view f, bool& error) {
  constexpr std::string_view kMag = "sourceamag", kErr = "err";
  if (!f.starts_with(kMag)) return false;
  f.remove_prefix(kMag.size());
  error = f.starts_with(kErr);
  if (error) f.remove_prefix(kErr.size());
  if (f.size() < 2 || (f[0] != 't' && f[0] != 'c')) return false;
  for (char c : f.substr(1)) {
    if (digit_value(c) >= 10) return false;
  }
  return true;
}

}  // namespace

// A header names the columns of a file in any order, others passed over: for the table
// mode two observations' angles (or air masses or altitudes) and magnitudes, for the fit mode
// one observation's too; the command line's --columns win over its names.
bool RecordParser::take_header(long number) {
  missing_ = false;
  RoleColumns at = named_columns();
  bool chosen_angle = false;
  if (!choose(at, number, chosen_angle)) return false;
  return resolve(at, chosen_angle, number);
}

// The roles the header's fields name, the first of a name winning, and AstroImageJ's stars,
// each with the column of its error.
RecordParser::RoleColumns RecordParser::named_columns() {
  const int n = static_cast<int>(fields_.size());
  RoleColumns at;
  for (int& k : at.at) k = -1;
  measure_columns_.clear();
  std::vector<int> measure_errors;
  std::vector<std::string> measure_error_names;
  for (int k = n - 1; k >= 0; --k) {
    const std::string_view text = fields_[k].text;
    if (const auto role = role_of_header(text)) {
      at[*role] = k;
      continue;
    }
    bool error = false;
    if (singles_ && text.size() < 40 && measure_header(folded(text), error)) {
      std::string star(text.substr(text.size() - (text.size() - text.rfind('_') - 1)));
      for (char& c : star) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      if (error) {
        measure_errors.insert(measure_errors.begin(), k);
        measure_error_names.insert(measure_error_names.begin(), star);
      } else {
        measure_columns_.insert(measure_columns_.begin(), {star, k, -1});
      }
    }
  }
  for (MeasureColumns& m : measure_columns_) {
    for (std::size_t i = 0; i < measure_errors.size(); ++i) {
      if (measure_error_names[i] == m.name) m.merr = measure_errors[i];
    }
  }
  return at;
}

// The columns --columns names, over the header's: false, with error_ and bad_option_ set,
// for one the header on line `number` lacks. `chosen_angle`: an angle among them.
bool RecordParser::choose(RoleColumns& at, long number, bool& chosen_angle) {
  const int n = static_cast<int>(fields_.size());
  for (const ColumnChoice& choice : choices_) {
    int k = choice.number - 1;
    if (choice.number == 0) {
      const std::string wanted = folded(choice.header);
      for (k = 0; k < n; ++k) {
        if (fields_[k].text == choice.header) break;
      }
      if (k == n) {
        for (k = 0; k < n && folded(fields_[k].text) != wanted; ++k) {
        }
      }
      if (k == n) {
        error_ = "--columns: " + std::string(role_name(choice.role)) + "=" + choice.header +
                 ": the header on line " + std::to_string(number) + " has no column " +
                 shown(choice.header);
        bad_option_ = any_bad_option_ = true;
        return false;
      }
    }
    at[choice.role] = k;
    chosen_angle |= choice.role != Role::kName && choice.role != Role::kFilter &&
                    choice.role != Role::kM && choice.role != Role::kMerr &&
                    choice.role != Role::kM1 && choice.role != Role::kM2 &&
                    choice.role != Role::kStd && choice.role != Role::kColour &&
                    choice.role != Role::kUse && !is_sky_role(choice.role);
    if (choice.role == Role::kM) measure_columns_.clear();
  }
  return true;
}

// The file's columns from those the roles have: two observations' angles and magnitudes, or
// one's (or AstroImageJ's stars'), or a time's; false where they make no observation.
bool RecordParser::resolve(const RoleColumns& at, bool chosen_angle, long number) {
  const int n = static_cast<int>(fields_.size());
  Columns c = {-1, -1, -1, -1, -1, -1, -1, -1, n, 0, number, false, false, AngleKind::kAsGiven};
  // Of the angles a file gives, the air mass is used before a zenith angle, and that before an
  // altitude; a column named on the command line before any.
  const auto first_of = [&](std::initializer_list<std::pair<Role, AngleKind>> angles, int& column,
                            AngleKind& kind) {
    for (bool chosen : {true, false}) {
      for (const auto& [role, angle] : angles) {
        if (at[role] < 0) continue;
        bool by_choice = false;
        for (const ColumnChoice& choice : choices_) by_choice |= choice.role == role;
        if (chosen && chosen_angle && !by_choice) continue;
        column = at[role];
        kind = angle;
        return true;
      }
    }
    return false;
  };
  int second = -1;
  AngleKind second_kind = AngleKind::kAsGiven;
  if (at[Role::kM1] >= 0 && at[Role::kM2] >= 0 &&
      first_of({{Role::kAirmass1, AngleKind::kAirmass},
                {Role::kAlpha1, AngleKind::kAsGiven},
                {Role::kAltitude1, AngleKind::kAltitude}},
               c.alpha1, c.angle) &&
      first_of({{Role::kAirmass2, AngleKind::kAirmass},
                {Role::kAlpha2, AngleKind::kAsGiven},
                {Role::kAltitude2, AngleKind::kAltitude}},
               second, second_kind) &&
      second_kind == c.angle) {
    c.alpha2 = second;
    c.m1 = at[Role::kM1];
    c.m2 = at[Role::kM2];
  } else if (singles_ && (at[Role::kM] >= 0 || !measure_columns_.empty()) &&
             first_of({{Role::kAirmass, AngleKind::kAirmass},
                       {Role::kAlpha, AngleKind::kAsGiven},
                       {Role::kAltitude, AngleKind::kAltitude}},
                      c.alpha1, c.angle)) {
    c.alpha2 = c.alpha1;
    if (at[Role::kM] >= 0) {
      c.m1 = c.m2 = at[Role::kM];
      c.merr1 = c.merr2 = at[Role::kMerr];
      measure_columns_.clear();
    } else {
      c.m1 = c.m2 = measure_columns_[0].m;
      c.merr1 = c.merr2 = measure_columns_[0].merr;
    }
    c.single = true;
  } else if (singles_ && (at[Role::kM] >= 0 || !measure_columns_.empty()) &&
             time_header(at.at, c)) {
    if (at[Role::kM] >= 0) measure_columns_.clear();
  } else {
    measure_columns_.clear();
    return false;
  }
  c.name = measure_columns_.empty() ? at[Role::kName] : -1;
  c.filter = at[Role::kFilter];
  if (c.single) {
    c.std = at[Role::kStd];
    c.colour = at[Role::kColour];
    c.use = at[Role::kUse];
  }
  // The name and the filter are text, which a line may leave out at its end.
  for (int k : {c.alpha1, c.alpha2, c.m1, c.m2, c.merr1, c.time, c.time_of_day, c.ra, c.dec})
    c.need = k + 1 > c.need ? k + 1 : c.need;
  for (const MeasureColumns& m : measure_columns_) {
    for (int k : {m.m, m.merr}) c.need = k + 1 > c.need ? k + 1 : c.need;
  }
  columns_ = c;
  plain_ = false;
  plan_columns();
  return true;
}

// A magnitude and times but no angle: the altitude is computed from the time, the site and the
// star's place, where the command line gives what that needs; else the header says what is
// missing, and the file is not read (every line would fail alike).
bool RecordParser::time_header(const int (&at)[kRoles], Columns& c) {
  const auto column = [&](Role role) { return at[static_cast<int>(role)]; };
  const std::string header = "the header";
  int time = -1, time_of_day = -1;
  Role form = Role::kJd;
  for (Role r : {Role::kJd, Role::kMjd, Role::kDateObs, Role::kDate}) {
    if (column(r) >= 0) {
      form = r;
      time = column(r);
      break;
    }
  }
  if (form == Role::kDate) time_of_day = column(Role::kTime);
  if (time < 0) {
    for (const Field& f : fields_) {
      if (const auto why = refused_time_scale(f.text)) {
        error_ = *why;
        missing_ = true;
        return false;
      }
    }
    return false;
  }
  const auto text = [&](int k) {
    return k < static_cast<int>(fields_.size()) && !fields_[k].text.empty()
               ? shown(fields_[k].text)
               : std::string(role_name(form));
  };
  if (!sky_.site) {
    error_ = header + " names times (" + text(time) +
             ") and a magnitude, but no altitude, zenith angle or air mass: the altitudes need "
             "the site, --site=LAT,LON[,HEIGHT]";
    missing_ = true;
    return false;
  }
  const bool placed = column(Role::kRa) >= 0 && column(Role::kDec) >= 0;
  if (!placed && !sky_.stars) {
    error_ = header + " names times but no ra and dec columns: the stars' J2000 places " +
             "are given by --stars=FILE";
    missing_ = true;
    return false;
  }
  c.angle = AngleKind::kTime;
  // The magnitude stands for the angle in the columns read as numbers. AstroImageJ's first
  // star is the row's own, the others observed at its time.
  const bool own = column(Role::kM) >= 0;
  c.alpha1 = c.alpha2 = c.m1 = c.m2 = own ? column(Role::kM) : measure_columns_[0].m;
  c.merr1 = c.merr2 = own ? column(Role::kMerr) : measure_columns_[0].merr;
  c.single = true;
  c.time_form = form;
  c.time = time;
  c.time_of_day = time_of_day;
  c.ra_unit = sky_.ra_unit;
  c.ra_unit_known = sky_.ra_unit_set;
  if (placed) {
    c.ra = column(Role::kRa);
    c.dec = column(Role::kDec);
    if (c.ra < static_cast<int>(fields_.size())) {
      if (const auto unit = ra_unit_of_header(fields_[c.ra].text)) {
        c.ra_unit = *unit;
        c.ra_unit_known = true;
      }
    }
  }
  return true;
}

int RecordParser::read_time_and_place(Record& r, std::string_view time,
                                      std::string_view time_of_day, std::string_view ra,
                                      std::string_view dec) {
  const Columns& c = columns_;
  Parsed<UtcTime> t;
  switch (c.time_form) {
    case Role::kJd:
      t = read_jd(time);
      break;
    case Role::kMjd:
      t = read_mjd(time);
      break;
    default:
      // A date column without a time of day holds both, as DATE-OBS does.
      t = c.time_of_day >= 0 ? read_date_time(time, time_of_day) : read_date_obs(time);
      break;
  }
  if (!t.ok()) {
    sky_error_ = std::move(t.why);
    return 0;
  }
  r.angle = AngleKind::kTime;
  r.time = t.value;
  if (c.ra < 0) return -1;
  if (!c.ra_unit_known && ra.find_first_of(": ") == ra.npos) {
    sky_error_ = "the right ascension " + shown(ra) +
                 " is a decimal number, in hours or degrees: a header RA_h or RA_deg, or "
                 "--ra-unit=h or --ra-unit=deg, says which";
    return 2;
  }
  const Parsed<double> a = read_ra(ra, c.ra_unit);
  if (!a.ok()) {
    sky_error_ = a.why;
    return 2;
  }
  const Parsed<double> d = read_dec(dec);
  if (!d.ok()) {
    sky_error_ = d.why;
    return 3;
  }
  r.ra = a.value;
  r.dec = d.value;
  return -1;
}

// Columns chosen by number alone give the file's layout without a header.
void RecordParser::choose_numbered_columns() {
  if (choices_.empty()) return;
  int most = 0;
  for (const ColumnChoice& choice : choices_) {
    if (choice.number == 0) return;
    most = choice.number > most ? choice.number : most;
  }
  fields_.assign(static_cast<std::size_t>(most), Field{"", 0, 0, false});
  const bool taken = take_header(0);
  fields_.clear();
  if (!taken) return;
  columns_.open_ended = true;
  columns_.line = 0;
}

namespace {

bool starts_with_letters(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_letters(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The AAVSO's Extended File Format: `#TYPE=EXTENDED` on its first line, the parameters in
// comments, `#DELIM=` the separator (a comma where none is named), and the fields in the
// format's fixed order: STARID DATE MAG MERR FILT TRANS MTYPE CNAME CMAG KNAME KMAG AMASS
// GROUP CHART NOTES, `na` where a value does not apply.
bool RecordParser::take_layout(std::string_view comment) {
  while (!comment.empty() && is_space(comment.front())) comment.remove_prefix(1);
  while (!comment.empty() && is_space(comment.back())) comment.remove_suffix(1);
  if (!aavso_) {
    if (!singles_ || !equal_letters(comment, "type=extended")) return false;
    aavso_ = true;
    if (!forced_) {
      separator_ = Separator::kComma;
      mark_ = ',';
      known_ = true;
    }
    plain_ = false;
    Columns c = {11, 11, 2, 2, 3, 3, 0, 4, 15, 12, 0, true, true, AngleKind::kAirmass};
    columns_ = c;
    plan_columns();
    return true;
  }
  if (!starts_with_letters(comment, "delim=")) return false;
  if (forced_) return true;
  const std::string_view delim = comment.substr(6);
  separator_line_ = 0;
  if (equal_letters(delim, "comma") || delim == ",") {
    separator_ = Separator::kComma;
  } else if (equal_letters(delim, "tab") || delim == "\t") {
    separator_ = Separator::kTab;
  } else if (delim == ";") {
    separator_ = Separator::kSemicolon;
  } else if (delim.size() == 1 && delim[0] != '"' && !is_space(delim[0])) {
    separator_ = Separator::kOther;
    mark_ = delim[0];
    return true;
  } else {
    return false;
  }
  mark_ = separator_char(separator_);
  return true;
}

// The common line, four short numbers after a name that no number starts as, separated by
// white space, read in one pass; false for any other line, with nothing decided, which the
// fields' reading below then takes. The fields' reading walked a plain line about four times
// and tried its name as a number: read once, a million plain lines took --table from 1.40 to
// 1.13 times the time of the same work with no checks at all (whole-process figures, g++ 12).
bool RecordParser::parse_plain(std::string_view line, Record& parsed) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (p == end) return false;
  const char first = *p;
  const bool named = digit_value(first) >= 10 && first != '-' && first != '+' && first != '.';
  if (named) {
    // A field that starts with none of these is never a number: it is the name. Quotes,
    // commas and comments are the fields' reading's to tell apart.
    if (is_space(first) || first == '#' || first == '"') return false;
    for (; p < end && !is_space(*p); ++p) {
      if (*p == ',' || *p == '"') return false;
    }
  }
  const char* const name_end = p;
  double numbers[4];
  for (int k = 0; k < 4; ++k) {
    if (k > 0 || named) {
      // What stands before is followed by the end or a blank: the name's loop and the check
      // of each number stop only there.
      if (p == end) return false;
      do ++p;
      while (p < end && is_space(*p));
    }
    numbers[k] = scan_short_decimal<false>(p, end);
    if (std::isnan(numbers[k]) || (p < end && !is_space(*p))) return false;
  }
  while (p < end && is_space(*p)) ++p;
  if (p != end) return false;
  // Field by field, as parse_by_columns fills its record.
  parsed.kind = Record::kObservation;
  parsed.name = std::string_view(line.data(), name_end - line.data());
  parsed.alpha1 = numbers[0];
  parsed.alpha2 = numbers[1];
  parsed.m1 = numbers[2];
  parsed.m2 = numbers[3];
  return true;
}

// What each column of a header gives, for the line read in one pass below.
enum : unsigned char {
  kToAlpha1 = 1,
  kToAlpha2 = 2,
  kToM1 = 4,
  kToM2 = 8,
  kToMerr = 16,
  kToName = 32,
  kToFilter = 64,
  kNumbers = kToAlpha1 | kToAlpha2 | kToM1 | kToM2 | kToMerr,
};
enum : unsigned short {
  kToTime = 128,
  kToTimeOfDay = 256,
  kToRa = 512,
  kToDec = 1024,
};

void RecordParser::plan_columns() {
  const Columns& c = columns_;
  actions_.assign(static_cast<std::size_t>(c.count > c.need ? c.count : c.need), 0);
  const auto to = [&](int column, unsigned short action) {
    if (column >= 0) actions_[static_cast<std::size_t>(column)] |= action;
  };
  to(c.alpha1, kToAlpha1);
  to(c.alpha2, kToAlpha2);
  to(c.m1, kToM1);
  to(c.m2, kToM2);
  to(c.merr1, kToMerr);
  to(c.name, kToName);
  to(c.filter, kToFilter);
  to(c.time, kToTime);
  to(c.time_of_day, kToTimeOfDay);
  to(c.ra, kToRa);
  to(c.dec, kToDec);
  // A column of two roles but the single form's own (alpha and m read as both observations)
  // is the general path's to tell.
  by_columns_ = measure_columns_.empty();
  // So is a line of a calibration's catalogue columns, which may be empty or `na`.
  by_columns_ &= c.std < 0 && c.colour < 0 && c.use < 0;
}

// The common line of a file whose header names its columns, read in one pass: its fields in
// the order of the header, each number a short decimal, no quote. False for any other line,
// with nothing decided, which the fields' reading then takes. Reading every field of a CSV
// night, the name too, as a number took --fit twice the time of the same work with no checks.
bool RecordParser::parse_by_columns(std::string_view line, Record& r) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const Separator separator = separator_;
  const bool blank = separator == Separator::kBlank;
  const char mark = mark_;
  const int count = static_cast<int>(actions_.size());
  double values[5] = {0, 0, 0, 0, kNoError};
  std::string_view name, filter, time, time_of_day, ra, dec;
  int k = 0;
  for (;; ++k) {
    while (p < end && is_blank(*p, separator)) ++p;
    if (blank && p == end) break;
    if (p < end && (*p == '"' || (k == 0 && *p == '#'))) return false;  // quoted, a comment
    const char* const start = p;
    const unsigned action = k < count ? actions_[static_cast<std::size_t>(k)] : 0;
    if (k >= count && !columns_.open_ended) return false;
    const char* stop;
    if (action & kNumbers) {
      // The number's own end is the field's, where a blank or the separator follows it.
      const double x = scan_short_decimal<false>(p, end);
      if (std::isnan(x)) return false;
      stop = p;
      while (p < end && is_blank(*p, separator)) ++p;
      if (p < end && (blank ? p == stop : *p != mark)) return false;
      if (action & kToAlpha1) values[0] = x;
      if (action & kToAlpha2) values[1] = x;
      if (action & kToM1) values[2] = x;
      if (action & kToM2) values[3] = x;
      if (action & kToMerr) values[4] = x;
    } else {
      if (blank) {
        while (p < end && !is_space(*p)) {
          if (*p == '"') return false;
          ++p;
        }
        stop = p;
      } else {
        while (p < end && *p != mark) {
          if (*p == '"') return false;
          ++p;
        }
        stop = p;
        while (stop > start && is_blank(stop[-1], separator)) --stop;
      }
    }
    if (action & ~unsigned{kNumbers}) {
      const std::string_view text(start, static_cast<std::size_t>(stop - start));
      if (action & kToName) name = text;
      if (action & kToFilter) filter = text;
      if (action >= kToTime) {
        if (action & kToTime) time = text;
        if (action & kToTimeOfDay) time_of_day = text;
        if (action & kToRa) ra = text;
        if (action & kToDec) dec = text;
      }
    }
    if (!blank) {
      if (p == end) {
        ++k;
        break;
      }
      ++p;  // the separator
    }
  }
  // A name of several words, or a line short of a column, is the general path's.
  if (k < columns_.need || (blank && k != columns_.count && !columns_.open_ended)) return false;
  if (columns_.merr1 >= 0 && !(values[4] > 0)) return false;
  // Field by field: a whole record built and copied cleared its bytes first, a third of this
  // function's time.
  r.kind = Record::kObservation;
  r.name = name;
  r.alpha1 = values[0];
  r.alpha2 = values[1];
  r.m1 = values[2];
  r.m2 = values[3];
  r.single = columns_.single;
  r.angle = columns_.angle;
  r.filter = filter;
  if (columns_.merr1 >= 0) r.merr1 = r.merr2 = values[4];
  // A time or place that does not read is the general path's to report, with its field.
  if (columns_.angle == AngleKind::kTime && read_time_and_place(r, time, time_of_day, ra, dec) >= 0)
    return false;
  return true;
}

// The file's first record: its header, the header a --columns name is missing from, a line
// with no number passed over (but one a --separator cannot have split), or nothing, for a
// record to read as the others.
std::optional<Record> RecordParser::first_record(std::string_view line, long number,
                                                 bool found_here, bool any_number) {
  // Columns chosen by number need no header, and a line of numbers is then none.
  const bool numbered = columns_.count > 0 && columns_.line == 0;
  if (numbered && any_number) return std::nullopt;
  if (!numbered && take_header(number)) return record_of(Record::kHeader);
  if (bad_option_ || missing_) return record_of(Record::kBadOption, error_);
  if (!any_number) {
    // A header naming its columns settles the separator: `alpha,m` has one comma only.
    if (found_here && separator_ == Separator::kBlank && line.find(',') != line.npos) {
      separator_ = Separator::kComma;
      mark_ = ',';
      if (split(line) && take_header(number)) return record_of(Record::kHeader);
      separator_ = Separator::kBlank;
      mark_ = ' ';
      if (bad_option_ || missing_) return record_of(Record::kBadOption, error_);
    }
    // A first line split by a --separator its text does not show is no header to skip
    // in silence: its records would all be read wrong.
    if (forced_) {
      if (!separators_agree(separator_, find_separator(line)))
        return bad(fields_text(static_cast<int>(fields_.size())) +
                       " and no number, where a header would name its columns",
                   line);
    }
    return record_of(Record::kHeader);
  }
  return std::nullopt;
}

Record RecordParser::parse(std::string_view line, long number) {
  if (plain_) {
    if (Record plain; parse_plain(line, plain)) {
      first_ = open_found_ = false;
      return plain;
    }
  } else if (by_columns_ && known_ && columns_.count > 0) {
    if (Record r; parse_by_columns(line, r)) {
      first_ = open_found_ = comment_header_ = false;
      return r;
    }
  }
  std::size_t lead = 0;
  while (lead < line.size() && is_space(line[lead])) ++lead;
  if (lead == line.size()) return record_of(Record::kNothing);
  if (line[lead] == '#') {
    // Before the first record, a comment may be the header, as many logs write it, or the
    // AAVSO's parameters.
    if (first_) return comment(line.substr(lead + 1), number);
    return record_of(Record::kNothing);
  }
  bool found_here = false;
  open_found_ = false;
  if (!known_) {
    found_here = true;
    separator_ = find_separator(line);
    mark_ = separator_char(separator_);
    separator_line_ = number;
    known_ = true;
    if (comment_header_ && !separators_agree(comment_separator_, separator_)) drop_comment_header();
    plain_ = separator_ == Separator::kBlank && columns_.count == 0 && choices_.empty();
  }
  const bool first = first_;
  first_ = false;
  if (!split(line)) {
    if (open_) {
      open_from_ = line.size();
      open_first_ = first;
      open_found_ = found_here;
    }
    return bad(error_, line);
  }
  numbers_.resize(fields_.size());
  bool any_number = false;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    numbers_[k] = this->number(fields_[k]);
    any_number |= numbers_[k].verdict != FieldNumber::kNotANumber;
  }
  if (first && !aavso_) {
    if (std::optional<Record> header = first_record(line, number, found_here, any_number))
      return *header;
  }
  if (columns_.count == 0 && !choices_.empty()) {
    error_ =
        "--columns names no " +
        std::string(singles_ ? "angle or air mass and magnitude" : "two angles and magnitudes") +
        " of its own, and the file has no header to name them";
    return record_of(Record::kBadOption, error_);
  }
  if (comment_header_) {
    // ... and whose first record it fits.
    comment_header_ = false;
    const Record r = by_header(line);
    if (r.kind != Record::kBad) return r;
    drop_comment_header();
  }
  return columns_.count > 0 ? by_header(line) : by_position(line);
}

void RecordParser::drop_comment_header() {
  comment_header_ = false;
  columns_ = {};
  measure_columns_.clear();
  by_columns_ = false;
  plain_ = separator_ == Separator::kBlank && choices_.empty();
}

// A comment before the file's first record: its header, the AAVSO's parameters, or words.
Record RecordParser::comment(std::string_view text, long number) {
  if (take_layout(text)) return record_of(Record::kHeader);
  if (aavso_) return record_of(Record::kNothing);
  // Read as a header on the separator it shows; words that are none leave the file's
  // separator to be found on its first record.
  const bool known = known_, any_bad_option = any_bad_option_;
  const Separator separator = separator_;
  const char mark = mark_;
  if (!known_) {
    separator_ = find_separator(text);
    mark_ = separator_char(separator_);
  }
  if (split(text) && take_header(number)) {
    // A comment's words may name the columns by chance ("# star, zenith angle,
    // magnitude"): it is the header only where the file's first record is separated alike.
    if (!known) {
      comment_header_ = true;
      comment_separator_ = separator_;
      separator_ = separator;
      mark_ = mark;
    }
    return record_of(Record::kHeader);
  }
  if (missing_) return record_of(Record::kBadOption, error_);
  known_ = known;
  separator_ = separator;
  mark_ = mark;
  bad_option_ = false;  // words, not a header without the column
  any_bad_option_ = any_bad_option;
  return record_of(Record::kNothing);
}

Record RecordParser::row(std::string_view name, const int (&at)[4], std::string_view line,
                         bool single) {
  for (int k : at) {
    if (numbers_[k].verdict != FieldNumber::kNumber) return bad_field(k, line);
  }
  return observation_of(name, numbers_[at[0]].value, numbers_[at[1]].value, numbers_[at[2]].value,
                        numbers_[at[3]].value, single);
}

Record RecordParser::bad_field(int k, std::string_view line) {
  const std::string_view text = fields_[k].text;
  std::string why = "field " + std::to_string(k + 1) + " (" + shown(text) + ")";
  if (numbers_[k].verdict == FieldNumber::kTooLarge) {
    why += " is too large for a double";
  } else {
    why += " is not a number";
    if (separator_ != Separator::kSemicolon && text.find(',') != text.npos &&
        text.find('.') == text.npos)
      why += " (decimals take a point, not a comma)";
  }
  return bad(std::move(why), line);
}

// Without a header: `alpha1 alpha2 m1 m2` after an optional name, a first field that is not
// a number or is quoted before four numbers. In a file separated by white space, the name is
// all that stands before the last four numbers, as written: `51 Peg 30 60 5 5.3`.
Record RecordParser::by_position(std::string_view line) {
  const int n = static_cast<int>(fields_.size());
  const auto is_number = [&](int k) { return numbers_[k].verdict != FieldNumber::kNotANumber; };
  int trailing = 0;  // numbers at the end of the line
  while (trailing < n && is_number(n - 1 - trailing)) ++trailing;
  const bool all_numbers = trailing == n;
  const bool quoted_name = n == 5 && fields_[0].quoted;
  const bool blank = separator_ == Separator::kBlank;
  const auto span = [&](int last) { return name_of(line, 0, last); };
  const auto first_bad = [&](int from) {
    int k = from;
    while (k < n - 1 && is_number(k)) ++k;
    return bad_field(k, line);
  };
  // A name's last word is no number: `Vega 30 60 5 5.4 5.3` has a field too many, or a name to
  // quote.
  if (blank && n >= 6 && trailing > 4 && !all_numbers)
    return bad(
        fields_text(trailing) + " after the name " + shown(span(n - 1 - trailing)) +
            (singles_ ? ", where 2 or 4 numbers are needed" : ", where 4 numbers are needed") +
            " (a name that ends in a number is quoted: " + shown(span(n - 5)) + ")",
        line);
  if (blank ? n >= 5 && trailing >= 4 && (!all_numbers || quoted_name)
            : n == 5 && trailing >= 4 && (!is_number(0) || quoted_name))
    return row(span(n - 5), {n - 4, n - 3, n - 2, n - 1}, line);
  // One observation, `alpha m`, after an optional name: in a white-space file all that stands
  // before two numbers that end the line and follow a word, so that a line of the table's
  // form short of a number is not taken for one of a star whose name ends in a number.
  if (singles_) {
    if (n == 2 && is_number(0)) return row({}, {0, 0, 1, 1}, line, true);
    const bool quoted_single = n == 3 && fields_[0].quoted;
    if (blank ? n >= 3 && (trailing == 2 || (quoted_single && trailing == 3))
              : n == 3 && trailing >= 2 && (!is_number(0) || quoted_single))
      return row(span(n - 3), {n - 2, n - 2, n - 1, n - 1}, line, true);
  }

  if (n == 4 && is_number(0)) return row({}, {0, 1, 2, 3}, line);

  const std::string needed = singles_
                                 ? ", where 2 or 4 numbers are needed: alpha m, or alpha1 alpha2 "
                                   "m1 m2"
                                 : ", where 4 numbers are needed: alpha1 alpha2 m1 m2";
  const auto after_name = [&](int last_of_name) {
    return bad(
        fields_text(n - 1 - last_of_name) + " after the name " + shown(span(last_of_name)) + needed,
        line);
  };
  if (all_numbers || (is_number(0) && !quoted_name && (!blank || n < 5))) {
    std::string why = fields_text(n) + needed + ", after an optional name that is not a number";
    if (all_numbers && (blank ? n > 4 : n == 5))
      why += " (a name that is a number alone is quoted: " + shown(span(n - 5)) + ")";
    return bad(std::move(why), line);
  }
  if (!blank) return n == 5 ? first_bad(1) : after_name(0);
  // The last field that is not a number ends the name, unless it was meant as a number.
  const int last_word = n - 1 - trailing;
  if (n >= 5) {
    if (last_word == n - 4 && !looks_like_a_number(fields_[last_word].text))
      return after_name(last_word);
    return first_bad(n - 4);
  }
  if (last_word > 0 && looks_like_a_number(fields_[last_word].text)) return first_bad(1);
  return after_name(last_word);
}

std::string_view RecordParser::name_of(std::string_view line, int first, int last) {
  if (first == last) return fields_[first].text;
  const std::string_view span =
      line.substr(fields_[first].begin, fields_[last].end - fields_[first].begin);
  if (separator_ != Separator::kBlank) return span;
  // Two blanks, or a tab, typed within a name do not make it another star's.
  bool plain = true;
  for (std::size_t i = 0; i < span.size(); ++i) {
    if (is_space(span[i]) && (span[i] != ' ' || (i > 0 && is_space(span[i - 1])))) plain = false;
  }
  if (plain) return span;
  name_.clear();
  for (int k = first; k <= last; ++k) {
    if (k > first) name_ += ' ';
    name_ += line.substr(fields_[k].begin, fields_[k].end - fields_[k].begin);
  }
  return name_;
}

// In a file separated by white space, the fields a name takes beyond its column's one (-1 for a
// line of the numbers alone, without its name): as many words as the columns `reads` after it
// leave, its last word no number.
int RecordParser::name_shift(const int* reads, int count) const {
  const int n = static_cast<int>(fields_.size());
  const Columns& c = columns_;
  const auto is_number = [&](int k) { return numbers_[k].verdict != FieldNumber::kNotANumber; };
  int shift = 0;
  if (separator_ == Separator::kBlank && c.name >= 0 && c.name < n && !fields_[c.name].quoted) {
    if (c.name == 0 && n == c.need - 1 && is_number(0)) {
      shift = -1;
    } else {
      const auto fits = [&](int s) {
        for (int i = 0; i < count; ++i) {
          const int k = reads[i] > c.name ? reads[i] + s : reads[i];
          if (k >= n || numbers_[k].verdict != FieldNumber::kNumber) return false;
        }
        return true;
      };
      // A line longer than the header has a name of that many more words; one shorter may
      // leave out columns at its end, and its name takes the words the numbers leave.
      if (n > c.count) {
        shift = n - c.count;
      } else {
        for (int s = 0; c.name + s < n; ++s) {
          if (s > 0 && is_number(c.name + s)) continue;
          if (fits(s)) {
            shift = s;
            break;
          }
        }
      }
    }
  }
  return shift;
}

// With a header: the columns it names, others passed over. In a file separated by white space,
// a name may hold blanks: it takes as many words as the numbers after it leave, its last word
// no number, and a line of the numbers alone has none.
Record RecordParser::by_header(std::string_view line) {
  const int n = static_cast<int>(fields_.size());
  const Columns& c = columns_;
  const auto is_number = [&](int k) { return numbers_[k].verdict != FieldNumber::kNotANumber; };
  int reads[5 + 2 * 8];
  int count = 0;
  for (int k : {c.alpha1, c.alpha2, c.m1, c.m2, c.merr1}) {
    if (k >= 0) reads[count++] = k;
  }
  const std::size_t measures = measure_columns_.size();
  for (std::size_t i = 1; i < measures && count + 2 <= 5 + 2 * 8; ++i) {
    reads[count++] = measure_columns_[i].m;
    if (measure_columns_[i].merr >= 0) reads[count++] = measure_columns_[i].merr;
  }
  const int shift = name_shift(reads, count);
  if ((!c.open_ended && n > c.count + (shift > 0 ? shift : 0)) || n < c.need + shift) {
    std::string why = fields_text(n) + ", where the header on line " + std::to_string(c.line) +
                      " names " + std::to_string(c.count) + (c.count == 1 ? " column" : " columns");
    if (c.line == 0) why = fields_text(n) + ", where --columns reads " + std::to_string(c.need);
    return bad(std::move(why), line);
  }
  const auto at = [&](int column) { return column > c.name ? column + shift : column; };
  std::string_view name;
  if (shift > 0)
    name = name_of(line, c.name, c.name + shift);
  else if (shift == 0 && c.name >= 0 && c.name < n)
    name = fields_[c.name].text;
  // The numbers are checked in the order of the line, so that the first bad one is named.
  int sorted[5 + 2 * 8];
  for (int i = 0; i < count; ++i) sorted[i] = at(reads[i]);
  std::sort(sorted, sorted + count);
  for (int i = 0; i < count; ++i) {
    const int k = sorted[i];
    if (numbers_[k].verdict == FieldNumber::kNumber) continue;
    bool error_column = c.merr1 >= 0 && k == at(c.merr1);
    for (const MeasureColumns& m : measure_columns_) error_column |= m.merr >= 0 && k == at(m.merr);
    return error_column ? bad_error(k, line) : bad_field(k, line);
  }
  // A name's last word is no number: `HD 1234 30 60 5 5.3` is a name to quote, or a field
  // too many.
  if (shift > 0 && is_number(c.name + shift))
    return bad(fields_text(n) + ", where the header on line " + std::to_string(c.line) + " names " +
                   std::to_string(c.count) +
                   " columns (a name that ends in a number is quoted: " + shown(name) + ")",
               line);
  if (!measure_columns_.empty()) name = measure_columns_[0].name;
  Record r = row(name, {at(c.alpha1), at(c.alpha2), at(c.m1), at(c.m2)}, line, c.single);
  if (r.kind != Record::kObservation) return r;
  r.angle = c.angle;
  if (c.angle == AngleKind::kTime) {
    const int columns[4] = {at(c.time), c.time_of_day >= 0 ? at(c.time_of_day) : -1,
                            c.ra >= 0 ? at(c.ra) : -1, c.dec >= 0 ? at(c.dec) : -1};
    const auto text = [&](int k) { return k >= 0 ? fields_[k].text : std::string_view(); };
    const int failed = read_time_and_place(r, text(columns[0]), text(columns[1]), text(columns[2]),
                                           text(columns[3]));
    if (failed >= 0) {
      const std::string_view kWhat[] = {role_name(c.time_form), "time", "ra", "dec"};
      const bool date_time = failed == 0 && columns[1] >= 0;
      std::string why = date_time ? "fields " + std::to_string(columns[0] + 1) + " and " +
                                        std::to_string(columns[1] + 1) + " (the date and time): "
                                  : "field " + std::to_string(columns[failed] + 1) + " (the " +
                                        std::string(kWhat[failed]) + "): ";
      return bad(why + sky_error_, line);
    }
  }
  if (c.filter >= 0 && at(c.filter) < n) r.filter = fields_[at(c.filter)].text;
  if (c.merr1 >= 0) {
    r.merr1 = r.merr2 = numbers_[at(c.merr1)].value;
    if (!(r.merr1 > 0)) return bad_error(at(c.merr1), line);
  }
  if ((c.std >= 0 || c.colour >= 0 || c.use >= 0) && !take_catalogue(r, line, shift)) return r;
  if (measures > 1) {
    measures_.clear();
    for (std::size_t i = 1; i < measures; ++i) {
      const MeasureColumns& m = measure_columns_[i];
      const double merr = m.merr >= 0 ? numbers_[at(m.merr)].value : kNoError;
      if (m.merr >= 0 && !(merr > 0)) return bad_error(at(m.merr), line);
      measures_.push_back({m.name, numbers_[at(m.m)].value, merr});
    }
    r.others = measures_;
  }
  return r;
}

namespace {

// A line's flag of whether it may enter the fit, as spreadsheets and logs write it.
std::optional<bool> use_flag(std::string_view text) {
  for (std::string_view yes : {"t", "true", "1", "y", "yes"}) {
    if (equal_letters(text, yes)) return true;
  }
  for (std::string_view no : {"f", "false", "0", "n", "no"}) {
    if (equal_letters(text, no)) return false;
  }
  return std::nullopt;
}

}  // namespace

// A catalogue value left empty, `na`, or out at the line's end is none: the star is no
// standard, or its colour is not known; a flag left so lets the line in.
bool RecordParser::take_catalogue(Record& r, std::string_view line, int shift) {
  const Columns& c = columns_;
  const int n = static_cast<int>(fields_.size());
  const auto at = [&](int column) { return column > c.name ? column + shift : column; };
  const auto given = [&](int column) {
    if (column < 0 || at(column) >= n) return false;
    const Field& f = fields_[at(column)];
    return !(f.text.empty() || (!f.quoted && equal_letters(f.text, "na")));
  };
  catalogue_ = Catalogue{};
  for (const auto& [column, value] :
       {std::pair{c.std, &catalogue_.std}, std::pair{c.colour, &catalogue_.colour}}) {
    if (!given(column)) continue;
    const int k = at(column);
    if (numbers_[k].verdict != FieldNumber::kNumber) {
      r = bad_field(k, line);
      return false;
    }
    *value = numbers_[k].value;
  }
  if (given(c.use)) {
    const std::optional<bool> use = use_flag(fields_[at(c.use)].text);
    if (!use) {
      r = bad("field " + std::to_string(at(c.use) + 1) + " (" + shown(fields_[at(c.use)].text) +
                  ") is no flag of whether to use the line: T or F, 1 or 0, y or n",
              line);
      return false;
    }
    catalogue_.use = *use;
  }
  return true;
}

Record RecordParser::bad_error(int k, std::string_view line) {
  return bad("field " + std::to_string(k + 1) + " (" + shown(fields_[k].text) +
                 ") is no magnitude error: an error is more than 0, and the line is left out",
             line);
}

Record RecordParser::parse_more(std::string_view record, long number) {
  // Only what was added can close the quote: the record is read whole once it does, so that a
  // field of many lines is read once, not again at each of them. Where the separator is still
  // to be found on the whole record, the one its first line showed tells the quote's end as
  // well: a quote closes at a quote alone, whatever separates the fields, and a record judged
  // closed too soon is read whole and found open again.
  std::string kept = std::move(error_);
  const bool open = !split(record.substr(open_from_), true) && open_;
  error_ = std::move(kept);
  if (open) {
    open_from_ = record.size();
    return record_of(Record::kBad, error_);
  }
  // Read again whole: as the file's first record if it is, and its separator found on all
  // of it if it was on its first line.
  first_ = open_first_;
  if (open_found_) known_ = plain_ = false;
  return parse(record, number);
}

bool RecordParser::continues_quote(std::string_view line) {
  if (line.find('"') == line.npos) return true;
  return !split(line, true) && open_;
}
