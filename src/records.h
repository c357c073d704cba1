// The records of observations, a line each: a line to its fields, the fields to numbers,
// read alike by every mode that reads them from files.
#ifndef ZENICORR_RECORDS_H_
#define ZENICORR_RECORDS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Lines longer than this are not observations: each is reported, never cut.
constexpr std::size_t kMaxLine = 1 << 16;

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

// Reads the fields of observation lines: `alpha1 alpha2 m1 m2`, after an optional name,
// separated by white space or by commas, double-quoted fields included. What it returns
// lasts until the next line is parsed.
class LineParser {
 public:
  // With `singles`, a line may also hold one observation, `alpha m` after an optional name.
  explicit LineParser(bool singles = false);
  // A line without its line end. `first` says that every line of its file before it was
  // blank or a comment: such a line with no number in it is a header.
  ParsedLine parse(std::string_view line, bool first);

 private:
  static constexpr int kKept = 5;  // the most fields a good line has
  static bool parse_plain(std::string_view line, ParsedLine& parsed);
  bool split(std::string_view line, bool commas);
  ParsedLine bad(std::string_view why);

  std::string_view fields_[kKept];
  int count_ = 0;                     // fields on the line, past the ones kept too
  bool later_number_ = false;         // whether one past those kept is a number
  std::unique_ptr<char[]> unquoted_;  // the text of quoted fields with "" inside
  std::string error_;
  bool singles_;
};

#endif  // ZENICORR_RECORDS_H_
