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

// Lines longer than this are not observations: each is reported, never cut.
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
};

// Reads the fields of observation lines: `alpha1 alpha2 m1 m2`, after an optional name, or
// the columns a header names, separated as the file's first line shows, double-quoted fields
// included. What it returns lasts until the next line is parsed.
class LineParser {
 public:
  LineParser();
  // Starts a file: its separator is found on its first line, or is `forced`.
  void start_file();
  void start_file(Separator forced);
  // A line without its line end; `number` is its line number, named in messages.
  ParsedLine parse(std::string_view line, long number);
  // A line that is not parsed (one too long) still ends the lines before the first.
  void pass_over() { first_ = false; }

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
  };
  static bool parse_plain(std::string_view line, ParsedLine& parsed);
  bool split(std::string_view line);
  bool take_header();
  FieldNumber number(const Field& field);
  ParsedLine by_position(std::string_view line);
  ParsedLine by_header(std::string_view line);
  ParsedLine row(std::string_view name, const int (&at)[4], std::string_view line);
  ParsedLine bad(std::string why, std::string_view line);
  ParsedLine bad_field(int k, std::string_view line);

  bool known_ = false;  // whether the separator is set, found or forced
  bool forced_ = false;
  bool first_ = true;  // no line of the file so far was more than blank or a comment
  // Whether a line may be read in one pass: white space and no header naming the columns.
  bool plain_ = false;
  Separator separator_ = Separator::kBlank;
  long separator_line_ = 0;
  Columns columns_ = {};
  std::vector<Field> fields_;
  std::vector<FieldNumber> numbers_;
  std::unique_ptr<char[]> unquoted_;  // the text of quoted fields with "" inside
  std::string comma_;                 // a number with its decimal comma made a point
  std::string error_;
};

#endif  // ZENICORR_RECORDS_H_
