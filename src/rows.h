// What the modes that read records from files and write rows share: their common options, the
// reading of each file in turn and of its records, the message for a failure of a file or of
// one of its lines, the name as a field of a row and the figures for a decimal-comma
// spreadsheet.
#ifndef ZENICORR_ROWS_H_
#define ZENICORR_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "line_reader.h"
#include "record_parser.h"
#include "system.h"

class Writer;

// How the rows are written: tab-separated (--table) or as CSV (--csv).
enum class TableFormat { kTabs, kCsv };

// The options every mode that reads records takes.
struct RowOptions {
  TableFormat format = TableFormat::kTabs;
  bool decimal_comma = false;  // ';' between fields and a comma for the decimal point
  bool altitudes = false;      // the angles are altitudes above the horizon
  bool strict = false;         // a figure that cannot describe the sky fails its line
  bool separator_set = false;
  Separator separator = Separator::kBlank;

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

// Whether the options taken go together: 0, or the status 2 once reported.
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
      if (taken == OptionTaken::kBad) return 2;
      if (taken == OptionTaken::kNotOurs) {
        report(arg, "no such option of " + std::string(mode) + std::string(usage));
        return 2;
      }
    }
  }
  if (files.empty()) files.push_back("-");
  return check_row_options(options, usage);
}

// The warnings of one file shown at the most, a screenful: a file of altitudes read as zenith
// angles warns on every line, and a million such lines are read faster than they are told.
constexpr long kWarningsShown = 20;

// What the warnings of a file not shown leave to say, when `warned` lines were warned of.
void tell_not_shown(Writer& out, std::string_view file, long warned);

// `name` as a field of a row: a tab-separated row cannot hold a tab, and a CSV field holding
// its separator, a quote or blanks at its ends is quoted. The result may be a view of
// `scratch`.
std::string_view name_field(std::string_view name, const RowOptions& options, std::string& scratch);

// Writes `x` after a semicolon, as --csv writes it with its decimal point a comma, for a
// spreadsheet whose decimal mark is a comma.
void print_decimal_comma(Writer& out, double x);

// Reports one failure of a file (`line` 0) or of one of its lines: "zenicorr: FILE:LINE: why".
// The rows before it are written first, so that where the two streams meet the message
// stands in its place.
void report_at(Writer& out, std::string_view file, long line, std::string_view why);

// Reports a line that was not read, or why the file ends; false when nothing follows it.
bool report_unread(Writer& out, std::string_view file, long number, const LineReader::Line& line);

// A record read on past the line it starts on.
struct LongRecord {
  Record parsed;
  long last;      // its last line
  bool reported;  // it failed, and was reported
};

// The rest of a record whose quoted field holds a line end, `open` being what its first line,
// `start`, parsed as: its lines are joined until the quotes close. Left open at the end of the
// file, or grown too long, it is reported here. (What the loop of read_records needs back is
// returned, not written through references, so that it keeps its own counts in registers.)
[[gnu::cold]] LongRecord read_record_on(Writer& out, LineReader& reader, RecordParser& parser,
                                        std::string_view file, const Record& open, long start);

// Reads the records of one file through `parser`, separated as `options` say or as its first
// line shows, handing each observation to `take(parsed, line_number)`, which says whether it
// was taken; a bad line is reported and the rest is read. False when a line or the file
// failed.
template <typename Take>
bool read_records(Writer& out, RecordParser& parser, int fd, std::string_view file,
                  const RowOptions& options, Take take) {
  LineReader reader(fd, kMaxRecordBytes, &out);
  if (options.separator_set)
    parser.start_file(options.separator);
  else
    parser.start_file();
  bool ok = true;
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.next_line();
    if (line.kind != LineReader::Line::kText) {
      if (line.kind == LineReader::Line::kEnd) return ok;
      ok = false;
      if (!report_unread(out, file, number, line)) return false;
      parser.pass_over();
      continue;
    }
    const long start = number;  // of the record, which messages name
    Record p = parser.parse(line.text, number);
    if (p.kind == Record::kBad && parser.quote_open()) {
      const LongRecord record = read_record_on(out, reader, parser, file, p, start);
      p = record.parsed;
      number = record.last;
      ok &= !record.reported;
    }
    if (p.kind == Record::kObservation) {
      ok &= take(p, start);
    } else if (p.kind == Record::kBad) {
      report_at(out, file, start, p.error);
      ok = false;
    }
  }
}

// What messages call standard input.
constexpr std::string_view kStandardInputName = "standard input";

// Reads each of `files` in turn, standard input for "-", through `read(fd, name)`, which
// says whether all of it was read; a file that cannot be opened is reported and the next is
// read. False when any failed.
template <typename Read>
bool read_files(Writer& out, const std::vector<const char*>& files, Read read) {
  bool ok = true;
  for (const char* file : files) {
    if (std::string_view(file) == "-") {
      ok &= read(kStandardInput, kStandardInputName);
      continue;
    }
    const Opened opened = open_to_read(file);
    if (opened.fd < 0) {
      report_at(out, file, 0, "cannot open: " + error_text(opened.error));
      ok = false;
      continue;
    }
    ok &= read(opened.fd, file);
    close_file(opened.fd);
  }
  return ok;
}

#endif  // ZENICORR_ROWS_H_
