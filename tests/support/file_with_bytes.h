// Test support: a file descriptor that holds given bytes (in memory on Linux, else a temporary
// file), and reading one back whole.
#ifndef ZENICORR_FILE_WITH_BYTES_H_
#define ZENICORR_FILE_WITH_BYTES_H_

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __wasi__
#include <fcntl.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A file that is gone once its descriptor is closed: in memory where Linux offers it (the
// fuzz target makes two for each of its runs), else a temporary file.
inline int scratch_file() {
#ifdef __linux__
  return memfd_create("zenicorr-test", 0);
#elif defined(_WIN32)
  // Not tmpfile(): its names are the same in every process, so tests run side by side
  // would open one another's files.
  char dir[MAX_PATH + 1], path[MAX_PATH + 1];
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "zen", 0, path)) return -1;
  const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  return _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
#elif defined(__wasi__)
  // WASI has no tmpfile(): the test runner opens a scratch directory of this process's own
  // to the module as /scratch, so a count tells the files apart.
  static unsigned count = 0;
  const std::string path = "/scratch/file-" + std::to_string(++count);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) unlink(path.c_str());
  return fd;
#else
  std::FILE* file = std::tmpfile();
  const int fd = file ? dup(fileno(file)) : -1;
  if (file) std::fclose(file);
  return fd;
#endif
}

// A descriptor that reads back `bytes`, positioned at their start.
inline int file_with_bytes(std::string_view bytes) {
  const int fd = scratch_file();
  for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
    const auto n = write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  if (fd < 0 || lseek(fd, 0, SEEK_CUR) != static_cast<long>(bytes.size())) {
    std::perror("file_with_bytes");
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
  for (long n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
  return bytes;
}

#endif  // ZENICORR_FILE_WITH_BYTES_H_
