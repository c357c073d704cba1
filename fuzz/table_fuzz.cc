// Feeds arbitrary bytes through the table mode's reading in memory, with columns named on the
// command line as the first byte chooses, and checks what must hold for any input: every line read,
// and every record of lines a quoted field joins, is at most the longest taken; a message never
// carries a control character; each row's numbers are finite; a line reads as it does after a
// blank, which no line read in one pass starts with. Then the same bytes taken as words, four to a
// line: a line is a row exactly when each of its words is a whole decimal number, and then each
// number is what the dialogue reads for the same word, so its figures are the dialogue's. The same
// words once more, after a name of up to two words, in each layout a file may have (white space,
// tabs, commas, semicolons with decimal commas, and a header naming the columns in an order the
// bytes choose): each gives the same row, or none.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "decimal.h"
#include "file_with_bytes.h"
#include "line_reader.h"
#include "plain_decimal.h"
#include "record_parser.h"
#include "table.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool space(char c) { return std::strchr(" \t\n\r\v\f", c) && c != '\0'; }

// Whether `word` is a decimal number from its first byte to its last, read the plain way.
bool whole_number(const std::string& word) {
  return !word.empty() && plain_decimal_prefix(word) == word.size();
}

// The dialogue's value for each word.
std::vector<double> dialogue_values(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  const int in = file_with_bytes(text), out = file_with_bytes("");
  auto con = std::make_unique<Console>(in, out);
  std::vector<double> values;
  while (const std::optional<double> v = con->read_number()) values.push_back(*v);
  close(in);
  close(out);
  return values;
}

bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// The line read in one pass, where it is plain, against the fields' reading of it: a second
// parser reads each line of the same file after a blank (and each record joined on past a
// line end, `more`, after a blank).
void check_as_after_a_blank(const Record& p, RecordParser& after, std::string_view line,
                            long number, bool more = false) {
  const std::string after_blank = " " + std::string(line);
  const Record q = more ? after.parse_more(after_blank, number) : after.parse(after_blank, number);
  check(p.kind == q.kind && p.name == q.name && p.error == q.error && same(p.alpha1, q.alpha1) &&
            same(p.alpha2, q.alpha2) && same(p.m1, q.m1) && same(p.m2, q.m2),
        "a line reads as it does after a blank");
}

// Columns as --columns names them, by name and by number, which the first byte chooses.
const std::vector<ColumnChoice> kChoices[] = {
    {},
    {{Role::kAlpha1, "z1", 0}, {Role::kAlpha2, "z2", 0}},
    {{Role::kName, "", 1},
     {Role::kAlpha1, "", 2},
     {Role::kAlpha2, "", 3},
     {Role::kM1, "", 4},
     {Role::kM2, "", 5}},
    {{Role::kAirmass1, "x1", 0},
     {Role::kAirmass2, "x2", 0},
     {Role::kM1, "mag1", 0},
     {Role::kM2, "mag2", 0}},
    {{Role::kM1, "", 4}},
};

void check_lines(const uint8_t* data, size_t size, size_t max, unsigned choice) {
  const int fd = file_with_bytes({reinterpret_cast<const char*>(data), size});
  LineReader reader(fd, max);
  RecordParser parser, after;
  const auto& columns = kChoices[choice % (sizeof kChoices / sizeof kChoices[0])];
  parser.choose_columns(columns);
  after.choose_columns(columns);
  parser.start_file();
  after.start_file();
  for (long number = 1;; ++number) {
    const LineReader::Line line = reader.next_line();
    if (line.kind != LineReader::Line::kText && line.kind != LineReader::Line::kTooLong) break;
    if (line.kind == LineReader::Line::kTooLong) {
      parser.pass_over();
      after.pass_over();
      continue;
    }
    check(line.text.size() <= max, "a line handed over is at most the longest taken");
    check(line.text.find('\n') == line.text.npos, "a line holds no line end");
    const long start = number;
    Record p = parser.parse(line.text, number);
    check_as_after_a_blank(p, after, line.text, number);
    // A quoted field that holds line ends: its record is read on, as the table mode reads it.
    bool passed_over = false;
    while (p.kind == Record::kBad && parser.quote_open()) {
      check(after.quote_open(), "a quote left open after a blank too");
      const LineReader::Line more = reader.extend_line();
      if (more.kind == LineReader::Line::kTooLong) {
        check(more.text.size() <= max, "a line handed over is at most the longest taken");
        check(parser.continues_quote(more.text) == after.continues_quote(more.text),
              "a line continues a quote as it does for the parser after a blank");
        parser.pass_over();
        after.pass_over();
        passed_over = true;
        ++number;
        break;
      }
      if (more.kind != LineReader::Line::kText) break;
      ++number;
      check(more.text.size() <= max, "a record handed over is at most the longest taken");
      p = parser.parse_more(more.text, start);
      check_as_after_a_blank(p, after, more.text, start, true);
    }
    if (p.kind == Record::kBadOption) break;  // the file is not read
    if (passed_over || p.kind == Record::kNothing) continue;
    if (p.kind == Record::kBad) {
      check(!p.error.empty(), "a bad line says why");
      for (char c : p.error) {
        const auto u = static_cast<unsigned char>(c);
        check(u >= 0x20 && u != 0x7F, "a message carries no control character");
      }
    } else if (p.kind == Record::kObservation) {
      for (double x : {p.alpha1, p.alpha2, p.m1, p.m2})
        check(std::isfinite(x), "a row's numbers are finite");
    }
  }
  close(fd);
}

// The words of the input, split at white space, but those holding a byte of `special`, which
// has a meaning of its own in a line.
std::vector<std::string> words_of(const uint8_t* data, size_t size, const char* special) {
  std::vector<std::string> words;
  for (size_t i = 0; i < size;) {
    while (i < size && space(data[i])) ++i;
    const size_t start = i;
    while (i < size && !space(data[i])) ++i;
    std::string w(reinterpret_cast<const char*>(data) + start, i - start);
    if (!w.empty() && w.find_first_of(special) == w.npos) words.push_back(w);
  }
  return words;
}

void check_words(const uint8_t* data, size_t size) {
  const std::vector<std::string> words = words_of(data, size, "\",");
  RecordParser parser;
  for (size_t k = 0; k + 4 <= words.size(); k += 4) {
    const std::vector<std::string> four(words.begin() + k, words.begin() + k + 4);
    const std::string line = four[0] + " " + four[1] + " " + four[2] + " " + four[3];
    if (four[0][0] == '#') continue;  // a comment
    parser.start_file(Separator::kBlank);
    const Record p = parser.parse(line, 2);
    const std::vector<double> dialogue = dialogue_values(four);
    bool numbers = true;
    for (int j = 0; j < 4; ++j) numbers &= whole_number(four[j]) && std::isfinite(dialogue[j]);
    check((p.kind == Record::kObservation) == numbers,
          "a line is a row exactly when its words are whole finite numbers");
    if (p.kind != Record::kObservation) continue;
    check(p.name.empty(), "four numbers have no name");
    const double ours[] = {p.alpha1, p.alpha2, p.m1, p.m2};
    for (int j = 0; j < 4; ++j) {
      check(same(ours[j], dialogue[j]), "a row's number is the dialogue's for the same word");
    }
  }
}

// Whether the words, as a name, are a number: a name that must then be quoted.
bool number_name(const std::vector<std::string>& name) {
  for (const std::string& w : name) {
    if (!whole_number(w)) return false;
  }
  return !name.empty();
}

// Whether a name of several words typed in white space ends in one that reads as a number,
// which is then as likely a field too many: such a name is quoted.
bool ends_in_a_number(const std::vector<std::string>& name) {
  return name.size() >= 2 && read_field_number(name.back()).verdict != FieldNumber::kNotANumber;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i ? separator : "") + words[i];
  return text;
}

void check_layouts(const uint8_t* data, size_t size) {
  const std::vector<std::string> words = words_of(data, size, "\",;#");
  RecordParser parser;
  size_t k = 0;
  for (size_t round = 0; k + 4 <= words.size(); ++round) {
    const size_t name_words = round % 3 <= words.size() - k - 4 ? round % 3 : 0;
    const std::vector<std::string> name(words.begin() + k, words.begin() + k + name_words);
    k += name_words;
    const std::vector<std::string> four(words.begin() + k, words.begin() + k + 4);
    k += 4;
    const std::vector<double> dialogue = dialogue_values(four);
    bool numbers = true;
    for (int j = 0; j < 4; ++j) numbers &= whole_number(four[j]) && std::isfinite(dialogue[j]);
    std::vector<std::string> decimal_commas = four;
    for (std::string& w : decimal_commas) {
      if (const auto point = w.find('.'); point != w.npos) w[point] = ',';
    }
    const std::string blank_name = joined(name, " ");
    struct Layout {
      Separator separator;
      std::string header, line;
      bool row;
    };
    std::vector<Layout> layouts = {
        {Separator::kBlank, "", joined(name, " ") + (name.empty() ? "" : "  ") + joined(four, " "),
         numbers && !number_name(name) && !ends_in_a_number(name)},
        {Separator::kTab, "", (name.empty() ? "" : blank_name + "\t") + joined(four, "\t"),
         numbers && !(name.size() == 1 && number_name(name))},
        {Separator::kComma, "", (name.empty() ? "" : blank_name + " , ") + joined(four, ","),
         numbers && !(name.size() == 1 && number_name(name))},
        {Separator::kSemicolon, "",
         (name.empty() ? "" : blank_name + ";") + joined(decimal_commas, ";") + ";;",
         numbers && !(name.size() == 1 && number_name(name))},
    };
    // A header naming the columns in an order of the bytes' choosing, with notes among them.
    std::vector<std::string> columns = {"alpha1", "alpha2", "m1", "m2", "Name", "notes"};
    const std::vector<std::string> cells = {decimal_commas[0], decimal_commas[1], decimal_commas[2],
                                            decimal_commas[3], blank_name,        "a note"};
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    for (size_t j = order.size() - 1; j > 0; --j)
      std::swap(order[j], order[(k + dialogue.size() + j * 7 + name_words) % (j + 1)]);
    std::vector<std::string> header, line;
    for (int j : order) {
      header.push_back(columns[j]);
      line.push_back(cells[j]);
    }
    layouts.push_back({Separator::kSemicolon, joined(header, ";"), joined(line, ";"), numbers});
    for (const Layout& layout : layouts) {
      if (layout.line.empty() || layout.line[0] == '#') continue;
      parser.start_file(layout.separator);
      if (!layout.header.empty())
        check(parser.parse(layout.header, 1).kind == Record::kHeader, "a header is read");
      const Record p = parser.parse(layout.line, 2);
      check((p.kind == Record::kObservation) == layout.row,
            "a line of each layout is a row exactly when its numbers are whole finite numbers "
            "and its name is no number alone");
      if (p.kind != Record::kObservation) continue;
      check(p.name == blank_name, "a row's name is the name as written");
      const double ours[] = {p.alpha1, p.alpha2, p.m1, p.m2};
      for (int j = 0; j < 4; ++j) {
        check(ours[j] == dialogue[j] && std::signbit(ours[j]) == std::signbit(dialogue[j]),
              "a row's number in each layout is the dialogue's for the same word");
      }
    }
  }
}

}  // namespace

// The first byte sets the longest line taken, so that the ends of lines and of reads meet
// the limit everywhere; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t max = data[0] < 128 ? 1 + data[0] % 64 : kMaxRecordBytes;
  check_lines(data + 1, size - 1, max, data[0] / 64);
  check_words(data + 1, size - 1);
  check_layouts(data + 1, size - 1);
  return 0;
}
