// The lines of a text file as they come, in bounded memory, whatever the file's encoding:
// UTF-8 with or without a byte order mark, or UTF-16 with one (what Windows PowerShell 5.1
// writes), line ends LF, CRLF or CR.
#ifndef ZENICORR_LINE_READER_H_
#define ZENICORR_LINE_READER_H_

#include <cstddef>
#include <memory>
#include <string_view>

class Writer;

class LineReader {
 public:
  // What next_line found.
  struct Line {
    enum Kind {
      kText,     // `text`, without its line end, in UTF-8
      kTooLong,  // a line of more than `max` bytes, skipped to its end
      kEnd,
      kOddByte,    // the end of a UTF-16 file, in the middle of a character
      kReadError,  // `error` is the system's code
    } kind;
    std::string_view text;
    int error;
  };

  // Reads `fd` from where it stands; lines of up to `max` bytes are handed over whole.
  // Whatever `out` holds is written before each read, which may wait for a person typing
  // or for a program writing: the rows of the lines already read are then seen.
  LineReader(int fd, std::size_t max, Writer* out = nullptr);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; what it returns lasts until the next call. After kEnd, kOddByte or
  // kReadError there is nothing more.
  Line next_line();

  // The text handed over last, its line end as it was read and the next line, as one text:
  // a record whose quoted field holds line ends. kEnd when the file ends after the text. When
  // the whole would be longer than `max`, kTooLong with the next line alone as `text` (empty
  // when that line too is longer), so that the lines after it are read on their own again.
  Line extend_line();

 private:
  enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };
  // Adds what the file holds next after the end of `buf_`; returns false when nothing came.
  bool fill();
  // The text from rec_ to the end of the line that starts at pos_. Inlined into next_line,
  // whose every call takes it, so that the common line costs no call more.
  [[gnu::always_inline]] inline Line take();
  long read_raw(char* to, std::size_t room);
  void decode_utf16();

  int fd_;
  std::size_t max_;
  Writer* out_;
  std::size_t size_;  // of buf_
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t rec_ = 0;  // where the text handed over last starts
  bool started_ = false, ended_ = false;
  char eol_ = '\n';  // what ends a line: LF (after which a CR before it is dropped), or CR
  int error_ = 0;
  Encoding encoding_ = Encoding::kUtf8;
  // UTF-16 as read, before it is decoded into buf_.
  std::unique_ptr<char[]> raw_;
  std::size_t raw_pos_ = 0, raw_end_ = 0;
  bool raw_ended_ = false;
};

#endif  // ZENICORR_LINE_READER_H_
