// The text console: answers read from one file descriptor, the dialogue written to another.
#ifndef ZENICORR_CONSOLE_H_
#define ZENICORR_CONSOLE_H_

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>

// Writes `x` as printf's "%f" would (fixed notation, six decimals), except that a NaN is
// always "nan", whatever its sign bit. Returns the end of what it wrote; `out` needs room for
// kFixedMax characters.
constexpr std::size_t kFixedMax = 320;
char* fixed(double x, char* out);

// Both directions are buffered. Output is flushed whenever the program is about to wait for
// input, so a question is always visible before its answer is awaited, while a batch that is
// already waiting on the input costs one write per buffer, not one per question.
class Console {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Thrown when a descriptor fails; `what` is "read error" or "write error", `err` an errno.
  struct Error {
    const char* what;
    int err;
  };

  // Input is read `in_size` bytes at a time at the most (at least 2: the closing answer
  // looks one byte past a sign).
  Console(int in_fd, int out_fd, std::size_t in_size = kBufferSize)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        in_size_(in_size < 2 ? 2 : in_size),
        in_(new char[in_size_]) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void put(std::string_view text);
  void put(double x) {
    reserve(kFixedMax);
    out_len_ = fixed(x, out_ + out_len_) - out_;
  }
  // Writes `format` with each "%f" replaced by the next of `args`.
  void print(std::string_view format, std::initializer_list<double> args);
  void flush();

  // Reads one word and sets `*value` to its decimal prefix, 0 when it has none, as atof
  // would take it (but decimal only: no "inf", "nan" or hexadecimal). Returns false at the
  // end of the input.
  bool number(double* value);

  // Reads an integer as scanf's "%d" would and sets `*one` to whether it is exactly 1, for
  // any length of integer. Where the input holds no integer, nothing is taken and `*one` is
  // left as it was. Returns false at the end of the input.
  bool answer(bool* one);

 private:
  // The byte `ahead` places past the read position, or -1 past the end of the input.
  int peek(std::size_t ahead = 0) {
    return in_pos_ + ahead < in_end_ ? static_cast<unsigned char>(in_[in_pos_ + ahead])
                                     : refill(ahead);
  }
  int refill(std::size_t ahead);
  void skip_space();
  void reserve(std::size_t n) {
    if (kBufferSize - out_len_ < n) flush();
  }

  int in_fd_;
  int out_fd_;
  std::size_t in_size_;
  std::unique_ptr<char[]> in_;
  bool in_ended_ = false;
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  std::size_t out_len_ = 0;
  char out_[kBufferSize];
};

#endif  // ZENICORR_CONSOLE_H_
