#include "line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32) && !defined(__wasi__)
#include <sys/socket.h>
#endif

#include <cerrno>
#include <random>
#include <string>
#include <utility>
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
      {"UTF-16 above the halves", utf16(u"\ue000\uffff\n", true), {"\xee\x80\x80\xef\xbf\xbf"}},
      {"UTF-16 high half before a character above the halves", utf16(u"\xd800\ue000\n", true),
       {"\xef\xbf\xbd\xee\x80\x80"}},
      {"0xFF without 0xFE is no mark", "\xff" "A\n", {"\xff" "A"}},
      {"0xFE without 0xFF is no mark", "\xfe" "A\n", {"\xfe" "A"}},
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

// What `bytes` gives for each step: 'n' for next_line, 'j' for extend_line; a text handed over
// with kTooLong shows after the mark.
std::vector<std::string> steps_of(const std::string& bytes, const char* steps,
                                  std::size_t max = 16) {
  const int fd = file_with_bytes(bytes);
  LineReader reader(fd, max);
  std::vector<std::string> out;
  for (const char* s = steps; *s; ++s) {
    const LineReader::Line line = *s == 'j' ? reader.extend_line() : reader.next_line();
    switch (line.kind) {
      case LineReader::Line::kText:
        out.emplace_back(line.text);
        break;
      case LineReader::Line::kTooLong:
        out.push_back("<too long>" + std::string(line.text));
        break;
      case LineReader::Line::kEnd:
        out.push_back("<end>");
        break;
      default:
        out.push_back("<other>");
    }
  }
  close(fd);
  return out;
}

// A record whose quoted field holds line ends is the lines joined with their ends as read; one
// longer than the longest taken gives its last line alone, and the lines after it are read
// on their own.
TEST(LineReader, JoinsTheNextLineToTheLast) {
  const std::string x12(12, 'x'), x20(20, 'x');
  const struct {
    const char* name;
    std::string bytes;
    const char* steps;
    Lines out;
  } cases[] = {
      // clang-format off
      {"LF kept", "a\nb\nc\n", "njn", {"a", "a\nb", "c"}},
      {"CRLF kept, the last one's taken off", "a\r\nb\r\nc\r\n", "njj", {"a", "a\r\nb", "a\r\nb\r\nc"}},
      {"empty lines", "a\n\n\nb", "njjj", {"a", "a\n", "a\n\n", "a\n\n\nb"}},
      {"no line after", "a\n", "njn", {"a", "<end>", "<end>"}},
      {"no line end after", "a", "njn", {"a", "<end>", "<end>"}},
      {"the last line without its end", "a\nb", "nj", {"a", "a\nb"}},
      {"exactly the longest", "1234567\n12345678\n", "nj", {"1234567", "1234567\n12345678"}},
      {"one byte more", "1234567\n123456789\nc\n", "njn", {"1234567", "<too long>123456789", "c"}},
      {"the last CR not counted", "1234567\n12345678\r\n", "nj",
       {"1234567", "1234567\n12345678"}},
      {"an inner CR counted", "1234567\r\n12345678\n", "nj", {"1234567", "<too long>12345678"}},
      {"too long, its last line alone also", "a\n" + x20 + "\nc\n", "njn", {"a", "<too long>", "c"}},
      {"too long, held across reads", "a\n" + x12 + "\n" + x12 + "\nc", "njjn",
       {"a", "a\n" + x12, "<too long>" + x12, "c"}},
      {"far too long", "a\n" + std::string(300000, 'x') + "\nb\n", "njn", {"a", "<too long>", "b"}},
      {"UTF-16", utf16(u"a\r\n\u00e9\r\nc", true), "njj", {"a", "a\r\n\xc3\xa9", "a\r\n\xc3\xa9\r\nc"}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(steps_of(c.bytes, c.steps), c.out);
  }
}

// A record that grows too long before the end of its last line has been read: its earlier
// lines are dropped there, and its last line, whole once it has come, is still handed over.
TEST(LineReader, DropsTheEarlierLinesOfARecordBeforeItsLastHasCome) {
  // The first read takes 16 + 2 + 65536 bytes; the record's last line runs past them.
  std::string bytes;
  for (int i = 0; i < 4095; ++i) bytes += std::string(15, 'f') + "\n";
  bytes += std::string(13, 'f') + "\n";
  ASSERT_EQ(bytes.size(), 65534u);
  bytes += "r\n" + std::string(12, 'y') + "\n" + std::string(10, 'z') + "\nend\n";
  const Lines out = steps_of(bytes, (std::string(4096, 'n') + "njjn").c_str());
  EXPECT_EQ(Lines(out.end() - 4, out.end()),
            Lines({"r", "r\n" + std::string(12, 'y'), "<too long>" + std::string(10, 'z'), "end"}));
}

// Records of up to five lines, long ones among them, so that the ends of reads fall in every
// place of a record: each comes back whole, its inner line ends as written.
TEST(LineReader, JoinsLinesAcrossReads) {
  std::mt19937 random(20);
  std::string text;
  std::vector<std::pair<int, std::string>> records;  // lines, text
  for (int i = 0; i < 20000; ++i) {
    const int n = 1 + static_cast<int>(random() % 5);
    std::string record;
    for (int k = 0; k < n; ++k) {
      if (k > 0) record += random() % 2 ? "\r\n" : "\n";
      record += std::string(random() % 50 == 0 ? 150 : random() % 40, 'a' + random() % 26);
    }
    text += record + (random() % 2 ? "\r\n" : "\n");
    records.emplace_back(n, record);
  }
  const int fd = file_with_bytes(text);
  LineReader reader(fd, 1000);
  for (const auto& [n, record] : records) {
    LineReader::Line line = reader.next_line();
    for (int k = 1; k < n; ++k) line = reader.extend_line();
    ASSERT_EQ(line.kind, LineReader::Line::kText);
    ASSERT_EQ(line.text, record);
  }
  EXPECT_EQ(reader.next_line().kind, LineReader::Line::kEnd);
  close(fd);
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

#ifndef __wasi__
TEST(LineReader, SaysWhyAReadFailedInUtf16) {
  // A socket whose peer went away with bytes unread: what it sent is read, then the read
  // fails with ECONNRESET.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::string sent = utf16(u"30 60 5 5.3\n", true);
  ASSERT_EQ(write(fds[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  close(fds[0]);
  LineReader reader(fds[1], 64);
  const LineReader::Line line = reader.next_line();
  ASSERT_EQ(line.kind, LineReader::Line::kText);
  EXPECT_EQ(line.text, "30 60 5 5.3");
  const LineReader::Line failed = reader.next_line();
  EXPECT_EQ(failed.kind, LineReader::Line::kReadError);
  EXPECT_EQ(failed.error, ECONNRESET);
  close(fds[1]);
}
#endif
#endif

}  // namespace
