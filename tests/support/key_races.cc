// Loaded into zenicorr (LD_PRELOAD) by the terminal test, to stage at will two races that
// otherwise come only on a busy machine. ZENICORR_KEY_RACE names the race, a colon and a
// file, which is made once the race has been staged:
// - "taken": the first read of the terminal after a wait found it readable finds no key
//   (EAGAIN), as when another reader of the same terminal took the key in between; the key
//   is there for the next read.
// - "resize": a SIGWINCH comes just before the first wait for a key, after the program has
//   looked whether the line must be drawn again.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

bool race_is(const char* name) {
  const char* const race = getenv("ZENICORR_KEY_RACE");
  const size_t length = strlen(name);
  return race && strncmp(race, name, length) == 0 && race[length] == ':';
}

void note_staged() {
  const char* const race = getenv("ZENICORR_KEY_RACE");
  const int fd = open(strchr(race, ':') + 1, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) close(fd);
}

bool ready_to_take = false;  // the last wait found the terminal readable
bool taken = false;
bool resized = false;

// Whether this read of `fd` is the one that finds the key taken.
bool take_key(int fd) {
  if (fd != STDIN_FILENO || !ready_to_take) return false;
  ready_to_take = false;
  if (taken || !race_is("taken")) return false;
  taken = true;
  note_staged();
  errno = EAGAIN;
  return true;
}

}  // namespace

extern "C" int pselect(int count, fd_set* reads, fd_set* writes, fd_set* errors,
                       const timespec* timeout, const sigset_t* mask) {
  using Pselect = int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*);
  static const auto next = reinterpret_cast<Pselect>(dlsym(RTLD_NEXT, "pselect"));
  if (!resized && race_is("resize")) {
    resized = true;
    note_staged();
    raise(SIGWINCH);
  }
  const int result = next(count, reads, writes, errors, timeout, mask);
  ready_to_take = result > 0 && reads && FD_ISSET(STDIN_FILENO, reads);
  return result;
}

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  return take_key(fd) ? -1 : next(fd, buf, size);
}

// The read that a build with _FORTIFY_SOURCE calls where it knows the buffer's size.
extern "C" ssize_t __read_chk(int fd, void* buf, size_t size, size_t room) {
  using ReadChk = ssize_t (*)(int, void*, size_t, size_t);
  static const auto next = reinterpret_cast<ReadChk>(dlsym(RTLD_NEXT, "__read_chk"));
  return take_key(fd) ? -1 : next(fd, buf, size, room);
}
