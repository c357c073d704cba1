#include "console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The white space of scanf's "%s" and "%d" in the C locale.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A correctly rounded double never needs more than 768 significant decimal digits; past that,
// one more nonzero digit stands for all the nonzero digits that follow.
constexpr int kMaxDigits = 800;

// Typed exponents saturate here, far beyond any that leaves a finite nonzero double, yet far
// below where adding the position of the decimal point could overflow.
constexpr long long kExponentCap = 1'000'000'000'000'000;

// Whether a failed read or write of `fd` is to be tried again: when a signal interrupted it,
// or when the descriptor is non-blocking (as whoever shares it may have left it) and not
// ready, in which case this waits until it is.
bool again(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready = {fd, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

char* fixed(double x, char* out) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  // Like printf, to_chars gives the exact decimal value rounded to six places (ties to even),
  // "-0.000000" for negative zero and "inf"/"-inf".
  return std::to_chars(out, out + kFixedMax, x, std::chars_format::fixed, 6).ptr;
}

void Console::put(std::string_view text) {
  while (kBufferSize - out_len_ < text.size()) {
    const std::size_t n = kBufferSize - out_len_;
    std::memcpy(out_ + out_len_, text.data(), n);
    out_len_ += n;
    text.remove_prefix(n);
    flush();
  }
  std::memcpy(out_ + out_len_, text.data(), text.size());
  out_len_ += text.size();
}

void Console::print(std::string_view format, std::initializer_list<double> args) {
  const double* arg = args.begin();
  for (std::size_t at; (at = format.find("%f")) != std::string_view::npos;) {
    put(format.substr(0, at));
    put(*arg++);
    format.remove_prefix(at + 2);
  }
  put(format);
}

void Console::flush() {
  const char* p = out_;
  while (p < out_ + out_len_) {
    const ssize_t n = ::write(out_fd_, p, out_ + out_len_ - p);
    if (n < 0 && again(out_fd_, POLLOUT)) continue;
    if (n <= 0) throw Error{"write error", n < 0 ? errno : EIO};
    p += n;
  }
  out_len_ = 0;
}

int Console::refill(std::size_t ahead) {
  std::memmove(in_.get(), in_.get() + in_pos_, in_end_ - in_pos_);
  in_end_ -= in_pos_;
  in_pos_ = 0;
  while (!in_ended_ && in_end_ <= ahead) {
    // The read may wait for the user, who must first see the question.
    flush();
    const ssize_t n = ::read(in_fd_, in_.get() + in_end_, in_size_ - in_end_);
    if (n < 0 && again(in_fd_, POLLIN)) continue;
    if (n < 0) throw Error{"read error", errno};
    // End of input is final, as with stdio: a terminal is not asked a second time.
    in_ended_ = n == 0;
    in_end_ += n;
  }
  return in_end_ > ahead ? static_cast<unsigned char>(in_[ahead]) : -1;
}

void Console::skip_space() {
  while (is_space(peek())) ++in_pos_;
}

bool Console::number(double* value) {
  skip_space();
  if (peek() < 0) return false;

  // The decimal prefix is kept as sign, significant digits and a power of ten, so that a word
  // of any length is converted whole in bounded memory: value = 0.digits * 10^exponent.
  char text[kMaxDigits + 32];
  char* end = text;
  int c = peek();
  if (c == '+' || c == '-') {
    if (c == '-') *end++ = '-';
    ++in_pos_;
    c = peek();
  }
  *end++ = '0';
  *end++ = '.';
  char* const digits = end;
  long long exponent = 0;
  bool mantissa = false, cut = false;
  auto digit = [&](bool before_point) {
    mantissa = true;
    if (end == digits && c == '0') {
      if (!before_point) --exponent;
      return;
    }
    if (before_point) ++exponent;
    if (end - digits < kMaxDigits)
      *end++ = static_cast<char>(c);
    else
      cut |= c != '0';
  };
  for (; is_digit(c); ++in_pos_, c = peek()) digit(true);
  if (c == '.') {
    ++in_pos_;
    for (c = peek(); is_digit(c); ++in_pos_, c = peek()) digit(false);
  }
  if (mantissa && (c == 'e' || c == 'E')) {
    // An exponent counts only when a digit follows the e and its sign; the letters taken
    // here otherwise belong to the rest of the word, which is dropped all the same.
    ++in_pos_;
    c = peek();
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
      ++in_pos_;
      c = peek();
    }
    long long typed = 0;
    for (; is_digit(c); ++in_pos_, c = peek()) {
      if (typed < kExponentCap) typed = typed * 10 + (c - '0');
    }
    exponent += negative ? -typed : typed;
  }
  while (c >= 0 && !is_space(c)) {
    ++in_pos_;
    c = peek();
  }

  if (!mantissa) {
    *value = 0;
    return true;
  }
  if (end == digits) *end++ = '0';
  if (cut) *end++ = '1';
  // Beyond this, every value has long become infinite or zero.
  constexpr long long kFar = 100'000;
  exponent = exponent > kFar ? kFar : exponent < -kFar ? -kFar : exponent;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exponent).ptr;
  if (std::from_chars(text, end, *value).ec == std::errc::result_out_of_range) {
    // 0.digits lies in [0.1, 1): a positive exponent overflowed, any other underflowed.
    const double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    *value = text[0] == '-' ? -magnitude : magnitude;
  }
  return true;
}

bool Console::answer(bool* one) {
  skip_space();
  int c = peek();
  if (c < 0) return false;
  const bool negative = c == '-';
  const std::size_t sign = c == '+' || c == '-';
  // Without a digit there is no integer, and the sign stays in the input with the rest.
  if (!is_digit(peek(sign))) return true;
  in_pos_ += sign;
  bool seen_nonzero = false, is_one = false;
  for (c = peek(); is_digit(c); ++in_pos_, c = peek()) {
    if (seen_nonzero) {
      is_one = false;
    } else if (c != '0') {
      seen_nonzero = true;
      is_one = c == '1';
    }
  }
  *one = is_one && !negative;
  return true;
}
