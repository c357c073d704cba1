// The loop over the files of a run and over the records of each, and where its messages
// stand: "zenicorr: FILE:LINE: why", after the rows written before it.
#ifndef ZENICORR_RECORD_LOOP_H_
#define ZENICORR_RECORD_LOOP_H_

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "fail.h"
#include "line_reader.h"
#include "record_parser.h"
#include "system.h"

class Writer;

// The warnings of one file shown at the most, a screenful: a file of altitudes read as zenith
// angles warns on every line, and a million such lines are read faster than they are told.
constexpr long kWarningsShown = 20;

// What the warnings of a file not shown leave to say, when `warned` lines were warned of.
void tell_not_shown(Writer& out, std::string_view file, long warned);

// Reports one failure of a file (`line` 0) or of one of its lines: "zenicorr: FILE:LINE: why".
// The rows before it are written first, so that where the two streams meet the message
// stands in its place, and the work the writer holds is done, so that the messages of that
// work stand before it. A writer with a sink hands the message to it instead.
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
    } else if (p.kind == Record::kBadOption) {
      report_at(out, file, start, p.error);  // the same for every line: the file is not read
      return false;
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

#endif  // ZENICORR_RECORD_LOOP_H_
