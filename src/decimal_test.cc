/*
 * Checks read_field_number() in two ways: against fixed verdicts and values, and against the
 * double that Console::read_number() gives for the same text. For the second, the text goes into a
 * descriptor that a Console reads, and the two doubles must agree in value and sign. Refused
 * fields are compared by verdict alone. The last test puts random fields through both readers, the
 * console taking them all from one input, so its answers must be drawn in the order the fields
 * were written.
 */
#include "decimal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "file_with_bytes.h"

namespace {

// What the dialogue makes of `word` as an answer.
double dialogue_value(const std::string& word) {
  // The newline ends the answer as a typed line would. If the console gives no number the result
  // is -12345, which none of the fields passed here stands for, so a failed reading shows as a
  // mismatch.
  const int in = file_with_bytes(word + "\n"), out = file_with_bytes("");
  auto con = std::make_unique<Console>(in, out);
  const std::optional<double> value = con->read_number();
  close(in);
  close(out);
  return value.value_or(-12345);
}

// == holds 0 and -0 equal, so the sign bits are compared as well: "-0" must not come out as plain
// 0. A NaN equals nothing and fails.
bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

TEST(FieldNumber, TakesTheDialoguesGrammarWholeAndItsValue) {
  const char* const good[] = {
      "5", "-5", "+5", "5.", ".5", "-.5", "0", "-0", "-0.0", "007.250", "30.58", "4.803", "1e3",
      "1E3", "1e+3", "1e-3", "-2.5E-2", "0.1", "1e22", "1e23", "9007199254740993",
      "1234567890123456789", "12345678901234567890123", "0.30000000000000000000000000001", "1e-400",
      "2.4703282292062327e-324", "1.7976931348623157e308",
      // The exponent's own zeros, and one beyond any double's that the digits bring back.
      "1e0000000000000000000000000001", "0.000000000000000000000000000001e30"};
  for (const char* field : good) {
    SCOPED_TRACE(field);
    const FieldNumber n = read_field_number(field);
    ASSERT_EQ(n.verdict, FieldNumber::kNumber);
    EXPECT_TRUE(same(n.value, dialogue_value(field))) << n.value;
  }
}

// Past the digits a reader keeps, a nonzero digit still counts: 2^53 + 1 lies halfway
// between two doubles, and goes to the even one only when nothing follows it.
TEST(FieldNumber, CountsANonzeroDigitPastThoseKept) {
  // Doubles just above 2^53 are 2 apart, so the neighbours of 9007199254740993 are ...992 and
  // ...994. The thousand zeros put the deciding digit far behind the others.
  const std::string tie = "9007199254740993.", zeros(1000, '0');
  const struct {
    std::string field;
    double value;
  } cases[] = {
      {tie + zeros, 9007199254740992.0},
      {tie + zeros + "1", 9007199254740994.0},
      {tie + zeros + "10", 9007199254740994.0},
      {"-" + tie + zeros + "1e0", -9007199254740994.0},
      {"0.0" + tie.substr(0, 16) + zeros + "1e17", 9007199254740994.0},
  };
  // The last case drops the point from the tie and moves it by exponent: 0.09007199254740993 times
  // 1e17 is 2^53 + 1 again, and the final 1 tips it upwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.substr(0, 24) + "..." + c.field.substr(c.field.size() - 6));
    const FieldNumber n = read_field_number(c.field);
    ASSERT_EQ(n.verdict, FieldNumber::kNumber);
    EXPECT_TRUE(same(n.value, c.value)) << n.value;
    EXPECT_TRUE(same(dialogue_value(c.field), c.value));
  }
}

TEST(FieldNumber, RefusesWhatIsNotAWholeDecimalNumber) {
  // The verdicts keep text that is no number apart from a well-formed number beyond a double's
  // range. The longest exponent here would not fit in 64 bits either, and still has to count as
  // too large.
  const struct {
    const char* field;
    FieldNumber::Verdict verdict;
  } cases[] = {
      {"", FieldNumber::kNotANumber},
      {"-", FieldNumber::kNotANumber},
      {"+", FieldNumber::kNotANumber},
      {".", FieldNumber::kNotANumber},
      {"-.", FieldNumber::kNotANumber},
      {"e5", FieldNumber::kNotANumber},
      {"1e", FieldNumber::kNotANumber},
      {"1e+", FieldNumber::kNotANumber},
      {"1e-", FieldNumber::kNotANumber},
      {"1e5.5", FieldNumber::kNotANumber},
      {"5,3", FieldNumber::kNotANumber},
      {"1.2.3", FieldNumber::kNotANumber},
      {"12.5x", FieldNumber::kNotANumber},
      {"--5", FieldNumber::kNotANumber},
      {"+-5", FieldNumber::kNotANumber},
      {"NA", FieldNumber::kNotANumber},
      {"inf", FieldNumber::kNotANumber},
      {"-infinity", FieldNumber::kNotANumber},
      {"nan", FieldNumber::kNotANumber},
      {"0x10", FieldNumber::kNotANumber},
      {"1_000", FieldNumber::kNotANumber},
      {"5 ", FieldNumber::kNotANumber},
      {"٣", FieldNumber::kNotANumber},
      {"1e309", FieldNumber::kTooLarge},
      {"-1e400", FieldNumber::kTooLarge},
      {"1.8e308", FieldNumber::kTooLarge},
      {"1e99999999999999999999999", FieldNumber::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(read_field_number(c.field).verdict, c.verdict);
  }
  // 400 nines are about 1e400, past the largest double of about 1.8e308, but with e-100 they are
  // about 1e300 and fit. The range is thus judged with the exponent applied, not by the count of
  // digits.
  const std::string digits(400, '9');
  EXPECT_EQ(read_field_number(digits).verdict, FieldNumber::kTooLarge);
  EXPECT_EQ(read_field_number(digits + "e-100").verdict, FieldNumber::kNumber);
}

// Fields of every shape the fast and the long reading share, near their border and far
// past it: each must come out as the dialogue's answer does.
TEST(FieldNumber, AgreesWithTheDialogueOnRandomFields) {
  // The fixed seed gives the same fields on each run, so a failure can be repeated.
  std::mt19937_64 random(14);
  std::vector<std::string> fields;
  std::string words;
  for (int i = 0; i < 20000; ++i) {
    std::string field;
    if (random() % 3 == 0) field += random() % 2 ? '-' : '+';
    const int whole = static_cast<int>(random() % 22), decimals = static_cast<int>(random() % 22);
    for (int k = 0; k < whole; ++k) field += static_cast<char>('0' + random() % 10);
    if (decimals || whole == 0) {
      field += '.';
      for (int k = 0; k < decimals; ++k) field += static_cast<char>('0' + random() % 10);
      // A point with no digit on either side is not a number, so this field becomes ".7".
      if (whole == 0 && decimals == 0) field += '7';
    }
    if (random() % 4 == 0) {
      field += 'e';
      // Exponents run from -350 to 349, past both ends of a double's range, so some fields vanish
      // to 0 and others overflow.
      field += std::to_string(static_cast<int>(random() % 700) - 350);
    }
    fields.push_back(field);
    words += field;
    words += '\n';
  }
  // The dialogue reads them all as its answers, in one run.
  const int in = file_with_bytes(words), out = file_with_bytes("");
  auto con = std::make_unique<Console>(in, out);
  // Each turn takes one answer, so the two readings stay paired only while the console takes one
  // line at a time. The ASSERTs stop at the first difference.
  for (const std::string& field : fields) {
    const std::optional<double> read = con->read_number();
    ASSERT_TRUE(read.has_value());
    const double dialogue = *read;
    const FieldNumber n = read_field_number(field);
    // An overflow is told differently by the two: infinity from the dialogue, a kTooLarge verdict
    // from the field reader. Values are compared only when finite.
    if (std::isinf(dialogue)) {
      ASSERT_EQ(n.verdict, FieldNumber::kTooLarge) << field;
    } else {
      ASSERT_EQ(n.verdict, FieldNumber::kNumber) << field;
      ASSERT_TRUE(same(n.value, dialogue)) << field << ": " << n.value << " vs " << dialogue;
    }
  }
  close(in);
  close(out);
}

}  // namespace
