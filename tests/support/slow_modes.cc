// Loaded into zenicorr (LD_PRELOAD) by the terminal test: a tcsetattr that, having taken the
// terminal out of its own line editing, returns only 0.3 s later, as a process that a busy
// machine preempts just after the call would. A key typed then meets a program whose
// editor has changed the modes but not yet noted the change.
#include <dlfcn.h>
#include <termios.h>
#include <time.h>

extern "C" int tcsetattr(int fd, int action, const termios* modes) {
  using Tcsetattr = int (*)(int, int, const termios*);
  static const auto next = reinterpret_cast<Tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = next(fd, action, modes);
  if (!(modes->c_lflag & ICANON)) {
    const timespec pause = {0, 300'000'000};
    nanosleep(&pause, nullptr);
  }
  return result;
}
