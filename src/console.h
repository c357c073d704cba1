// The text console: answers read from one descriptor, the dialogue written to another.
#ifndef ZENICORR_CONSOLE_H_
#define ZENICORR_CONSOLE_H_

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "line_editor.h"
#include "writer.h"

// What the closing answer held.
enum class Answer {
  kOne,           // the integer 1, in any spelling: "1", "+1", "001"
  kOther,         // any other integer, of any length
  kNotAnInteger,  // no integer: nothing was taken, and the text stays for the next word
  kEnd,           // the end of the input
};

// Both directions are buffered, the output in a Writer. Output is flushed whenever the
// program is about to wait for input, so a question is always visible before its answer is
// awaited, while a batch that is already waiting on the input costs one write per buffer, not
// one per question. A descriptor that fails ends the program, with "read error" or "write
// error" and the system's reason. The input buffer is on the heap, as the writer's is, so that
// the console runs on the smallest of stacks.
class Console {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Input is read `in_size` bytes at a time at the most (at least 3: the closing answer
  // looks one byte past a sign, and the start of the input is looked at for a 3-byte mark).
  Console(int in_fd, int out_fd, std::size_t in_size = kBufferSize)
      : in_fd_(in_fd),
        in_size_(in_size < 3 ? 3 : in_size),
        in_(new char[in_size_ + 1]),
        out_(out_fd) {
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
    out_.print(parts...);
  }
  void flush() { out_.flush(); }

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
    const double plain = read_short_number();
    return std::isnan(plain) ? read_any_number() : plain;
  }

  // Reads an integer as scanf's "%d" would, and says whether it is 1, for any length of
  // integer. Where the input holds no integer, nothing is taken.
  Answer read_answer();

 private:
  // The byte `ahead` places past the read position, or -1 past the end of the input.
  int peek(std::size_t ahead = 0) {
    return in_pos_ + ahead < in_end_ ? static_cast<unsigned char>(in_[in_pos_ + ahead])
                                     : refill(ahead);
  }
  int refill(std::size_t ahead);
  void read_typed_line();
  // The common word, read in one sweep of the buffer; for any other word, kNotTaken and
  // nothing taken.
  double read_short_number();
  // Any word, whatever its length, byte by byte through refills of the buffer.
  double read_any_number();
  struct Source;  // the input as scan_decimal reads it
  void skip_space();

  // Stands after the input read so far, so that a scan stops at the end without counting:
  // neither a digit, a sign, a point nor white space.
  static constexpr char kEndMark = '\0';

  int in_fd_;
  std::size_t in_size_;
  std::unique_ptr<char[]> in_;  // in_size_ bytes and the end mark after them
  LineEditor* editor_ = nullptr;
  std::string_view line_left_;  // of the editor's last line, what did not fit in `in_`
  bool in_ended_ = false;
  bool in_started_ = false;  // whether the first bytes have been looked at for the mark
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  Writer out_;
};

#endif  // ZENICORR_CONSOLE_H_
