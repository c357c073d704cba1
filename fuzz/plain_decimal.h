// The fuzz targets' own reading of a decimal number, the plain way, to check the program's
// against.
#ifndef ZENICORR_FUZZ_PLAIN_DECIMAL_H_
#define ZENICORR_FUZZ_PLAIN_DECIMAL_H_

#include <cstddef>
#include <string>

// The length of the longest decimal number that `word` starts with: a sign, digits with a
// point among them, and an exponent only where a digit follows its e and sign; 0 for none.
inline std::size_t plain_decimal_prefix(const std::string& word) {
  std::size_t i = 0, digits = 0;
  auto run = [&] {
    std::size_t n = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++n;
    return n;
  };
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  digits += run();
  if (i < word.size() && word[i] == '.') ++i, digits += run();
  if (digits == 0) return 0;
  const std::size_t end = i;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (run() > 0) return i;
  }
  return end;
}

#endif  // ZENICORR_FUZZ_PLAIN_DECIMAL_H_
