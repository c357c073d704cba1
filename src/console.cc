#include "console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fail.h"
#include "system.h"
#include "to_double.h"

namespace {

// The white space of scanf's "%s" and "%d" in the C locale.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value of a digit, and 10 or more for any other byte.
unsigned digit_value(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// The UTF-8 byte order mark, which Windows Notepad writes at the start of a file. There it is
// no part of the first answer; anywhere else it is text like any other.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void Console::put_long(std::string_view text) {
  while (kBufferSize - out_len_ < text.size()) {
    const std::size_t n = kBufferSize - out_len_;
    std::memcpy(out_.get() + out_len_, text.data(), n);
    out_len_ += n;
    text.remove_prefix(n);
    flush();
  }
  put(text);
}

void Console::flush() {
  const char* p = out_.get();
  const char* const end = p + out_len_;
  while (p < end) {
    const Transfer t = write_some(out_fd_, p, end - p);
    if (t.bytes < 0) fail("write error", t.error);
    p += t.bytes;
  }
  out_len_ = 0;
}

void Console::give_back_unread() {
  // A line editor reads a terminal, which has no offset to give back to.
  if (!editor_) give_back(in_fd_, in_end_ - in_pos_);
}

int Console::refill(std::size_t ahead) {
  std::memmove(in_.get(), in_.get() + in_pos_, in_end_ - in_pos_);
  in_end_ -= in_pos_;
  in_pos_ = 0;
  in_[in_end_] = kEndMark;
  // The first bytes, until they are seen to be a mark or not, are waited for even when less
  // would do: the answer "5" typed alone must not be waited on, a mark split across reads must
  // not be taken as text.
  const auto may_be_mark = [this] {
    return !in_started_ && kByteOrderMark.starts_with(std::string_view(in_.get(), in_end_)) &&
           in_end_ < kByteOrderMark.size();
  };
  while (!in_ended_ && (in_end_ <= ahead || may_be_mark())) {
    if (editor_) {
      read_typed_line();
      continue;
    }
    // The read may wait for the user, who must first see the question.
    flush();
    const Transfer t = read_some(in_fd_, in_.get() + in_end_, in_size_ - in_end_);
    if (t.bytes < 0) {
      // The question's line is ended first, as at the end of the input, so that the message
      // starts a line of its own. Whether that write succeeds matters less than the message.
      write_some(out_fd_, "\n", 1);
      fail("read error", t.error);
    }
    // End of input is final, as with stdio: a terminal is not asked a second time.
    in_ended_ = t.bytes == 0;
    in_end_ += t.bytes;
    in_[in_end_] = kEndMark;
  }
  if (!in_started_) {
    in_started_ = true;
    if (std::string_view(in_.get(), in_end_).starts_with(kByteOrderMark)) {
      in_pos_ = kByteOrderMark.size();
      return peek(ahead);
    }
  }
  return in_end_ > ahead ? static_cast<unsigned char>(in_[ahead]) : -1;
}

void Console::read_typed_line() {
  if (line_left_.empty()) {
    // The question, after the last line end, is handed to the editor, which shows it and can
    // draw it again; all before it is written now.
    const std::string_view pending(out_.get(), out_len_);
    const std::size_t question = pending.rfind('\n') + 1;  // 0 when there is none
    const std::string prompt(pending.substr(question));
    out_len_ = question;
    flush();
    const std::optional<std::string_view> line = editor_->read_line(prompt);
    if (!line) {
      in_ended_ = true;
      return;
    }
    line_left_ = *line;
  }
  const std::size_t n = std::min(line_left_.size(), in_size_ - in_end_);
  std::memcpy(in_.get() + in_end_, line_left_.data(), n);
  in_end_ += n;
  in_[in_end_] = kEndMark;
  line_left_.remove_prefix(n);
}

void Console::skip_space() {
  for (;;) {
    while (is_space(static_cast<unsigned char>(in_[in_pos_]))) ++in_pos_;
    if (in_pos_ < in_end_ || refill(0) < 0) return;
  }
}

double Console::read_any_number() {
  // The decimal prefix is kept as sign, significant digits and a power of ten, so that a word
  // of any length is converted whole in bounded memory.
  DecimalDigits digits;
  bool negative = false, negative_exponent = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++in_pos_;
    c = peek();
  }
  for (; is_digit(c); ++in_pos_, c = peek()) digits.take(static_cast<char>(c), true);
  if (c == '.') {
    ++in_pos_;
    for (c = peek(); is_digit(c); ++in_pos_, c = peek()) digits.take(static_cast<char>(c), false);
  }
  if (digits.any() && (c == 'e' || c == 'E')) {
    // An exponent counts only when a digit follows the e and its sign; the letters taken
    // here otherwise belong to the rest of the word, which is dropped all the same.
    ++in_pos_;
    c = peek();
    negative_exponent = c == '-';
    if (c == '+' || c == '-') {
      ++in_pos_;
      c = peek();
    }
    for (; is_digit(c); ++in_pos_, c = peek()) digits.take_exponent(static_cast<char>(c));
  }
  while (c >= 0 && !is_space(c)) {
    ++in_pos_;
    c = peek();
  }
  if (!digits.any()) return 0;
  return to_double(digits.decimal(negative, negative_exponent));
}

double Console::read_plain_number() {
  // The word of a batch: a sign, up to 19 digits with a point among them, and white space,
  // all already in the buffer. Anything else is left to the full reading.
  const char* p = in_.get() + in_pos_;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t n = 0;
  int digits = 0, decimals = 0;
  for (unsigned d; (d = digit_value(*p)) < 10; ++p, ++digits) n = n * 10 + d;
  if (*p == '.') {
    for (unsigned d; (d = digit_value(*++p)) < 10; ++decimals) n = n * 10 + d;
  }
  // The end mark is not white space: a word that runs to the end of the buffer may go on.
  if (!is_space(static_cast<unsigned char>(*p)) || digits + decimals == 0 || digits + decimals > 19)
    return kNotTaken;
  const double magnitude = to_double_quickly(n, -decimals);
  if (std::isnan(magnitude)) return kNotTaken;
  in_pos_ = p - in_.get();
  return negative ? -magnitude : magnitude;
}

Answer Console::read_answer() {
  skip_space();
  int c = peek();
  if (c < 0) return Answer::kEnd;
  const bool negative = c == '-';
  const std::size_t sign = c == '+' || c == '-';
  // Without a digit there is no integer, and the sign stays in the input with the rest.
  if (!is_digit(peek(sign))) return Answer::kNotAnInteger;
  in_pos_ += sign;
  bool seen_nonzero = false, is_one = false;
  for (c = peek(); is_digit(c); ++in_pos_, c = peek()) {
    if (seen_nonzero) {
      is_one = false;
    } else if (c != '0') {
      seen_nonzero = true;
      is_one = c == '1';
    }
  }
  return is_one && !negative ? Answer::kOne : Answer::kOther;
}
