#include "console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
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
    for (double d; con->number(&d);) values.push_back(d);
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

std::string printf_fixed(double x) {
  char buf[kFixedMax];
  std::snprintf(buf, sizeof buf, "%f", x);
  return buf;
}

std::string ours(double x) {
  char buf[kFixedMax];
  return std::string(buf, fixed(x, buf));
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
      double value = -1;
      ASSERT_TRUE(rig.con->number(&value));
      expect_same(c.value, value);
      EXPECT_FALSE(rig.con->number(&value)) << "a word was left over";
    }
  }
}

TEST(Number, WordsEndAtAnyWhiteSpaceAndTheInputAtItsEnd) {
  Rig rig(" \t1\n2\r\n3\v4\f5 6");
  EXPECT_EQ(rig.numbers(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  Rig blank(" \n\r\t ");
  double value = 42;
  EXPECT_FALSE(blank.con->number(&value));
  EXPECT_EQ(value, 42);
}

TEST(Answer, IsOneOnlyForTheIntegerOne) {
  const struct {
    std::string input;
    bool start;
    bool open;
    bool one;
    std::vector<double> left;  // the words left in the input, as numbers
  } cases[] = {
      {"1", false, true, true, {}},
      {"+1", false, true, true, {}},
      {"0001", false, true, true, {}},
      {"0", true, true, false, {}},
      {"-1", true, true, false, {}},
      {"2", true, true, false, {}},
      {"10", true, true, false, {}},
      {"-0", true, true, false, {}},
      // These wrap to 1 in 16 or 32 bits; they must end the dialogue all the same.
      {"65537", true, true, false, {}},
      {"4294967297", true, true, false, {}},
      {"18446744073709551617", true, true, false, {}},
      {join({"1", std::string(5000, '0'), "1"}), true, true, false, {}},
      // The integer ends where the digits do; the rest is the next word.
      {"1.5", false, true, true, {0.5}},
      {"1x 7", false, true, true, {0, 7}},
      {" \n 0 8", true, true, false, {8}},
      // No integer: nothing is taken, the sign included, and the answer stays as it was.
      {"y", true, true, true, {0}},
      {"y", false, true, false, {0}},
      {"-.5", true, true, true, {-0.5}},
      {"+.5", true, true, true, {0.5}},
      {"- 3", true, true, true, {0, 3}},
      {"-", true, true, true, {0}},
      // End of input.
      {"", true, false, true, {}},
      {" \r\n\t", true, false, true, {}},
  };
  for (const std::size_t in_size : kInSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.input.substr(0, 60) << " read by " << in_size);
      Rig rig(c.input, in_size);
      bool one = c.start;
      EXPECT_EQ(rig.con->answer(&one), c.open);
      EXPECT_EQ(one, c.one);
      EXPECT_EQ(rig.numbers(), c.left);
    }
  }
}

TEST(Answer, LooksPastTheSignAcrossARefill) {
  // The sign is the last byte of the first read; the digit after it comes with the next.
  const std::string pad((1 << 16) - 1, ' ');
  for (const auto& [tail, one] : {std::pair{"+1", true}, {"-1", false}}) {
    Rig rig(pad + tail);
    bool answer = !one;
    EXPECT_TRUE(rig.con->answer(&answer));
    EXPECT_EQ(answer, one) << tail;
    EXPECT_TRUE(rig.numbers().empty()) << tail;
  }
  Rig rig(pad + "-.25");
  bool one = true;
  EXPECT_TRUE(rig.con->answer(&one));
  EXPECT_EQ(rig.numbers(), std::vector<double>{-0.25});
}

TEST(Fixed, MatchesPrintf) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.5,
                                1e-7,
                                -1e-7,
                                5e-7,
                                -5e-7,
                                4.9999995e-7,
                                0.0000005,
                                0.0078125,
                                0.0234375,
                                -0.0078125,
                                2.5,
                                1e15,
                                1e22,
                                1e23,
                                1e300,
                                -1e308,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::epsilon(),
                                kInf,
                                -kInf,
                                753695.99514141,
                                0.1,
                                0.2,
                                0.3};
  // Every tie at the sixth decimal that a double holds exactly: k/128 and its neighbours.
  for (int k = -4096; k <= 4096; ++k) {
    const double tie = k / 128.0;
    values.insert(values.end(), {tie, std::nextafter(tie, kInf), std::nextafter(tie, -kInf)});
  }
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 200000; ++i) {
    // Any bit pattern, and values around the printed range.
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (!std::isnan(any)) values.push_back(any);
    values.push_back(
        std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    values.push_back(std::round(std::uniform_real_distribution<double>(-1e7, 1e7)(random) * 1e6) /
                     1e6);
  }
  for (double x : values) ASSERT_EQ(ours(x), printf_fixed(x)) << std::hexfloat << x;
}

TEST(Fixed, PrintsEveryNaNWithoutASign) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ours(nan), "nan");
  EXPECT_EQ(ours(-nan), "nan");
  EXPECT_EQ(ours(kInf - kInf), "nan");
}

TEST(Output, KeepsEveryByteAcrossBufferBoundaries) {
  Rig rig("");
  std::string expected;
  char buf[400];
  for (int i = 0; i < 20000; ++i) {
    const double x = i * 1.25e-3 - 7, y = i % 7 ? 1e300 / (i + 1) : -0.0;
    rig.con->print("x = %f, y = %f.\n", {x, y});
    std::snprintf(buf, sizeof buf, "x = %f, y = %f.\n", x, y);
    expected += buf;
    if (i % 1000 == 0) {
      const std::string chunk(70000 + i, 'a' + i % 26);
      rig.con->put(chunk);
      expected += chunk;
    }
  }
  EXPECT_EQ(rig.output(), expected);
}

// A console on two pipes, as a program driving it sees it: a thread asks one question and
// waits for its answer, while the test reads what was written and replies.
struct Exchange {
  explicit Exchange(bool non_blocking = false) {
    EXPECT_EQ(pipe(to_program), 0);
    EXPECT_EQ(pipe(from_program), 0);
    if (non_blocking) {
      for (int fd : {to_program[0], from_program[1]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    con = std::make_unique<Console>(to_program[0], from_program[1]);
  }
  ~Exchange() {
    // A test that failed half-way leaves the asker waiting: the end of its input frees it.
    close(to_program[1]);
    if (asker.joinable()) asker.join();
    for (int fd : {to_program[0], from_program[0], from_program[1]}) close(fd);
  }
  void ask(const std::string& question) {
    asker = std::thread([this, question] {
      try {
        con->put(question);
        double d;
        if (con->number(&d)) answer = d;
      } catch (const Console::Error&) {
        failed = true;
      }
    });
  }
  // What the program writes, up to `size` bytes; less when nothing more comes for 2 seconds.
  std::string output(std::size_t size) {
    std::string seen;
    char buf[1 << 16];
    pollfd ready = {from_program[0], POLLIN, 0};
    while (seen.size() < size && poll(&ready, 1, 2000) > 0) {
      const ssize_t n = read(from_program[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, n);
    }
    return seen;
  }
  void reply(std::string_view text) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(write(to_program[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    asker.join();
  }
  int to_program[2], from_program[2];
  std::unique_ptr<Console> con;
  std::thread asker;
  std::optional<double> answer;
  bool failed = false;
};

TEST(Console, ShowsTheQuestionBeforeWaitingForTheAnswer) {
  Exchange exchange;
  exchange.ask("Question: ");
  // Only once the question has arrived is the answer written.
  EXPECT_EQ(exchange.output(10), "Question: ");
  exchange.reply("2.5\n");
  EXPECT_EQ(exchange.answer, 2.5);
}

volatile std::sig_atomic_t interruptions;
void count_interruption(int) { interruptions = interruptions + 1; }

TEST(Console, RetriesAReadInterruptedByASignal) {
  struct sigaction action = {}, old;
  action.sa_handler = count_interruption;  // no SA_RESTART: read fails with EINTR
  sigaction(SIGUSR1, &action, &old);
  Exchange exchange;
  exchange.ask("");
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(exchange.asker.native_handle(), SIGUSR1);
  }
  exchange.reply("7 ");
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(interruptions, 0);
  EXPECT_FALSE(exchange.failed);
  EXPECT_EQ(exchange.answer, 7);
}

TEST(Console, WaitsOnDescriptorsLeftNonBlocking) {
  Exchange exchange(/*non_blocking=*/true);
  // Far more than a pipe holds, answered only once it has all been read.
  const std::string question(1 << 20, 'q');
  exchange.ask(question);
  const std::string seen = exchange.output(question.size());
  exchange.reply("3.5 ");
  EXPECT_FALSE(exchange.failed);
  EXPECT_EQ(seen, question);
  EXPECT_EQ(exchange.answer, 3.5);
}

TEST(Console, ReportsWhatFailedAndWhy) {
  const int dir = open("/", O_RDONLY);
  ASSERT_GE(dir, 0);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Console reading(dir, full), writing(dir, full);
  double d;
  try {
    reading.number(&d);
    ADD_FAILURE() << "a directory was read";
  } catch (const Console::Error& e) {
    EXPECT_STREQ(e.what, "read error");
    EXPECT_EQ(e.err, EISDIR);
  }
  writing.put("x");
  try {
    writing.flush();
    ADD_FAILURE() << "a full device took the output";
  } catch (const Console::Error& e) {
    EXPECT_STREQ(e.what, "write error");
    EXPECT_EQ(e.err, ENOSPC);
  }
  close(dir);
  close(full);
}

}  // namespace
