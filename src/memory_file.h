// Test support: a file descriptor over bytes held in memory, and reading one back whole.
#ifndef ZENICORR_MEMORY_FILE_H_
#define ZENICORR_MEMORY_FILE_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A descriptor that reads back `bytes`, positioned at their start.
inline int memory_file(std::string_view bytes) {
  const int fd = memfd_create("zenicorr-test", 0);
  for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += n;
  }
  if (fd < 0 || lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(bytes.size())) {
    std::perror("memory_file");
    std::abort();
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything `fd` holds, from its start.
inline std::string read_all(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string bytes;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
  return bytes;
}

#endif  // ZENICORR_MEMORY_FILE_H_
