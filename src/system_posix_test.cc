// The console on real POSIX descriptors: pipes, signals, non-blocking descriptors, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console.h"

namespace {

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
      con->print(question);
      answer = con->read_number();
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
  EXPECT_EQ(exchange.answer, 7);
}

TEST(Console, WaitsOnDescriptorsLeftNonBlocking) {
  Exchange exchange(/*non_blocking=*/true);
  // Far more than a pipe holds, answered only once it has all been read.
  const std::string question(1 << 20, 'q');
  exchange.ask(question);
  const std::string seen = exchange.output(question.size());
  exchange.reply("3.5 ");
  EXPECT_EQ(seen, question);
  EXPECT_EQ(exchange.answer, 3.5);
}

TEST(Console, ReportsWhatFailedAndWhy) {
  const int dir = open("/", O_RDONLY);
  ASSERT_GE(dir, 0);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Console reading(dir, full), writing(dir, full);
  EXPECT_EXIT(reading.read_number(), testing::ExitedWithCode(1),
              "^zenicorr: read error: Is a directory\n$");
  writing.print("x");
  EXPECT_EXIT(writing.flush(), testing::ExitedWithCode(1),
              "^zenicorr: write error: No space left on device\n$");
  close(dir);
  close(full);
}

}  // namespace
