// The records of observations, a line each: a line to its fields, the fields to numbers,
// read alike by every mode that reads them from files.
#ifndef ZENICORR_RECORDS_H_
#define ZENICORR_RECORDS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"

// Records longer than this are not observations: each is reported, never cut. A record is a
// line, or the lines a quoted field's line ends join.
constexpr std::size_t kMaxLine = 1 << 16;

// How the fields of a file's lines are separated. Spreadsheets write one separator for a whole
// file, so it is found once, on the file's first line that is not blank or a comment.
enum class Separator { kBlank, kTab, kSemicolon, kComma };

// The separator a file's first line shows: a tab when it holds one between its fields; else a
// semicolon outside quoted fields; else two commas or more outside them (a single one is more
// likely a decimal comma); else white space.
Separator find_separator(std::string_view line);

// A separator by its name in --separator: tab, semicolon, comma or blank; false for no such.
bool separator_named(std::string_view name, Separator& separator);

// How a field is shown in a message: in quotes, cut when long, with control characters and
// bytes that are not UTF-8 escaped, so that a hostile file cannot drive the terminal that
// shows the message.
std::string shown(std::string_view field);

// What one line of input holds.
struct ParsedLine {
  enum Kind {
    kObservation,
    kNothing,  // a blank line or a comment
    kHeader,
    kBad,  // `error` says why
  } kind;
  std::string_view name;  // empty when the line has none
  double alpha1, alpha2, m1, m2;
  std::string_view error;
  bool single = false;  // one observation, `alpha1 m1`, read by a parser that takes them
};

// Reads the fields of observation lines: `alpha1 alpha2 m1 m2`, after an optional name, or
// the columns a header names, separated as the file's first line shows, double-quoted fields
// included. What it returns lasts until the next line is parsed.
class LineParser {
 public:
  // With `singles`, a line may also hold one observation, `alpha m` after an optional name,
  // and a header may name the columns alpha and m.
  explicit LineParser(bool singles = false);
  // Starts a file: its separator is found on its first line, or is `forced`.
  void start_file();
  void start_file(Separator forced);
  // A line without its line end; `number` is its line number, named in messages.
  ParsedLine parse(std::string_view line, long number);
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
  ParsedLine parse_more(std::string_view record, long number);
  // A line of a record too long to read, that starts inside a quoted field: whether the field,
  // or another quoted field after it, is still open at the line's end.
  bool continues_quote(std::string_view line);

 private:
  struct Field {
    std::string_view text;   // quotes taken off
    std::size_t begin, end;  // where it stands in the line, quotes and all
    bool quoted;
  };
  // The columns a header names; `count` is 0 when the file has no such header.
  struct Columns {
    int alpha1, alpha2, m1, m2, name, count, need;
    long line;
    bool single;  // alpha and m, one observation a line
  };
  static bool parse_plain(std::string_view line, ParsedLine& parsed);
  // `in_quote`: the line starts inside a quoted field, after a line end of its record.
  bool split(std::string_view line, bool in_quote = false);
  bool take_header();
  FieldNumber number(const Field& field);
  ParsedLine by_position(std::string_view line);
  ParsedLine by_header(std::string_view line);
  ParsedLine row(std::string_view name, const int (&at)[4], std::string_view line,
                 bool single = false);
  ParsedLine bad(std::string why, std::string_view line);
  ParsedLine bad_field(int k, std::string_view line);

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
  long separator_line_ = 0;
  Columns columns_ = {};
  std::vector<Field> fields_;
  std::vector<FieldNumber> numbers_;
  std::unique_ptr<char[]> unquoted_;  // the text of quoted fields with "" inside
  std::string comma_;                 // a number with its decimal comma made a point
  std::string error_;
  bool singles_;
};

#endif  // ZENICORR_RECORDS_H_
