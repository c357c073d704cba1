// The records of observations, a line each (or the lines a quoted field joins): a record to
// its fields, the fields to the values of their roles, read alike by every mode that reads
// them from files.
#ifndef ZENICORR_RECORD_PARSER_H_
#define ZENICORR_RECORD_PARSER_H_

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "roles.h"
#include "shown.h"
#include "sky_coordinates.h"
#include "sky_time.h"

// Records longer than this are not observations: each is reported, never cut. A record is a
// line, or the lines a quoted field's line ends join.
constexpr std::size_t kMaxRecordBytes = 1 << 16;

// How the fields of a file's lines are separated. Spreadsheets write one separator for a whole
// file, so it is found once, on the file's first line that is not blank or a comment.
enum class Separator { kBlank, kTab, kSemicolon, kComma, kOther };

// The separator a file's first line shows: a tab when it holds one between its fields; else a
// semicolon outside quoted fields; else two commas or more outside them (a single one is more
// likely a decimal comma); else white space.
Separator find_separator(std::string_view line);

// A separator by its name in --separator: tab, semicolon, comma or blank; false for no such.
bool separator_named(std::string_view name, Separator& separator);

// What the angles of a record hold.
enum class AngleKind : unsigned char {
  kAsGiven,   // zenith angles, or altitudes where the command line says so (--altitude)
  kAltitude,  // a column named as an altitude
  kAirmass,   // air masses themselves
  kTime,      // none: the record's time, and the star's place, give the altitude
};

// Stands for a magnitude error the file does not give.
constexpr double kNoError = std::numeric_limits<double>::quiet_NaN();
// Stands for a catalogue value the file does not give.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// One more star of a row that measures several at one time (AstroImageJ's T1, C2, ...).
struct Measure {
  std::string_view name;
  double m, merr;
};

// What a record of a night's calibration holds besides its observation: the catalogue
// magnitude and colour, NaN where the line gives none (a star that is no standard), and
// whether the line may enter the fit.
struct Catalogue {
  double std = kNoValue, colour = kNoValue;
  bool use = true;
};

// What one record of input holds.
struct Record {
  enum Kind {
    kObservation,
    kNothing,  // a blank line or a comment
    kHeader,
    kBad,        // `error` says why
    kBadOption,  // --columns names a column the file's header does not have: `error` says so
  } kind;
  std::string_view name;  // empty when the line has none
  double alpha1, alpha2, m1, m2;
  std::string_view error;
  bool single = false;  // one observation, `alpha1 m1`, read by a parser that takes them
  AngleKind angle = AngleKind::kAsGiven;
  std::string_view filter;  // empty where the file names none
  double merr1 = kNoError, merr2 = kNoError;
  // Further stars of a row, each at alpha1 (`single`); the row's own star is `name`.
  std::span<const Measure> others;
  // Where `angle` is kTime: when it was observed, and the star's J2000 place in degrees, NaN
  // where the line gives none (the star is then known by its name alone).
  UtcTime time = {};
  double ra = kNoError, dec = kNoError;
};

// A record of `kind` that holds no observation: nothing, a header or what is wrong.
inline Record record_of(Record::Kind kind, std::string_view error = {}) {
  Record r{kind, {}, 0, 0, 0, 0, error, false, AngleKind::kAsGiven, {}, kNoError, kNoError, {}};
  return r;
}

// An observation, or two, of the plain forms: no filter, no error, the angles as given.
inline Record observation_of(std::string_view name, double alpha1, double alpha2, double m1,
                             double m2, bool single) {
  Record r{Record::kObservation, name, alpha1,   alpha2,   m1, m2, {}, single,
           AngleKind::kAsGiven,  {},   kNoError, kNoError, {}};
  return r;
}

// What a parser takes: the table mode's two observations a line, or the fit mode's one or two.
enum class RecordForms { kPairs, kSinglesOrPairs };

// What a file's times and places need from the command line: a header naming times and a
// magnitude but no angle is one only where a site is given (--site), and then its stars'
// places come from its own columns or from --stars.
struct SkyReading {
  bool site = false;
  bool stars = false;                 // --stars=FILE gives the places by name
  RaUnit ra_unit = RaUnit::kDegrees;  // of a decimal RA whose header does not say
  bool ra_unit_set = false;           // --ra-unit=
};

// A column named on the command line (--columns=ROLE=COLUMN): by a header's name or by its
// number from 1.
struct ColumnChoice {
  Role role;
  std::string header;  // empty when `number` is set
  int number = 0;
};

class RecordParser {
 public:
  // With kSinglesOrPairs, a line may also hold one observation, `alpha m` after an optional
  // name, and a header may name the columns of one.
  explicit RecordParser(RecordForms forms = RecordForms::kPairs);
  // Columns named on the command line, for every file: they win over the header's names.
  void choose_columns(std::vector<ColumnChoice> choices);
  // What the command line says of times and places, for every file.
  void read_sky(const SkyReading& sky) { sky_ = sky; }
  // Whether a file's header lacked a column --columns names (a usage error).
  bool bad_option_seen() const { return any_bad_option_; }
  // Of the observation parsed last, for its row's own star: its catalogue columns, where the
  // file's header names any; none otherwise. (Kept here, not in Record, so that the plain
  // lines of the other modes carry nothing more: the values in Record took --table 5%
  // longer.)
  const Catalogue* catalogue() const {
    const Columns& c = columns_;
    return c.count > 0 && (c.std >= 0 || c.colour >= 0 || c.use >= 0) ? &catalogue_ : nullptr;
  }
  // Starts a file: its separator is found on its first line, or is `forced`.
  void start_file();
  void start_file(Separator forced);
  // A line without its line end; `number` is its line number, named in messages.
  Record parse(std::string_view line, long number);
  // A line that is not parsed (one too long) still ends the lines before the first; so does a
  // record passed over, whose first line then gave no separator.
  void pass_over();

  // Records that span lines (RFC 4180): a quoted field may hold line ends, and its record
  // then ends at the line end after its closing quote. Whether the line parsed last, a bad
  // one, was left inside a quoted field: "a quote is not closed" unless the file ends there,
  // for its record goes on past the line end.
  bool quote_open() const { return open_; }
  // The record parsed last, left inside a quote, with its line end as read and the next line
  // added; `number` is the line where it starts. Read again whole once its quotes close.
  Record parse_more(std::string_view record, long number);
  // A line of a record too long to read, that starts inside a quoted field: whether the field,
  // or another quoted field after it, is still open at the line's end.
  bool continues_quote(std::string_view line);

 private:
  struct Field {
    std::string_view text;   // quotes taken off
    std::size_t begin, end;  // where it stands in the line, quotes and all
    bool quoted;
  };
  // A star of a row that measures several (AstroImageJ): its name and columns.
  struct MeasureColumns {
    std::string name;
    int m, merr;
  };
  // The columns a header, the command line or a file's layout names; `count` is 0 when the
  // file has none of them.
  struct Columns {
    int alpha1, alpha2, m1, m2, merr1, merr2, name, filter;
    int count;  // the header's fields
    int need;   // fields a line must have: the last column read
    long line;
    bool single;      // one observation a line
    bool open_ended;  // lines may hold more fields than `count` (a fixed layout, or numbers)
    AngleKind angle;
    // Of a night's calibration: read where the line has them, -1 for none.
    int std = -1, colour = -1, use = -1;
    // Where `angle` is kTime: the time's form (jd, mjd, dateobs, or date with `time_of_day`),
    // its columns, and those of the star's place, -1 for none.
    Role time_form = Role::kJd;
    int time = -1, time_of_day = -1, ra = -1, dec = -1;
    RaUnit ra_unit = RaUnit::kDegrees;
    bool ra_unit_known = false;  // a decimal RA is refused until its unit is told
  };
  // The columns of each role, -1 for none.
  struct RoleColumns {
    int at[kRoles];
    int& operator[](Role role) { return at[static_cast<int>(role)]; }
    int operator[](Role role) const { return at[static_cast<int>(role)]; }
  };
  RoleColumns named_columns();
  bool choose(RoleColumns& at, long number, bool& chosen_angle);
  bool resolve(const RoleColumns& at, bool chosen_angle, long number);
  static bool parse_plain(std::string_view line, Record& parsed);
  void plan_columns();
  bool parse_by_columns(std::string_view line, Record& parsed);
  // `in_quote`: the line starts inside a quoted field, after a line end of its record.
  bool split(std::string_view line, bool in_quote = false);
  bool take_quoted(std::string_view line, std::size_t open, std::size_t& i, Field& field,
                   char*& unquoted);
  // Whether the fields of line `number` are a header naming the columns; a header that lacks
  // a column --columns names sets `error_` and `bad_option_`.
  bool take_header(long number);
  bool take_layout(std::string_view comment);
  Record comment(std::string_view text, long number);
  std::optional<Record> first_record(std::string_view line, long number, bool found_here,
                                     bool any_number);
  void drop_comment_header();
  void choose_numbered_columns();
  FieldNumber number(const Field& field);
  Record by_position(std::string_view line);
  Record by_header(std::string_view line);
  int name_shift(const int* reads, int count) const;
  Record row(std::string_view name, const int (&at)[4], std::string_view line, bool single = false);
  Record bad(std::string why, std::string_view line);
  Record bad_field(int k, std::string_view line);
  Record bad_error(int k, std::string_view line);
  // The calibration's columns of a line read by its header into catalogue_; false, with `r`
  // made the line's error, for a value that is none.
  bool take_catalogue(Record& r, std::string_view line, int shift);
  // The time and place of a line whose header names times, from the fields' texts, into `r`:
  // -1, or which of them does not read (0 the time, 1 the time of day, 2 the RA, 3 the Dec),
  // `sky_error_` saying why.
  int read_time_and_place(Record& r, std::string_view time, std::string_view time_of_day,
                          std::string_view ra, std::string_view dec);
  // Why a header naming a magnitude and no angle gives no observation, when it names times
  // (or times the altitude cannot take); sets `missing_`.
  bool time_header(const int (&at)[kRoles], Columns& c);
  // The fields from `first` to `last` as the name they make: in a file separated by white
  // space, a run of blanks within it is one blank.
  std::string_view name_of(std::string_view line, int first, int last);

  bool known_ = false;  // whether the separator is set, found or forced
  bool forced_ = false;
  bool first_ = true;  // no line of the file so far was more than blank or a comment
  // Whether a line may be read in one pass: white space and no header naming the columns.
  bool plain_ = false;
  bool open_ = false;  // split left a quoted field open at the end of the line
  // Of the record last left open: its length, whether it was the file's first and whether
  // its separator was found on it.
  std::size_t open_from_ = 0;
  bool open_first_ = false, open_found_ = false;
  Separator separator_ = Separator::kBlank;
  char mark_ = ' ';  // the separator's character
  long separator_line_ = 0;
  Columns columns_ = {};
  bool aavso_ = false;  // the AAVSO's Extended File Format
  // Whether a line may be read in one pass by the columns a header names, and what each
  // column gives then.
  bool by_columns_ = false;
  // A comment took as the header, its separator still to agree with the first record's.
  bool comment_header_ = false;
  Separator comment_separator_ = Separator::kBlank;
  std::vector<unsigned short> actions_;
  bool bad_option_ = false, any_bad_option_ = false;
  // The header named times but the command line not what they need, `error_` says what: the
  // file is not read.
  bool missing_ = false;
  SkyReading sky_;
  std::string sky_error_;  // why a line's time or place does not read
  std::vector<ColumnChoice> choices_;
  std::vector<MeasureColumns> measure_columns_;
  std::vector<Measure> measures_;
  Catalogue catalogue_;  // of the record parsed last
  std::vector<Field> fields_;
  std::vector<FieldNumber> numbers_;
  std::unique_ptr<char[]> unquoted_;  // the text of quoted fields with "" inside
  std::string comma_;                 // a number with its decimal comma made a point
  std::string name_;                  // a name whose blanks were joined
  std::string error_;
  bool singles_;
};

#endif  // ZENICORR_RECORD_PARSER_H_
