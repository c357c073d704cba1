#include "console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dialogue.h"
#include "file_with_bytes.h"

namespace {

// A console reading `input` and writing to memory.
struct Rig {
  explicit Rig(const std::string& input, std::size_t in_size = Console::kBufferSize)
      : in(file_with_bytes(input)),
        out(file_with_bytes("")),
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
// A console takes no less than 3 at a time: the smaller sizes must be raised to that.
const std::size_t kInSizes[] = {1, 2, 3, 5, Console::kBufferSize};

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
      // Twenty digits overflow the short path's count, which must hand them on whole.
      {"18446744073709551617", 18446744073709551616.0},
      {"99999999999999999999", 1e20},
      {"-1844674407370955161.7", -1844674407370955161.7},
      {"9999999999999999999", 1e19},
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
  // A word at the very end of the input is read the long way; one followed by white space,
  // as in a batch, by the short path where it can be.
  const struct {
    std::string_view text;
    std::vector<double> next;  // the words after it
  } afters[] = {{"", {}}, {" ", {}}, {"\n8", {8}}};
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      if (c.word.size() > 10000 && in_size < 10) continue;  // slow, and no different
      for (const auto& after : afters) {
        SCOPED_TRACE(testing::Message() << c.word.substr(0, 60) << " then \"" << after.text
                                        << "\" read by " << in_size);
        Rig rig(c.word + std::string(after.text), in_size);
        const std::optional<double> value = rig.con->read_number();
        ASSERT_TRUE(value);
        expect_same(c.value, *value);
        EXPECT_EQ(rig.numbers(), after.next);
      }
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

// Lines handed over one at a time, as a line editor hands over what is typed.
struct TypedLines : LineEditor {
  explicit TypedLines(std::vector<std::string> typed) : lines(std::move(typed)) {}
  std::optional<std::string_view> read_line(const std::string&) override {
    if (next == lines.size()) return std::nullopt;
    return lines[next++];
  }
  std::vector<std::string> lines;
  std::size_t next = 0;
};

TEST(Mark, IsSkippedAtTheStartOfTheInputOnly) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    std::string input;
    std::vector<double> numbers;
  } cases[] = {
      // clang-format off
      {mark + "30 60", {30, 60}},
      {mark + "\r\n30\r\n", {30}},
      {mark + "-5", {-5}},
      {mark, {}},
      // Anywhere else it is text, and a word that starts with it is not a number.
      {mark + mark + "30", {0}},
      {" " + mark + "30", {0}},
      {"30 " + mark + "60 5", {30, 0, 5}},
      {"30" + mark, {30}},
      // Part of a mark is not one.
      {"\xEF\xBB" "30 60", {0, 60}},
      {"\xEF" "30 60", {0, 60}},
      {"\xEF\xBB", {0}},
      {"\xEF", {0}},
      {"\xEF\xBB\xBE" "30", {0}},
      {"\xBB\xBF" "30", {0}},
      // clang-format on
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.input) << " read by " << in_size);
      Rig rig(c.input, in_size);
      EXPECT_EQ(rig.numbers(), c.numbers);
    }
    // The closing answer is no different, were it the first thing read.
    Rig answer(mark + "1", in_size);
    EXPECT_EQ(answer.con->read_answer(), Answer::kOne);
  }
}

TEST(Mark, IsSkippedAtTheStartOfTheFirstTypedLine) {
  const struct {
    std::vector<std::string> lines;
    std::size_t lines_for_first;  // how many lines the first answer waits for
    std::vector<double> numbers;
  } cases[] = {
      // clang-format off
      {{"\xEF\xBB\xBF" "30\n", "\xEF\xBB\xBF" "60\n"}, 1, {30, 0}},
      // Seen whole, though it comes in pieces, and no line waited for once it cannot be one.
      {{"\xEF", "\xBB", "\xBF" "30\n"}, 3, {30}},
      {{"\xEF", "5\n"}, 2, {0}},
      {{"5\n", "\xEF\xBB\xBF" "6\n"}, 1, {5, 0}},
      // clang-format on
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.lines) << " read by " << in_size);
      TypedLines editor(c.lines);
      Rig rig("", in_size);
      rig.con->read_lines_from(&editor);
      const std::optional<double> first = rig.con->read_number();
      ASSERT_TRUE(first);
      EXPECT_EQ(editor.next, c.lines_for_first);
      std::vector<double> numbers = {*first};
      for (const double d : rig.numbers()) numbers.push_back(d);
      EXPECT_EQ(numbers, c.numbers);
    }
  }
}

TEST(Input, IsGivenBackFromWhereTheDialogueStopped) {
  const std::string large(100000, '7');
  const struct {
    std::string used, rest;
  } cases[] = {
      // clang-format off
      {"30 60 5 5.3 0", "\nnext line\n"},
      {"30\r\n60\r\n5\r\n5.3\r\n2", "\r\n"},
      {"30 60 5 5.3 -1", "x" + large},
      {"\xEF\xBB\xBF" "30 60 5 5.3 0", " \xEF\xBB\xBF"},
      {join({"30 60 5 5.3 1\n", large, " 60 5 5.3 0"}), "\n1"},
      // A closing answer that is no integer is the next pass's first angle.
      {"30 60 5 5.3 y 60 5 5.3 0", " 1"},
      // At the end of the input all of it has been used.
      {"30 60 5 5.3 0", ""},
      {"30 60 5 5", ""},
      {"30 60\n\n", ""},
      {"", ""},
      // clang-format on
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << testing::PrintToString(c.used.substr(0, 60)) << " | "
                   << testing::PrintToString(c.rest.substr(0, 20)) << " read by " << in_size);
      Rig rig(c.used + c.rest, in_size);
      dialogue(*rig.con);
      rig.con->give_back_unread();
      EXPECT_EQ(lseek(rig.in, 0, SEEK_CUR), static_cast<long>(c.used.size()));
    }
  }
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
