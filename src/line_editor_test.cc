// The line editor on a pseudo-terminal standing in for the standard streams: what it changes
// in the process, it puts back.
#include "line_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

void ignore_signal(int) {}

// A pseudo-terminal on standard input and output for as long as it lives, and TERM set to
// one that can be driven; all three are put back after.
class StandardTerminal {
 public:
  StandardTerminal() {
    main_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_ < 0 || grantpt(main_) != 0 || unlockpt(main_) != 0) return;
    side_ = ::open(ptsname(main_), O_RDWR | O_NOCTTY);
    if (side_ < 0) return;
    const char* term = std::getenv("TERM");
    if (term) term_ = term;
    had_term_ = term != nullptr;
    setenv("TERM", "xterm", 1);
    saved_in_ = dup(0);
    saved_out_ = dup(1);
    dup2(side_, 0);
    dup2(side_, 1);
  }
  ~StandardTerminal() {
    for (auto [saved, fd] : {std::pair{saved_in_, 0}, std::pair{saved_out_, 1}}) {
      if (saved < 0) continue;
      dup2(saved, fd);
      close(saved);
    }
    if (had_term_)
      setenv("TERM", term_.c_str(), 1);
    else
      unsetenv("TERM");
    if (side_ >= 0) close(side_);
    if (main_ >= 0) close(main_);
  }
  bool ready() const { return saved_out_ >= 0; }

 private:
  int main_ = -1, side_ = -1, saved_in_ = -1, saved_out_ = -1;
  bool had_term_ = false;
  std::string term_;
};

TEST(LineEditor, PutsBackTheSignalHandlersTheirMaskAndTheModes) {
  if (!kLineEditorName) GTEST_SKIP() << "no line editor built in";
  struct sigaction before = {};
  before.sa_handler = ignore_signal;
  struct sigaction saved[2];
  const int signals[] = {SIGWINCH, SIGCONT};
  for (int i = 0; i < 2; ++i) sigaction(signals[i], &before, &saved[i]);
  termios modes_before = {}, modes_after = {};
  sigset_t mask_before, mask_after;
  sigprocmask(SIG_SETMASK, nullptr, &mask_before);
  bool made = false;
  struct sigaction after[2] = {};
  {
    StandardTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    // Modes of a terminal a person might have left: not the ones an editor sets.
    tcgetattr(0, &modes_before);
    modes_before.c_lflag &= ~ECHOE;
    tcsetattr(0, TCSANOW, &modes_before);
    tcgetattr(0, &modes_before);
    made = open_line_editor() != nullptr;
    tcgetattr(0, &modes_after);
  }
  sigprocmask(SIG_SETMASK, nullptr, &mask_after);
  EXPECT_EQ(sigismember(&mask_after, SIGWINCH), sigismember(&mask_before, SIGWINCH));
  EXPECT_EQ(sigismember(&mask_after, SIGCONT), sigismember(&mask_before, SIGCONT));
  for (int i = 0; i < 2; ++i) {
    sigaction(signals[i], &saved[i], &after[i]);
    EXPECT_EQ(after[i].sa_handler, ignore_signal) << "signal " << signals[i];
  }
  ASSERT_TRUE(made) << "no editor on a terminal of type xterm";
  EXPECT_EQ(modes_after.c_lflag, modes_before.c_lflag);
  EXPECT_EQ(modes_after.c_iflag, modes_before.c_iflag);
  EXPECT_EQ(modes_after.c_oflag, modes_before.c_oflag);
}

}  // namespace
