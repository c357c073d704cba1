// Feeds arbitrary bytes through the table mode's reading in memory and checks what must hold
// for any input: every line read is at most the longest taken; a message never carries a
// control character; each row's numbers are finite; a line reads as it does after a blank,
// which no line read in one pass starts with. Then the same bytes taken as words, four
// to a line: a line is a row exactly when each of its words is a whole decimal number, and
// then each number is what the dialogue reads for the same word, so its figures are the
// dialogue's.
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
#include "records.h"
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

// The line read in one pass, where it is plain, against the fields' reading of it.
void check_as_after_a_blank(LineParser& parser, std::string_view line, bool first) {
  const ParsedLine p = parser.parse(line, first);
  const std::string name(p.name), error(p.error);
  const std::string after_blank = " " + std::string(line);
  const ParsedLine q = parser.parse(after_blank, first);
  check(p.kind == q.kind && name == q.name && error == q.error && same(p.alpha1, q.alpha1) &&
            same(p.alpha2, q.alpha2) && same(p.m1, q.m1) && same(p.m2, q.m2),
        "a line reads as it does after a blank");
}

void check_lines(const uint8_t* data, size_t size, size_t max) {
  const int fd = file_with_bytes({reinterpret_cast<const char*>(data), size});
  LineReader reader(fd, max);
  LineParser parser;
  bool first = true;
  for (;;) {
    const LineReader::Line line = reader.next_line();
    if (line.kind != LineReader::Line::kText && line.kind != LineReader::Line::kTooLong) break;
    if (line.kind == LineReader::Line::kTooLong) continue;
    check(line.text.size() <= max, "a line handed over is at most the longest taken");
    check(line.text.find('\n') == line.text.npos, "a line holds no line end");
    check_as_after_a_blank(parser, line.text, first);
    const ParsedLine p = parser.parse(line.text, first);
    if (p.kind == ParsedLine::kNothing) continue;
    first = false;
    if (p.kind == ParsedLine::kBad) {
      check(!p.error.empty(), "a bad line says why");
      for (char c : p.error) {
        const auto u = static_cast<unsigned char>(c);
        check(u >= 0x20 && u != 0x7F, "a message carries no control character");
      }
    } else if (p.kind == ParsedLine::kObservation) {
      for (double x : {p.alpha1, p.alpha2, p.m1, p.m2})
        check(std::isfinite(x), "a row's numbers are finite");
    }
  }
  close(fd);
}

void check_words(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  for (size_t i = 0; i < size;) {
    while (i < size && space(data[i])) ++i;
    const size_t start = i;
    while (i < size && !space(data[i])) ++i;
    std::string w(reinterpret_cast<const char*>(data) + start, i - start);
    // Quotes and commas have a meaning of their own in a line.
    if (!w.empty() && w.find_first_of("\",") == w.npos) words.push_back(w);
  }
  LineParser parser;
  for (size_t k = 0; k + 4 <= words.size(); k += 4) {
    const std::vector<std::string> four(words.begin() + k, words.begin() + k + 4);
    const std::string line = four[0] + " " + four[1] + " " + four[2] + " " + four[3];
    if (four[0][0] == '#') continue;  // a comment
    const ParsedLine p = parser.parse(line, false);
    const std::vector<double> dialogue = dialogue_values(four);
    bool numbers = true;
    for (int j = 0; j < 4; ++j) numbers &= whole_number(four[j]) && std::isfinite(dialogue[j]);
    check((p.kind == ParsedLine::kObservation) == numbers,
          "a line is a row exactly when its words are whole finite numbers");
    if (p.kind != ParsedLine::kObservation) continue;
    check(p.name.empty(), "four numbers have no name");
    const double ours[] = {p.alpha1, p.alpha2, p.m1, p.m2};
    for (int j = 0; j < 4; ++j) {
      check(same(ours[j], dialogue[j]), "a row's number is the dialogue's for the same word");
    }
  }
}

}  // namespace

// The first byte sets the longest line taken, so that the ends of lines and of reads meet
// the limit everywhere; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t max = data[0] < 128 ? 1 + data[0] % 64 : kMaxLine;
  check_lines(data + 1, size - 1, max);
  check_words(data + 1, size - 1);
  return 0;
}
