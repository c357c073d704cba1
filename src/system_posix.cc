#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system.h"

namespace {

// Whether a failed read or write of `fd` is to be tried again: when a signal interrupted it,
// or when the descriptor is non-blocking (as whoever shares it may have left it) and not
// ready, in which case this waits until it is.
bool again(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready = {fd, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

Transfer read_some(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return {static_cast<long>(n), 0};
    if (!again(fd, POLLIN)) return {-1, errno};
  }
}

Transfer write_some(int fd, const char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, buf, size);
    if (n > 0) return {static_cast<long>(n), 0};
    if (n == 0) return {-1, EIO};  // a device that takes nothing, to be reported not waited on
    if (!again(fd, POLLOUT)) return {-1, errno};
  }
}

Opened open_to_read(const char* path) {
  int fd;
  while ((fd = ::open(path, O_RDONLY | O_CLOEXEC)) < 0) {
    if (errno != EINTR) return {-1, errno};
  }
  struct stat s;
  if (fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) {
    ::close(fd);
    return {-1, EISDIR};
  }
  return {fd, 0};
}

void close_file(int fd) { ::close(fd); }

void give_back(int fd, std::size_t bytes) {
  // Only ESPIPE is expected, from a pipe or a terminal. Any other failure (an offset that
  // someone sharing the file moved below what was read) leaves the input as consumed as it
  // would be after stdio's exit, and the dialogue has been completed all the same.
  if (bytes > 0) lseek(fd, -static_cast<off_t>(bytes), SEEK_CUR);
}

std::string error_text(int error) { return std::strerror(error); }

bool is_terminal(int fd) { return isatty(fd) == 1; }

void open_standard_streams() {}

std::uint64_t random_bits() {
  // getentropy (glibc 2.25, WASI, macOS): libstdc++'s random_device asks for glibc 2.36.
  std::uint64_t bits = 0;
  if (getentropy(&bits, sizeof bits) != 0) return 0;
  return bits;
}
