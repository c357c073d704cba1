// What the modes that read records from files and write rows share: the reading of each file
// in turn and of its records, the message for a failure of a file or of one of its lines, and
// the name as a field of a row.
#ifndef ZENICORR_ROWS_H_
#define ZENICORR_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "records.h"
#include "system.h"

class Writer;

// How the rows are written: tab-separated (--table) or as CSV (--csv).
enum class TableFormat { kTabs, kCsv };

// `name` as a field of a row: a tab-separated row cannot hold a tab, and a CSV field holding
// a comma, a quote or blanks at its ends is quoted. The result may be a view of `scratch`.
std::string_view name_field(std::string_view name, TableFormat format, std::string& scratch);

// Reports one failure of a file (`line` 0) or of one of its lines: "zenicorr: FILE:LINE: why".
// The rows before it are written first, so that where the two streams meet the message
// stands in its place.
void report_at(Writer& out, std::string_view file, long line, std::string_view why);

// Reads the records of one file through `parser`, handing each observation to
// `take(parsed, line_number)`; a bad line is reported and the rest is read. False when a line
// or the file failed.
template <typename Take>
bool read_records(Writer& out, LineParser& parser, int fd, std::string_view file, Take take) {
  LineReader reader(fd, kMaxLine, &out);
  bool ok = true, first = true;
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.next_line();
    switch (line.kind) {
      case LineReader::Line::kText:
        break;
      case LineReader::Line::kTooLong:
        report_at(out, file, number, "a line of more than " + std::to_string(kMaxLine) + " bytes");
        ok = first = false;
        continue;
      case LineReader::Line::kEnd:
        return ok;
      case LineReader::Line::kOddByte:
        report_at(out, file, 0, "ends in the middle of a UTF-16 character");
        return false;
      case LineReader::Line::kReadError:
        report_at(out, file, 0, "read error: " + error_text(line.error));
        return false;
    }
    const ParsedLine p = parser.parse(line.text, first);
    if (p.kind == ParsedLine::kNothing) continue;
    first = false;
    if (p.kind == ParsedLine::kObservation) {
      take(p, number);
    } else if (p.kind == ParsedLine::kBad) {
      report_at(out, file, number, p.error);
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
