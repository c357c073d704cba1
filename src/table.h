// A night's stars at once: observations a line in, a table of their reductions out.
#ifndef ZENICORR_TABLE_H_
#define ZENICORR_TABLE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Lines longer than this are not observations: each is reported, never cut.
constexpr std::size_t kMaxLine = 1 << 16;

// A field read as a number: the whole field must be a decimal number, with the grammar of
// the dialogue's answers (sign, digits, point, exponent) and their correctly rounded value.
struct WholeNumber {
  enum Verdict { kNumber, kNotANumber, kTooLarge } verdict;
  double value;
};
WholeNumber read_whole_number(std::string_view field);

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
  bool split(std::string_view line, bool commas);
  ParsedLine bad(std::string_view why);

  std::string_view fields_[kKept];
  int count_ = 0;                     // fields on the line, past the ones kept too
  bool later_number_ = false;         // whether one past those kept is a number
  std::unique_ptr<char[]> unquoted_;  // the text of quoted fields with "" inside
  std::string error_;
  bool singles_;
};

// How the rows are written: tab-separated (--table) or as CSV (--csv).
enum class TableFormat { kTabs, kCsv };

// `name` as a field of a row: a tab-separated row cannot hold a tab, and a CSV field holding a
// comma, a quote or blanks at its ends is quoted. The result may be a view of `scratch`.
std::string_view name_field(std::string_view name, TableFormat format, std::string& scratch);

// The table mode: `args` are the options and files that follow --table or --csv. Returns the
// exit status: 0 when every line was reduced, 1 when a line or a file failed, 2 for a usage
// error.
int run_table(TableFormat format, int argc, const char* const* args);

#endif  // ZENICORR_TABLE_H_
