#include "line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "file_with_bytes.h"

namespace {

// Every line `bytes` gives, each as its text or as a mark for what came instead.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t max = 64) {
  const int fd = file_with_bytes(bytes);
  LineReader reader(fd, max);
  std::vector<std::string> lines;
  for (;;) {
    const LineReader::Line line = reader.next_line();
    if (line.kind == LineReader::Line::kEnd) break;
    if (line.kind == LineReader::Line::kText) {
      lines.emplace_back(line.text);
    } else {
      lines.push_back(line.kind == LineReader::Line::kTooLong   ? "<too long>"
                      : line.kind == LineReader::Line::kOddByte ? "<odd byte>"
                                                                : "<read error>");
      if (line.kind != LineReader::Line::kTooLong) break;
    }
  }
  close(fd);
  return lines;
}

// Text as UTF-16 with its byte order mark, big- or little-endian.
std::string utf16(const std::u16string& text, bool little) {
  std::string bytes = little ? "\xff\xfe" : "\xfe\xff";
  for (char16_t u : text) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xff);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

using Lines = std::vector<std::string>;

TEST(LineReader, HandsOverLinesWithoutTheirEnds) {
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      // clang-format off
      {"LF", "a b\n\nc\n", {"a b", "", "c"}},
      {"CRLF", "a b\r\n\r\nc\r\n", {"a b", "", "c"}},
      {"no last line end", "a\nb", {"a", "b"}},
      {"CR at the very end", "a\r", {"a"}},
      {"a CR inside stays", "a\rb\n", {"a\rb"}},
      {"nothing", "", {}},
      {"UTF-8 mark", "\xef\xbb\xbf" "a\r\nb\r\n", {"a", "b"}},
      {"UTF-8 mark alone", "\xef\xbb\xbf", {}},
      {"a mark only at the start", "a\n\xef\xbb\xbf" "b\n", {"a", "\xef\xbb\xbf" "b"}},
      {"half a mark", "\xef\xbb\n", {"\xef\xbb"}},
      {"NUL bytes", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"exactly the longest", std::string(64, 'x') + "\r\ny\n", {std::string(64, 'x'), "y"}},
      {"too long, between others", "a\n" + std::string(65, 'x') + "\nb\n", {"a", "<too long>", "b"}},
      {"too long with CRLF", std::string(65, 'x') + "\r\nb", {"<too long>", "b"}},
      {"far too long, at the end", "a\n" + std::string(300000, 'x'), {"a", "<too long>"}},
      {"far too long, then more", std::string(300000, 'x') + "\nb\n", {"<too long>", "b"}},
      {"UTF-16LE", utf16(u"30 60\r\nHD\u00e9 \u20ac\r\n", true), {"30 60", "HD\xc3\xa9 \xe2\x82\xac"}},
      {"UTF-16BE", utf16(u"30 60\nx\n", false), {"30 60", "x"}},
      {"UTF-16 mark alone", utf16(u"", true), {}},
      {"UTF-16 pair", utf16(u"\U0001F31F\n", true), {"\xf0\x9f\x8c\x9f"}},
      {"UTF-16 halves alone", utf16(u"a\xd800" "b\xdc00\n", true),
       {"a\xef\xbf\xbd" "b\xef\xbf\xbd"}},
      {"UTF-16 half at the end", utf16(u"a\n\xd83c", false), {"a", "\xef\xbf\xbd"}},
      {"UTF-16 odd byte", utf16(u"a\nb", true) + "c", {"a", "b", "<odd byte>"}},
      {"UTF-16 too long", utf16(std::u16string(70, u'x') + u"\r\nb", true), {"<too long>", "b"}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(c.bytes), c.lines);
  }
}

// Lines of every length, long ones and characters of two and four bytes among them, so that
// the ends of reads and of the decoder's pieces fall everywhere: in a line, in its CRLF and
// between the halves of a UTF-16 pair.
TEST(LineReader, KeepsLinesWholeAcrossReads) {
  std::mt19937 random(16);
  const std::size_t max = 1000;
  Lines lines;
  std::u16string text16;
  std::string text8;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    std::u16string line16;
    const int n = random() % 50 == 0 ? 990 : static_cast<int>(random() % 60);
    for (int k = 0; k < n; ++k) {
      switch (random() % 8) {
        case 0:
          line += "\xf0\x9f\x8c\x9f";
          line16 += u"\U0001F31F";
          break;
        case 1:
          line += "\xc3\xa9";
          line16 += u"\u00e9";
          break;
        default:
          line += static_cast<char>('a' + random() % 26);
          line16 += static_cast<char16_t>(line.back());
      }
    }
    const bool crlf = random() % 2;
    text8 += line + (crlf ? "\r\n" : "\n");
    text16 += line16 + (crlf ? u"\r\n" : u"\n");
    lines.push_back(line.size() > max ? "<too long>" : line);
  }
  EXPECT_EQ(lines_of(text8, max), lines);
  EXPECT_EQ(lines_of(utf16(text16, true), max), lines);
  EXPECT_EQ(lines_of(utf16(text16, false), max), lines);
}

#ifndef _WIN32
// A read that fails ends the lines, after those read before it, with the system's reason.
TEST(LineReader, SaysWhyAReadFailed) {
#ifdef __wasi__
  // WASI has no pipes: a descriptor that nothing is open on fails the read alike.
  int fds[2] = {-1, 1000};
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
#endif
  LineReader reader(fds[1], 64);  // the end that cannot be read
  const LineReader::Line line = reader.next_line();
  EXPECT_EQ(line.kind, LineReader::Line::kReadError);
  EXPECT_EQ(line.error, EBADF);
  close(fds[0]);
  close(fds[1]);
}
#endif

}  // namespace
