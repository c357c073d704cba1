// The console on real POSIX descriptors: pipes, signals, non-blocking descriptors, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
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
  // Read slowly, a page at a time with pauses, the pipe stays nearly full, and the program's
  // writes to it are taken in part.
  std::string output(std::size_t size, bool slowly = false) {
    std::string seen;
    char buf[1 << 16];
    pollfd ready = {from_program[0], POLLIN, 0};
    while (seen.size() < size && poll(&ready, 1, 2000) > 0) {
      const ssize_t n = read(from_program[0], buf, slowly ? 4096 : sizeof buf);
      if (n <= 0) break;
      seen.append(buf, n);
      if (slowly) std::this_thread::sleep_for(std::chrono::microseconds(500));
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

TEST(Console, RetriesAWaitInterruptedByASignal) {
  // A blocking descriptor waits in read, a non-blocking one in poll.
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    struct sigaction action = {}, old;
    action.sa_handler = count_interruption;  // no SA_RESTART: read fails with EINTR
    sigaction(SIGUSR1, &action, &old);
    interruptions = 0;
    Exchange exchange(non_blocking);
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
}

TEST(Console, WaitsOnDescriptorsLeftNonBlocking) {
  for (const bool slowly : {false, true}) {
    SCOPED_TRACE(slowly ? "read slowly" : "read at once");
    Exchange exchange(/*non_blocking=*/true);
    // Far more than a pipe holds, answered only once it has all been read.
    const std::string question(1 << 20, 'q');
    exchange.ask(question);
    const std::string seen = exchange.output(question.size(), slowly);
    exchange.reply("3.5 ");
    EXPECT_EQ(seen.size(), question.size());
    EXPECT_EQ(seen, question);
    EXPECT_EQ(exchange.answer, 3.5);
  }
}

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

TEST(Console, WaitsOnAnEmptyNonBlockingInputWithoutSpinning) {
  Exchange exchange(/*non_blocking=*/true);
  const double start = cpu_seconds();
  exchange.ask("");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  exchange.reply("4 ");
  // Trying the read again and again would take the whole half second.
  EXPECT_LT(cpu_seconds() - start, 0.1);
  EXPECT_EQ(exchange.answer, 4);
}

// Writes to this descriptor take nothing and say so, as a device may that is full for good.
int takes_nothing = -1;

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  if (fd == takes_nothing) return 0;
  return syscall(SYS_write, fd, buf, size);
}

namespace {

TEST(Console, ReportsAnOutputThatTakesNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  takes_nothing = fds[1];
  Console con(fds[0], fds[1]);
  con.print("x");
  // Waiting for it to take something would never end.
  EXPECT_EXIT((alarm(10), con.flush()), testing::ExitedWithCode(1),
              "^zenicorr: write error: Input/output error\n$");
  takes_nothing = -1;
  close(fds[0]);
  close(fds[1]);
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
