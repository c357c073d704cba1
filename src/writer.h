// The program's output, buffered: texts and numbers are gathered and written a buffer at a
// time, and whenever the program is about to wait (flush). A write that fails ends the
// program, with "write error" and the system's reason. The buffer is on the heap, so that a
// writer runs on the smallest of stacks.
#ifndef ZENICORR_WRITER_H_
#define ZENICORR_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "to_fixed.h"

// Where the messages about a mode's input go instead of standard error: a caller that is not
// the command line (the Python module) gathers them, to raise or warn of them its own way.
class MessageSink {
 public:
  // What report_at would write as "zenicorr: FILE:LINE: why" (`line` 0 for the file).
  virtual void take(std::string_view file, long line, std::string_view why) = 0;

 protected:
  ~MessageSink() = default;
};

// Work that a mode holds back to do several at once, whose messages stand before any that
// follow it: report_at has it done before it tells of anything else.
class HeldWork {
 public:
  virtual void finish_held() = 0;

 protected:
  ~HeldWork() = default;
};

class Writer {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;

  explicit Writer(int fd) : fd_(fd), out_(new char[kBufferSize]) {}
  // A writer of no rows, whose mode's messages go to `sink`.
  explicit Writer(MessageSink& sink) : fd_(-1), sink_(&sink), out_(new char[kBufferSize]) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Writes texts and numbers in turn, each number as printf's "%f" would.
  template <typename... Parts>
  void print(const Parts&... parts) {
    // Room for all the parts is made once, not for each of them: a check for each part took
    // BM_PrintPass (bench/zenicorr_bench.cc) 12% longer, and BM_Dialogue 6%, with g++ 12.
    if (kBufferSize - out_len_ >= (most(parts) + ...)) {
      // The position is kept in a local: stores of characters may alias any member, so one
      // kept in the writer would be stored and loaded again around every part (1 to 2% of
      // BM_PrintPass and of a whole batch with g++ 12, 6% of BM_Dialogue with clang 14).
      char* to = out_.get() + out_len_;
      ((to = put_unchecked(parts, to)), ...);
      out_len_ = to - out_.get();
    } else {
      (put(parts), ...);
    }
  }
  void flush();

  // Takes back what was printed after the last line end, not yet written, and writes all
  // before it: a line editor shows that text as its prompt.
  std::string take_unended_line();

  // Where the messages go, when not to standard error.
  MessageSink* sink() const { return sink_; }
  // The work held back while this writer's messages are told, or null.
  HeldWork* held() const { return held_; }
  void hold(HeldWork* work) { held_ = work; }

  // Writes a line end at once, past the buffer, and whether it is written or not: the line of
  // an unanswered question then ends before a message about the input follows it.
  void end_line_now();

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

  int fd_;
  MessageSink* sink_ = nullptr;
  HeldWork* held_ = nullptr;
  std::size_t out_len_ = 0;
  std::unique_ptr<char[]> out_;  // kBufferSize bytes
};

#endif  // ZENICORR_WRITER_H_
