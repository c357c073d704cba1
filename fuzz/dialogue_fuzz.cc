// Feeds arbitrary bytes through the whole dialogue in memory and checks what must hold for
// any input: every pass writes the banner and, once it has its four answers, its results;
// the output ends with a line end; and each word's number is what a plain reading of its
// decimal prefix gives. The same bytes, taken as doubles, must print as printf prints them.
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
#include "dialogue.h"
#include "file_with_bytes.h"
#include "plain_decimal.h"
#include "to_fixed.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool space(char c) { return std::strchr(" \t\n\r\v\f", c) && c != '\0'; }

// The number of a word, read the plain way: cut the longest decimal prefix, hand it to strtod.
double reference(const std::string& word) {
  return std::strtod(word.substr(0, plain_decimal_prefix(word)).c_str(), nullptr);
}

void check_dialogue(const uint8_t* data, size_t size, size_t in_size) {
  const int in = file_with_bytes({reinterpret_cast<const char*>(data), size}),
            out = file_with_bytes("");
  auto con = std::make_unique<Console>(in, out, in_size);
  dialogue(*con);
  con->flush();
  const std::string text = read_all(out);
  close(in);
  close(out);

  const size_t passes = count(text, "zenicorr - Computes:\n");
  const size_t results = count(text, "\nB.C. = ");
  check(text.starts_with("zenicorr - Computes:\n"), "the output starts with the banner");
  check(results == passes || results + 1 == passes, "each complete pass writes its results");
  check(count(text, "\nREF: Sup.Notes,1st edition,TORVANEL,pp.385-386.\n") == results,
        "each result line is followed by the reference");
  check(count(text, "\nEnter 1 to continue or 0 to exit:\n") == results,
        "each result is followed by the closing question");
  check(text.ends_with("\n"), "the output ends with a line end");
}

void check_numbers(const uint8_t* data, size_t size, size_t in_size) {
  std::vector<std::string> words;
  // A UTF-8 byte order mark at the very start is no part of the first word.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool mark = text.starts_with("\xEF\xBB\xBF");
  for (size_t i = mark ? 3 : 0; i < size;) {
    while (i < size && space(data[i])) ++i;
    const size_t start = i;
    while (i < size && !space(data[i])) ++i;
    if (i > start) words.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
  }
  const int in = file_with_bytes({reinterpret_cast<const char*>(data), size}),
            out = file_with_bytes("");
  auto con = std::make_unique<Console>(in, out, in_size);
  size_t n = 0;
  for (std::optional<double> value; (value = con->read_number()); ++n) {
    check(n < words.size(), "no more words than the input holds");
    const double expected = reference(words[n]);
    check(*value == expected && std::signbit(*value) == std::signbit(expected),
          "a word's number is its decimal prefix");
  }
  check(n == words.size(), "every word is read");
  close(in);
  close(out);
}

// Each 8 bytes as a double: to_fixed() must write what printf's "%f" writes (but "nan" for every
// NaN).
void check_fixed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
    double x;
    std::memcpy(&x, data + i, sizeof x);
    char ours[kFixedMax], theirs[kFixedMax + 8];
    const size_t n = to_fixed(x, ours) - ours;
    if (std::isnan(x))
      std::strcpy(theirs, "nan");
    else
      std::snprintf(theirs, sizeof theirs, "%f", x);
    check(std::string_view(ours, n) == theirs, "a number prints as printf prints it");
  }
}

}  // namespace

// The first byte sets how much of the input one read takes, so that the ends of reads fall
// everywhere in words and answers; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t in_size = data[0] < 128 ? 2 + data[0] % 32 : Console::kBufferSize;
  check_dialogue(data + 1, size - 1, in_size);
  check_numbers(data + 1, size - 1, in_size);
  check_fixed(data, size);
  return 0;
}
