#include "console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "memory_file.h"

namespace {

// A console reading `input` and writing to memory.
struct Rig {
  explicit Rig(const std::string& input, std::size_t in_size = Console::kBufferSize)
      : in(memory_file(input)),
        out(memory_file("")),
        con(std::make_unique<Console>(in, out, in_size)) {}
  ~Rig() {
    close(in);
    close(out);
  }
  std::string output() {
    con->flush();
    return read_all(out);
  }
  // The numbers of all the words left, as long as there are any.
  std::vector<double> numbers() {
    std::vector<double> values;
    while (const std::optional<double> d = con->read_number()) values.push_back(*d);
    return values;
  }
  int in, out;
  std::unique_ptr<Console> con;
};

// Long texts are built by appending: g++ 12 takes `"literal" + std::string` for overlapping
// copies and warns.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// Input read a few bytes at a time puts every boundary of a read inside some word or answer.
const std::size_t kInSizes[] = {2, 3, 5, Console::kBufferSize};

// Equal as printed and in sign: -0 differs from 0 here.
void expect_same(double expected, double actual) {
  EXPECT_TRUE(expected == actual && std::signbit(expected) == std::signbit(actual))
      << "expected " << expected << ", got " << actual;
}

const double kInf = std::numeric_limits<double>::infinity();

TEST(Number, TakesTheDecimalPrefixOfEachWord) {
  const std::string long_zeros(1000, '0');
  const struct {
    std::string word;
    double value;
  } cases[] = {
      {"30", 30},
      {"12.5x", 12.5},
      {"x12", 0},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"+7", 7},
      {"2e3", 2000},
      {"2E-3", 0.002},
      {"1e", 1},
      {"1e+", 1},
      {"1e+5", 100000},
      {"1E+05", 100000},
      {"-2.5e+2", -250},
      {"1e-x", 1},
      {"1.5e2.5", 150},
      {"-0", -0.0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"-.e5", 0},
      {"e5", 0},
      {"--5", 0},
      {"5-3", 5},
      // Decimal only, although the C library would take these.
      {"inf", 0},
      {"-inf", 0},
      {"nan", 0},
      {"infinity", 0},
      {"0x10", 0},
      {"0x1p3", 0},
      // Out of range: infinite or (nearest double or) zero, keeping the sign.
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"1e99999999999999999999999999", kInf},
      {"1e-99999999999999999999999999", 0},
      {"0e99999999999999999999999999", 0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", kInf},
      // Correct rounding: 2^53 + 1 lies halfway, and ties go to even.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.000000000000000000001", 9007199254740994.0},
      {join({"9007199254740993.", long_zeros, "1"}), 9007199254740994.0},
      {join({"9007199254740993.", long_zeros}), 9007199254740992.0},
      // All the digits that correct rounding needs are kept, not just the first twenty.
      {"147573952589676429313", 147573952589676445696.0},
      // Any nonzero digit past those kept counts, not only the last one dropped.
      {join({"9007199254740993.", std::string(784, '0'), "10"}), 9007199254740994.0},
      {join({"9007199254740993.", std::string(784, '0'), "01"}), 9007199254740994.0},
      // Long words are taken whole, whatever their length.
      {join({long_zeros, "1.5"}), 1.5},
      {join({"0.", long_zeros, "15e1003"}), 150},
      {join({"1", long_zeros, "e-1000"}), 1},
      {join({"1", long_zeros}), kInf},
      {join({"3", std::string(1 << 20, 'x')}), 3},
      {std::string("7\0"
                   "8",
                   3),
       7},
      {"6\xff", 6},
      {"\xff"
       "6",
       0},
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      if (c.word.size() > 10000 && in_size < 10) continue;  // slow, and no different
      SCOPED_TRACE(testing::Message() << c.word.substr(0, 60) << " read by " << in_size);
      Rig rig(c.word, in_size);
      const std::optional<double> value = rig.con->read_number();
      ASSERT_TRUE(value);
      expect_same(c.value, *value);
      EXPECT_FALSE(rig.con->read_number()) << "a word was left over";
    }
  }
}

TEST(Number, WordsEndAtAnyWhiteSpaceAndTheInputAtItsEnd) {
  Rig rig(" \t1\n2\r\n3\v4\f5 6");
  EXPECT_EQ(rig.numbers(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  Rig blank(" \n\r\t ");
  EXPECT_FALSE(blank.con->read_number());
}

TEST(Answer, IsOneOnlyForTheIntegerOne) {
  const struct {
    std::string input;
    Answer answer;
    std::vector<double> left;  // the words left in the input, as numbers
  } cases[] = {
      {"1", Answer::kOne, {}},
      {"+1", Answer::kOne, {}},
      {"0001", Answer::kOne, {}},
      {"0", Answer::kOther, {}},
      {"-1", Answer::kOther, {}},
      {"2", Answer::kOther, {}},
      {"10", Answer::kOther, {}},
      {"-0", Answer::kOther, {}},
      // These wrap to 1 in 16 or 32 bits; they must end the dialogue all the same.
      {"65537", Answer::kOther, {}},
      {"4294967297", Answer::kOther, {}},
      {"18446744073709551617", Answer::kOther, {}},
      {join({"1", std::string(5000, '0'), "1"}), Answer::kOther, {}},
      // The integer ends where the digits do; the rest is the next word.
      {"1.5", Answer::kOne, {0.5}},
      {"1x 7", Answer::kOne, {0, 7}},
      {" \n 0 8", Answer::kOther, {8}},
      // No integer: nothing is taken, the sign included.
      {"y", Answer::kNotAnInteger, {0}},
      {"-.5", Answer::kNotAnInteger, {-0.5}},
      {"+.5", Answer::kNotAnInteger, {0.5}},
      {"- 3", Answer::kNotAnInteger, {0, 3}},
      {"-", Answer::kNotAnInteger, {0}},
      {"", Answer::kEnd, {}},
      {" \r\n\t", Answer::kEnd, {}},
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.input.substr(0, 60) << " read by " << in_size);
      Rig rig(c.input, in_size);
      EXPECT_EQ(rig.con->read_answer(), c.answer);
      EXPECT_EQ(rig.numbers(), c.left);
    }
  }
}

TEST(Answer, LooksPastTheSignAcrossARefill) {
  // The sign is the last byte of the first read; the digit after it comes with the next.
  const std::string pad((1 << 16) - 1, ' ');
  for (const auto& [tail, answer] : {std::pair{"+1", Answer::kOne}, {"-1", Answer::kOther}}) {
    Rig rig(pad + tail);
    EXPECT_EQ(rig.con->read_answer(), answer) << tail;
    EXPECT_TRUE(rig.numbers().empty()) << tail;
  }
  Rig rig(pad + "-.25");
  EXPECT_EQ(rig.con->read_answer(), Answer::kNotAnInteger);
  EXPECT_EQ(rig.numbers(), std::vector<double>{-0.25});
}

TEST(Output, KeepsEveryByteAcrossBufferBoundaries) {
  Rig rig("");
  std::string expected;
  char buf[400];
  for (int i = 0; i < 20000; ++i) {
    const double x = i * 1.25e-3 - 7, y = i % 7 ? 1e300 / (i + 1) : -0.0;
    rig.con->print("x = ", x, ", y = ", y, ".\n");
    std::snprintf(buf, sizeof buf, "x = %f, y = %f.\n", x, y);
    expected += buf;
    if (i % 1000 == 0) {
      const std::string chunk(70000 + i, 'a' + i % 26);
      rig.con->print(chunk);
      expected += chunk;
    }
    // Texts of every length up to a few times a copy block, each byte its own.
    std::string text(i % 101, ' ');
    for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('!' + (i + k) % 90);
    rig.con->print(text, x);
    expected += text;
    std::snprintf(buf, sizeof buf, "%f", x);
    expected += buf;
  }
  EXPECT_EQ(rig.output(), expected);
}

}  // namespace
