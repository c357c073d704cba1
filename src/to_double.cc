#include "to_double.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// An unsigned integer of up to kLimbs * 32 bits, enough for every value the long path forms:
// 10^1124 (the largest divisor, for 800 digits of a number near 10^-324) shifted by 54 bits.
class Big {
 public:
  static constexpr int kLimbs = 128;

  explicit Big(std::uint32_t v = 0) {
    if (v) limb_[size_++] = v;
  }

  // *this = *this * m + a
  void multiply_add(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t t = std::uint64_t{limb_[i]} * m + carry;
      limb_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limb_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void multiply_pow10(long long n) {
    for (; n >= 9; n -= 9) multiply_add(1'000'000'000, 0);
    std::uint32_t rest = 1;
    while (n-- > 0) rest *= 10;
    multiply_add(rest, 0);
  }

  void shift_left(long long bits) {
    const int limbs = static_cast<int>(bits / 32), bit = static_cast<int>(bits % 32);
    limb_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      const std::uint32_t high = limb_[i] << bit;
      const std::uint32_t low = bit && i > 0 ? limb_[i - 1] >> (32 - bit) : 0;
      limb_[i + limbs] = high | low;
    }
    for (int i = 0; i < limbs; ++i) limb_[i] = 0;
    size_ += limbs + 1;
    trim();
  }

  void shift_right_one() {
    for (int i = 0; i < size_; ++i) {
      const std::uint32_t next = i + 1 < size_ ? limb_[i + 1] : 0;
      limb_[i] = (limb_[i] >> 1) | (next << 31);
    }
    trim();
  }

  // *this -= b, where b <= *this.
  void subtract(const Big& b) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::int64_t t = std::int64_t{limb_[i]} - (i < b.size_ ? b.limb_[i] : 0) - borrow;
      borrow = t < 0;
      limb_[i] = static_cast<std::uint32_t>(t);  // modulo 2^32
    }
    trim();
  }

  long long bits() const {
    return size_ == 0 ? 0 : (size_ - 1) * 32LL + std::bit_width(limb_[size_ - 1]);
  }
  bool is_zero() const { return size_ == 0; }

  friend bool operator>=(const Big& a, const Big& b) {
    if (a.size_ != b.size_) return a.size_ > b.size_;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] > b.limb_[i];
    }
    return true;
  }

 private:
  void trim() {
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  }

  std::uint32_t limb_[kLimbs + 1] = {};
  int size_ = 0;  // limbs in use; the top one is nonzero
};

// The magnitude of digits * 10^k, rounded the slow way: the exact quotient of two integers,
// taken to 54 bits and a sticky remainder, then rounded to 53 bits (fewer below the normal
// range), ties to even. When nonzero digits were `dropped` after these, they never reach the
// quotient's last bit (no rounding boundary lies that close, as kKeptDigits says), and only
// make the remainder nonzero.
double round_exact(std::string_view digits, bool dropped, long long k) {
  Big num, den(1);
  std::size_t i = 0;
  for (; i + 9 <= digits.size(); i += 9) {
    std::uint32_t chunk = 0;
    for (std::size_t j = i; j < i + 9; ++j) chunk = chunk * 10 + (digits[j] - '0');
    num.multiply_add(1'000'000'000, chunk);
  }
  std::uint32_t chunk = 0, scale = 1;
  for (; i < digits.size(); ++i) chunk = chunk * 10 + (digits[i] - '0'), scale *= 10;
  num.multiply_add(scale, chunk);
  if (k >= 0)
    num.multiply_pow10(k);
  else
    den.multiply_pow10(-k);

  // num / den lies within (2^(L-1), 2^(L+1)); the quotient by 2^e2 then has 54 or 55 bits.
  // Below the normal range the last place is fixed at 2^-1074, and the quotient has fewer.
  const long long lowest = -1075;
  long long e2 = num.bits() - den.bits() - 54;
  if (e2 < lowest) e2 = lowest;
  if (e2 < 0)
    num.shift_left(-e2);
  else
    den.shift_left(e2);
  den.shift_left(54);
  std::uint64_t q = 0;
  for (int bit = 54; bit >= 0; --bit) {
    if (num >= den) {
      num.subtract(den);
      q |= std::uint64_t{1} << bit;
    }
    den.shift_right_one();
  }
  bool sticky = dropped || !num.is_zero();
  if (q >> 54) {
    sticky |= q & 1;
    q >>= 1;
    ++e2;
  }
  std::uint64_t mantissa = q >> 1;
  if ((q & 1) && (sticky || (mantissa & 1))) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(e2 + 1));
}

}  // namespace

double to_double(const Decimal& d) {
  double magnitude;
  if (d.digits.empty() || d.exponent < -324) {
    magnitude = 0;  // below 10^-325, less than half the smallest double
  } else if (d.exponent > 310) {
    magnitude = std::numeric_limits<double>::infinity();
  } else {
    // Cut to the digits Big has room for, should a caller have kept more.
    const std::string_view digits = d.digits.substr(0, kKeptDigits);
    const long long k = d.exponent - static_cast<long long>(digits.size());  // digits * 10^k
    double quick = std::numeric_limits<double>::quiet_NaN();
    if (!d.nonzero_dropped && digits.size() <= 19) {
      std::uint64_t n = 0;
      for (char c : digits) n = n * 10 + (c - '0');
      quick = to_double_quickly(n, static_cast<int>(k));
    }
    magnitude = std::isnan(quick) ? round_exact(digits, d.nonzero_dropped, k) : quick;
  }
  return d.negative ? -magnitude : magnitude;
}
