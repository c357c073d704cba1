#include "line_reader.h"

#include <cstdint>
#include <cstring>

#include "system.h"
#include "text.h"
#include "writer.h"

namespace {

// Input is asked for in pieces of this size at the least.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

LineReader::LineReader(int fd, std::size_t max, Writer* out)
    : fd_(fd), max_(max), out_(out), size_(max + 2 + kChunk), buf_(new char[size_]) {}

LineReader::Line LineReader::take() {
  std::size_t line = pos_;  // where the line now looked for starts
  bool over = false;        // the text from rec_ was too long: only this line is kept
  for (;;) {
    const char* const start = buf_.get() + pos_;
    const auto* const lf = static_cast<const char*>(std::memchr(start, eol_, end_ - pos_));
    if (lf || (ended_ && pos_ < end_)) {
      const char* const stop = lf ? lf : buf_.get() + end_;
      pos_ = stop - buf_.get() + (lf != nullptr);
      std::string_view text(buf_.get() + rec_, stop - (buf_.get() + rec_));
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      if (text.size() > max_ && rec_ < line) {
        over = true;
        text.remove_prefix(line - rec_);
      }
      if (text.size() > max_) return {Line::kTooLong, {}, 0};
      return {over ? Line::kTooLong : Line::kText, text, 0};
    }
    if (ended_) {
      if (error_) return {Line::kReadError, {}, error_};
      if (raw_end_ - raw_pos_ == 1) return {Line::kOddByte, {}, 0};
      return {Line::kEnd, {}, 0};
    }
    if (end_ - rec_ > max_ + 1 && rec_ < line) {
      // The lines before this one are dropped; this one may still be handed over alone.
      over = true;
      rec_ = line;
    }
    if (end_ - rec_ > max_ + 1) {
      // Too long to hand over: what is held is dropped, and so is the rest up to its end.
      pos_ = end_ = rec_ = 0;
      for (;;) {
        if (!fill()) return {Line::kTooLong, {}, 0};
        const auto* const end = static_cast<const char*>(std::memchr(buf_.get(), eol_, end_));
        if (end) {
          pos_ = end - buf_.get() + 1;
          return {Line::kTooLong, {}, 0};
        }
        end_ = 0;
      }
    }
    std::memmove(buf_.get(), buf_.get() + rec_, end_ - rec_);
    end_ -= rec_;
    pos_ -= rec_;
    line -= rec_;
    rec_ = 0;
    fill();
  }
}

LineReader::Line LineReader::next_line() {
  if (!started_) {
    started_ = true;
    // Enough for any byte order mark, unless the file is shorter.
    while (end_ < 3 && fill()) {
    }
    const auto* b = reinterpret_cast<const unsigned char*>(buf_.get());
    if (starts_with_byte_order_mark(std::string_view(buf_.get(), end_))) {
      pos_ = kByteOrderMark.size();
    } else if (end_ >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
      encoding_ = b[0] == 0xFF ? Encoding::kUtf16Le : Encoding::kUtf16Be;
      raw_.reset(new char[size_]);  // what was read so far fits
      // What came after the mark is UTF-16 still to be decoded.
      raw_end_ = end_ - 2;
      std::memcpy(raw_.get(), buf_.get() + 2, raw_end_);
      raw_ended_ = ended_;
      ended_ = false;
      pos_ = end_ = 0;
    }
    // A spreadsheet's "CSV (Macintosh)" ends its lines with CR alone: a file that shows a CR
    // within its first piece and no LF at all has them throughout. (A CR within a line of a
    // file of LF or CRLF ends is its text.)
    const std::string_view held(buf_.get() + pos_, end_ - pos_);
    const auto cr = held.find('\r');
    if (cr != held.npos && cr + 1 < held.size() && held.find('\n') == held.npos) eol_ = '\r';
  }
  rec_ = pos_;
  return take();
}

LineReader::Line LineReader::extend_line() {
  if (ended_ && pos_ == end_) return next_line();  // the end, or why it came
  return take();
}

bool LineReader::fill() {
  if (encoding_ == Encoding::kUtf8) {
    if (out_) out_->flush();
    const Transfer t = read_some(fd_, buf_.get() + end_, size_ - end_);
    if (t.bytes <= 0) {
      ended_ = true;
      error_ = t.bytes < 0 ? t.error : 0;
      return false;
    }
    end_ += t.bytes;
    return true;
  }
  for (;;) {
    const std::size_t before = end_;
    decode_utf16();
    if (end_ > before) return true;
    if (raw_ended_) {
      ended_ = true;
      return false;
    }
    std::memmove(raw_.get(), raw_.get() + raw_pos_, raw_end_ - raw_pos_);
    raw_end_ -= raw_pos_;
    raw_pos_ = 0;
    if (out_) out_->flush();
    const Transfer t = read_some(fd_, raw_.get() + raw_end_, size_ - raw_end_);
    if (t.bytes < 0) {
      ended_ = raw_ended_ = true;
      error_ = t.error;
      return false;
    }
    raw_ended_ = t.bytes == 0;
    raw_end_ += t.bytes;
  }
}

void LineReader::decode_utf16() {
  const auto* const raw = reinterpret_cast<const unsigned char*>(raw_.get());
  const bool le = encoding_ == Encoding::kUtf16Le;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return le ? raw[i] | raw[i + 1] << 8 : raw[i] << 8 | raw[i + 1];
  };
  // A character takes four bytes of UTF-8 at the most.
  while (size_ - end_ >= 4 && raw_end_ - raw_pos_ >= 2) {
    const std::uint32_t u = unit(raw_pos_);
    std::uint32_t c = u;
    std::size_t used = 2;
    if (u >= 0xD800 && u < 0xDC00) {
      if (raw_end_ - raw_pos_ < 4) {
        if (!raw_ended_) return;  // its second half is still to come
        c = 0xFFFD;
      } else if (const std::uint32_t v = unit(raw_pos_ + 2); v >= 0xDC00 && v < 0xE000) {
        c = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
        used = 4;
      } else {
        c = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u < 0xE000) {
      c = 0xFFFD;  // half a character: shown as the replacement character
    }
    raw_pos_ += used;
    char* to = buf_.get() + end_;
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | c >> 6);
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *to++ = static_cast<char>(0xE0 | c >> 12);
      *to++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | c >> 18);
      *to++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *to++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    end_ = to - buf_.get();
  }
}
