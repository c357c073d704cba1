/*
 * Gathers output in a fixed buffer and hands it to the descriptor, continuing after partial writes
 * until all is out.
 */
#include "writer.h"

#include "fail.h"
#include "system.h"

// Fills the buffer to its end and flushes until the rest fits, so the closing put never returns
// here.
void Writer::put_long(std::string_view text) {
  while (kBufferSize - out_len_ < text.size()) {
    const std::size_t n = kBufferSize - out_len_;
    std::memcpy(out_.get() + out_len_, text.data(), n);
    out_len_ += n;
    text.remove_prefix(n);
    flush();
  }
  put(text);
}

void Writer::flush() {
  const char* p = out_.get();
  const char* const end = p + out_len_;
  while (p < end) {
    const Transfer t = write_some(fd_, p, end - p);
    if (t.bytes < 0) fail("write error", t.error);
    p += t.bytes;
  }
  out_len_ = 0;
}

std::string Writer::take_unended_line() {
  const std::string_view pending(out_.get(), out_len_);
  const std::size_t end = pending.rfind('\n') + 1;  // 0 when there is none
  std::string line(pending.substr(end));
  // Shortening the pending length first keeps the returned text out of the flush.
  out_len_ = end;
  flush();
  return line;
}

void Writer::end_line_now() { write_some(fd_, "\n", 1); }
