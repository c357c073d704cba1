// Numbers as the dialogue prints them: printf's "%f", fixed notation with six decimals.
#ifndef ZENICORR_TO_FIXED_H_
#define ZENICORR_TO_FIXED_H_

#include <cstddef>
#include <string>

// The most that to_fixed() writes: the largest double has 309 digits before the point.
constexpr std::size_t kFixedMax = 320;

// Writes `x` as printf's "%f" would, the exact binary value rounded to six decimals with ties
// to even, except that a NaN is always "nan", whatever its sign bit. Returns the end of what
// it wrote; `out` needs room for kFixedMax characters.
char* to_fixed(double x, char* out);

// The same as a text, for messages.
std::string fixed_text(double x);

#endif  // ZENICORR_TO_FIXED_H_
