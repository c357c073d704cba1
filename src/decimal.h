// The decimal grammar of every number the program reads: an optional sign, digits with at
// most one point among them (at least one digit), and an optional exponent, `e` or `E`, its
// own sign and digits. Decimal only: no "inf", "nan" or hexadecimal. The value is the double
// nearest to the text, for any number of digits. The dialogue takes the longest such prefix
// of a word, the table a field only when the grammar fills it; both go through the one
// scanner below, over a source of bytes of their own.
#ifndef ZENICORR_DECIMAL_H_
#define ZENICORR_DECIMAL_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "text.h"
#include "to_double.h"

// Stands for "not read here" where a double is returned: no number reads as a NaN.
constexpr double kNotTaken = std::numeric_limits<double>::quiet_NaN();

// The common number, read in one sweep of contiguous bytes: a sign and up to 19 digits with a
// point among them, no exponent. From `p`, it stops at the first byte that is no part of such
// a number (`p` is left there) and returns its value; kNotTaken when the number is longer, has
// no digit or is not correctly rounded by one operation, for scan_decimal to read. Without
// `kEndMarked` it stops at `end`; with it, the bytes are known to end in one that is neither a
// digit, a sign nor a point, `end` is not looked at and the sweep compares no positions, as the
// console's buffer with its end mark allows (BM_ReadNumber, bench/zenicorr_bench.cc).
template <bool kEndMarked>
inline double scan_short_decimal(const char*& p, const char* end) {
  const auto more = [&](const char* q) { return kEndMarked || q < end; };
  const bool negative = more(p) && *p == '-';
  if (more(p) && (*p == '-' || *p == '+')) ++p;
  std::uint64_t n = 0;
  int digits = 0, decimals = 0;
  for (unsigned d; more(p) && (d = digit_value(*p)) < 10; ++p, ++digits) n = n * 10 + d;
  if (more(p) && *p == '.') {
    for (unsigned d; more(++p) && (d = digit_value(*p)) < 10; ++decimals) n = n * 10 + d;
  }
  if (digits + decimals == 0 || digits + decimals > 19) return kNotTaken;
  const double magnitude = to_double_quickly(n, -decimals);
  return negative ? -magnitude : magnitude;
}

// What scan_decimal read.
struct ScannedDecimal {
  double value;        // 0 when no digit was read
  bool any_digit;      // whether the text started with a number at all
  bool open_exponent;  // whether an `e` and its sign were taken with no digit after them:
                       // they are no part of the number, which ends before the `e`
};

// Reads the longest decimal number from `in`, whatever its length, taking each byte of it,
// and stops at the first byte that is not part of it. Past an `e` it takes the `e` and a sign
// before it knows whether a digit follows (`open_exponent` says so afterwards): a stream
// cannot look back. `Source` gives `int peek()`, the next byte as unsigned char or -1 at the
// end, and `void advance()`.
template <typename Source>
ScannedDecimal scan_decimal(Source& in) {
  // Kept as sign, significant digits and a power of ten, so that a number of any length is
  // converted whole in bounded memory.
  DecimalDigits digits;
  bool negative = false, negative_exponent = false, open_exponent = false;
  int c = in.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.advance();
    c = in.peek();
  }
  for (; digit_value(c) < 10; in.advance(), c = in.peek()) digits.take(static_cast<char>(c), true);
  if (c == '.') {
    in.advance();
    for (c = in.peek(); digit_value(c) < 10; in.advance(), c = in.peek())
      digits.take(static_cast<char>(c), false);
  }
  if (!digits.any()) return {0, false, false};
  if (c == 'e' || c == 'E') {
    in.advance();
    c = in.peek();
    negative_exponent = c == '-';
    if (c == '+' || c == '-') {
      in.advance();
      c = in.peek();
    }
    open_exponent = digit_value(c) >= 10;
    for (; digit_value(c) < 10; in.advance(), c = in.peek())
      digits.take_exponent(static_cast<char>(c));
  }
  return {to_double(digits.decimal(negative, negative_exponent)), true, open_exponent};
}

// Whether `text` is digits with at most one point among them, at least one digit: no sign, no
// exponent (the forms of a Julian Date, or of a part of a sexagesimal angle).
constexpr bool is_unsigned_decimal(std::string_view text) {
  bool digit = false, point = false;
  for (char c : text) {
    if (digit_value(c) < 10) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A field read as a number: a decimal number must fill the whole field.
struct FieldNumber {
  enum Verdict { kNumber, kNotANumber, kTooLarge } verdict;
  double value;
};
FieldNumber read_field_number(std::string_view field);

#endif  // ZENICORR_DECIMAL_H_
