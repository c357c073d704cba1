/*
 * Reads a whole field as a double or says why not, trying the one-sweep scan before the general
 * one.
 */
#include "decimal.h"

#include <cmath>

namespace {

// The bytes of a field in memory, as scan_decimal reads them.
struct FieldSource {
  const char* p;
  const char* end;
  int peek() const { return p < end ? static_cast<unsigned char>(*p) : -1; }
  void advance() { ++p; }
};

}  // namespace

FieldNumber read_field_number(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  if (const double quick = scan_short_decimal<false>(p, end); p == end && !std::isnan(quick))
    return {FieldNumber::kNumber, quick};
  // Starts again from the first byte, as the quick sweep has moved `p`.
  FieldSource in{field.data(), end};
  const ScannedDecimal d = scan_decimal(in);
  // "1e" is also consumed to its end, so only `open_exponent` rejects it.
  if (!d.any_digit || d.open_exponent || in.p != end) return {FieldNumber::kNotANumber, 0};
  if (std::isinf(d.value)) return {FieldNumber::kTooLarge, 0};
  return {FieldNumber::kNumber, d.value};
}
