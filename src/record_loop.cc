/*
 * Words and places the messages about a file's records, and reads on where a quoted field runs
 * over a line end. Messages pass through report_at, which hands them to the writer's sink if it
 * has one and otherwise flushes the rows first. read_record_on gives back the finished record, or
 * an empty one already reported, with the last line it used, from which the caller goes on
 * counting.
 */
#include "record_loop.h"

#include "fail.h"
#include "writer.h"

void tell_not_shown(Writer& out, std::string_view file, long warned) {
  // With 23 lines warned of, 3 are told as not shown; with 20 or fewer nothing is said, so a
  // caller passing 0 keeps it silent.
  if (warned > kWarningsShown) {
    report_at(out, file, 0,
              "warning: " + std::to_string(warned - kWarningsShown) +
                  " more lines whose figures cannot describe the sky (--strict names each)");
  }
}

void report_at(Writer& out, std::string_view file, long line, std::string_view why) {
  if (HeldWork* held = out.held()) held->finish_held();
  if (MessageSink* sink = out.sink()) return sink->take(file, line, why);
  out.flush();
  report(line > 0 ? std::string(file) + ':' + std::to_string(line) : std::string(file), why);
}

bool report_unread(Writer& out, std::string_view file, long number, const LineReader::Line& line) {
  switch (line.kind) {
    case LineReader::Line::kTooLong:
      report_at(out, file, number,
                "a line of more than " + std::to_string(kMaxRecordBytes) + " bytes");
      return true;
    case LineReader::Line::kOddByte:
      report_at(out, file, 0, "ends in the middle of a UTF-16 character");
      return false;
    case LineReader::Line::kReadError:
      report_at(out, file, 0, "read error: " + error_text(line.error));
      return false;
    case LineReader::Line::kText:
    case LineReader::Line::kEnd:
      break;
  }
  return false;
}

LongRecord read_record_on(Writer& out, LineReader& reader, RecordParser& parser,
                          std::string_view file, const Record& open, long start) {
  Record p = open;
  long number = start;
  LineReader::Line more{};
  for (;;) {
    more = reader.extend_line();
    if (more.kind != LineReader::Line::kText) break;
    ++number;
    p = parser.parse_more(more.text, start);
    if (!(p.kind == Record::kBad && parser.quote_open())) return {p, number, false};
  }
  const Record nothing = record_of(Record::kNothing);
  if (more.kind != LineReader::Line::kTooLong) {
    // The end of the file, or why it came, which the next line read then says.
    std::string why(p.error);
    constexpr std::string_view kOpen = "a quote is not closed";
    if (const auto at = why.find(kOpen); at != why.npos)
      why.insert(at + kOpen.size(), " before the end of the file");
    report_at(out, file, start, why);
    return {nothing, number, true};
  }
  bool still_open = true;
  for (;;) {
    ++number;
    still_open = parser.continues_quote(more.text);
    if (!still_open) break;
    more = reader.next_line();
    if (more.kind != LineReader::Line::kText && more.kind != LineReader::Line::kTooLong) break;
  }
  parser.pass_over();
  report_at(out, file, start,
            "a record of more than " + std::to_string(kMaxRecordBytes) + " bytes, " +
                (still_open ? std::string("to the end of the file (a quote is not closed)")
                            : "to line " + std::to_string(number) +
                                  " (a quoted field holds its line ends)"));
  return {nothing, number, true};
}
