#include "console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decimal.h"
#include "fail.h"
#include "system.h"
#include "text.h"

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
    return !in_started_ && may_become_byte_order_mark(std::string_view(in_.get(), in_end_));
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
      out_.end_line_now();
      fail("read error", t.error);
    }
    // End of input is final, as with stdio: a terminal is not asked a second time.
    in_ended_ = t.bytes == 0;
    in_end_ += t.bytes;
    in_[in_end_] = kEndMark;
  }
  if (!in_started_) {
    in_started_ = true;
    if (starts_with_byte_order_mark(std::string_view(in_.get(), in_end_))) {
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
    const std::string prompt = out_.take_unended_line();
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

// The input from the read position on, refilled as it is read.
struct Console::Source {
  Console& con;
  int peek() { return con.peek(); }
  void advance() { ++con.in_pos_; }
};

double Console::read_any_number() {
  Source in{*this};
  const ScannedDecimal d = scan_decimal(in);
  // The rest of the word, an `e` without digits included, is dropped.
  for (int c = peek(); c >= 0 && !is_space(c); c = peek()) ++in_pos_;
  return d.any_digit ? d.value : 0;
}

double Console::read_short_number() {
  // The word of a batch, all already in the buffer, whose end mark stops the sweep.
  const char* p = in_.get() + in_pos_;
  const double value = scan_short_decimal<true>(p, nullptr);
  // The end mark is not white space: a word that runs to the end of the buffer may go on.
  if (std::isnan(value) || !is_space(*p)) return kNotTaken;
  in_pos_ = p - in_.get();
  return value;
}

Answer Console::read_answer() {
  skip_space();
  int c = peek();
  if (c < 0) return Answer::kEnd;
  const bool negative = c == '-';
  const std::size_t sign = c == '+' || c == '-';
  // Without a digit there is no integer, and the sign stays in the input with the rest.
  if (digit_value(peek(sign)) >= 10) return Answer::kNotAnInteger;
  in_pos_ += sign;
  bool seen_nonzero = false, is_one = false;
  for (c = peek(); digit_value(c) < 10; ++in_pos_, c = peek()) {
    if (seen_nonzero) {
      is_one = false;
    } else if (c != '0') {
      seen_nonzero = true;
      is_one = c == '1';
    }
  }
  return is_one && !negative ? Answer::kOne : Answer::kOther;
}
