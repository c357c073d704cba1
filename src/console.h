// The text console: answers read from one descriptor, the dialogue written to another.
#ifndef ZENICORR_CONSOLE_H_
#define ZENICORR_CONSOLE_H_

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "to_fixed.h"

// What the closing answer held.
enum class Answer {
  kOne,           // the integer 1, in any spelling: "1", "+1", "001"
  kOther,         // any other integer, of any length
  kNotAnInteger,  // no integer: nothing was taken, and the text stays for the next word
  kEnd,           // the end of the input
};

// Where typed lines come from when a person is at a terminal and a line editor is built in.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Shows `prompt` and returns the line typed after it, with its line end; nothing at the end
  // of the input. The line stays valid until the next call.
  virtual std::optional<std::string_view> read_line(const std::string& prompt) = 0;
};

// Both directions are buffered. Output is flushed whenever the program is about to wait for
// input, so a question is always visible before its answer is awaited, while a batch that is
// already waiting on the input costs one write per buffer, not one per question. A descriptor
// that fails ends the program, with "read error" or "write error" and the system's reason.
// Both buffers are on the heap, so that the console runs on the smallest of stacks.
class Console {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Input is read `in_size` bytes at a time at the most (at least 3: the closing answer
  // looks one byte past a sign, and the start of the input is looked at for a 3-byte mark).
  Console(int in_fd, int out_fd, std::size_t in_size = kBufferSize)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        in_size_(in_size < 3 ? 3 : in_size),
        in_(new char[in_size_ + 1]),
        out_(new char[kBufferSize]) {
    in_[0] = kEndMark;
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // From now on, input comes a line at a time from `editor` instead of the input descriptor,
  // and the question standing after the last line end written is the editor's prompt.
  void read_lines_from(LineEditor* editor) { editor_ = editor; }

  // Writes texts and numbers in turn, each number as printf's "%f" would.
  template <typename... Parts>
  void print(const Parts&... parts) {
    // Room for all the parts is made once, not for each of them: a check for each part took
    // BM_PrintPass (bench/zenicorr_bench.cc) 12% longer, and BM_Dialogue 6%, with g++ 12.
    if (kBufferSize - out_len_ >= (most(parts) + ...)) {
      // The position is kept in a local: stores of characters may alias any member, so one
      // kept in the console would be stored and loaded again around every part (1 to 2% of
      // BM_PrintPass and of a whole batch with g++ 12, 6% of BM_Dialogue with clang 14).
      char* to = out_.get() + out_len_;
      ((to = put_unchecked(parts, to)), ...);
      out_len_ = to - out_.get();
    } else {
      (put(parts), ...);
    }
  }
  void flush();

  // Leaves the input where the dialogue stopped using it, as stdio leaves a file at exit:
  // the bytes read ahead but not taken go back to the file, for the next program that reads
  // it. `{ zenicorr; zenicorr; } < observations` then runs both on their own passes.
  void give_back_unread();

  // Reads one word and returns its decimal prefix, 0 when it has none, as atof would take it
  // (but decimal only: no "inf", "nan" or hexadecimal); nothing at the end of the input.
  std::optional<double> read_number() {
    skip_space();
    if (peek() < 0) return std::nullopt;
    // Kept here, where the caller's optional lives in registers: built across a call, it
    // costs a stall on every word of a batch (out of line, BM_ReadNumber took 18% longer
    // with g++ 12).
    const double plain = read_plain_number();
    return std::isnan(plain) ? read_any_number() : plain;
  }

  // Reads an integer as scanf's "%d" would, and says whether it is 1, for any length of
  // integer. Where the input holds no integer, nothing is taken.
  Answer read_answer();

 private:
  // A literal's length is known here whether or not the compiler inlines print: its copy is
  // then laid out in full, without a call to strlen or memcpy (taken as a string_view
  // instead, BM_Dialogue took 8% longer with g++ 12).
  template <std::size_t N>
  static constexpr std::size_t most(const char (&)[N]) {
    return N - 1;
  }
  template <std::size_t N>
  static char* put_unchecked(const char (&text)[N], char* to) {
    return put_unchecked(std::string_view(text, N - 1), to);
  }
  template <std::size_t N>
  void put(const char (&text)[N]) {
    put(std::string_view(text, N - 1));
  }
  static constexpr std::size_t most(std::string_view text) { return text.size(); }
  static constexpr std::size_t most(double) { return kFixedMax; }
  static char* put_unchecked(std::string_view text, char* to) {
    const std::size_t n = text.size();
    if (n >= 32) {
      // In blocks of a fixed size, the last one flush with the end: for a long literal such
      // as the banner, g++ would otherwise use a string instruction that is slow to start
      // (one memcpy took BM_PrintPass 12% longer, and BM_Dialogue 9%, with g++ 12).
      for (std::size_t i = 0; i + 32 <= n; i += 32) std::memcpy(to + i, text.data() + i, 32);
      std::memcpy(to + n - 32, text.data() + n - 32, 32);
    } else {
      std::memcpy(to, text.data(), n);
    }
    return to + n;
  }
  static char* put_unchecked(double x, char* to) { return to_fixed(x, to); }
  template <typename Part>
  void put_unchecked(const Part& part) {
    out_len_ = put_unchecked(part, out_.get() + out_len_) - out_.get();
  }
  void put(std::string_view text) {
    if (kBufferSize - out_len_ < text.size()) return put_long(text);
    put_unchecked(text);
  }
  void put(double x) {
    if (kBufferSize - out_len_ < kFixedMax) flush();
    put_unchecked(x);
  }
  void put_long(std::string_view text);

  // The byte `ahead` places past the read position, or -1 past the end of the input.
  int peek(std::size_t ahead = 0) {
    return in_pos_ + ahead < in_end_ ? static_cast<unsigned char>(in_[in_pos_ + ahead])
                                     : refill(ahead);
  }
  int refill(std::size_t ahead);
  void read_typed_line();
  // The common word, read in one sweep of the buffer; for any other word, kNotTaken and
  // nothing taken. No word reads as a NaN.
  static constexpr double kNotTaken = std::numeric_limits<double>::quiet_NaN();
  double read_plain_number();
  // Any word, whatever its length, character by character.
  double read_any_number();
  void skip_space();

  // Stands after the input read so far, so that a scan stops at the end without counting:
  // neither a digit, a sign, a point nor white space.
  static constexpr char kEndMark = '\0';

  int in_fd_;
  int out_fd_;
  std::size_t in_size_;
  std::unique_ptr<char[]> in_;  // in_size_ bytes and the end mark after them
  LineEditor* editor_ = nullptr;
  std::string_view line_left_;  // of the editor's last line, what did not fit in `in_`
  bool in_ended_ = false;
  bool in_started_ = false;  // whether the first bytes have been looked at for the mark
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  std::size_t out_len_ = 0;
  std::unique_ptr<char[]> out_;  // kBufferSize bytes
};

#endif  // ZENICORR_CONSOLE_H_
