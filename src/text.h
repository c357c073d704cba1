// The bytes of text as every reader of the program sees them: white space, digits and the
// byte order mark.
#ifndef ZENICORR_TEXT_H_
#define ZENICORR_TEXT_H_

#include <string_view>

// The white space of scanf's "%s" and "%d" in the C locale, which separates the dialogue's
// words and the table's fields. `c` is a byte, as char or as unsigned char, or -1.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a digit, and 10 or more for any other byte (or -1).
constexpr unsigned digit_value(int c) { return static_cast<unsigned>(c) - unsigned{'0'}; }

// The UTF-8 byte order mark, which Windows Notepad writes at the start of a file. There it is
// no part of the text; anywhere else it is text like any other.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether the start of an input, `start` being all of it that has come so far, may still turn
// out to be a byte order mark when more comes: the reader must wait for more before it says.
constexpr bool may_become_byte_order_mark(std::string_view start) {
  return start.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(start);
}

// Whether `text` starts with the mark.
constexpr bool starts_with_byte_order_mark(std::string_view text) {
  return text.starts_with(kByteOrderMark);
}

#endif  // ZENICORR_TEXT_H_
