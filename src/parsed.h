// A value read from a field, or why the field does not give one: what every reader of the
// observers' columns returns, for its caller to report with the field's place.
#ifndef ZENICORR_PARSED_H_
#define ZENICORR_PARSED_H_

#include <string>
#include <string_view>
#include <utility>

template <typename T>
struct Parsed {
  T value{};
  // Empty when `value` holds what was read; else a sentence naming what is wrong.
  std::string why;

  bool ok() const { return why.empty(); }
  static Parsed refused(std::string why) { return {T{}, std::move(why)}; }
};

// A field as a refusal shows it, between double quotes. Built by appending: g++ 12 warns of an
// overlap that cannot happen in "\"" + text + "\"".
inline std::string quoted(std::string_view text) {
  std::string s(1, '"');
  s.append(text);
  s.push_back('"');
  return s;
}

#endif  // ZENICORR_PARSED_H_
