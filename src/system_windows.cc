// rand_s, the C runtime's own draw from the system's random source.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "system.h"

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE h) {
  DWORD mode;
  return GetConsoleMode(h, &mode) != 0;
}

DWORD request(std::size_t size) { return size < INT_MAX ? static_cast<DWORD>(size) : INT_MAX; }

}  // namespace

Transfer read_some(int fd, char* buf, std::size_t size) {
  const HANDLE h = handle_of(fd);
  DWORD n = 0;
  if (!ReadFile(h, buf, request(size), &n, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone, like a file, has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {-1, static_cast<int>(error)};
  }
  // A console hands over one typed line per read, and a line that begins with ^Z ends the
  // input there, as for every Windows console program. Elsewhere 0x1A is a byte like any other.
  if (n > 0 && buf[0] == '\x1a' && is_console(h)) return {0, 0};
  return {static_cast<long>(n), 0};
}

Transfer write_some(int fd, const char* buf, std::size_t size) {
  DWORD n = 0;
  if (!WriteFile(handle_of(fd), buf, request(size), &n, nullptr))
    return {-1, static_cast<int>(GetLastError())};
  if (n == 0) return {-1, ERROR_WRITE_FAULT};
  return {static_cast<long>(n), 0};
}

Opened open_to_read(const char* path) {
  const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory is refused as access denied; it is told as what it is, as elsewhere.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      error = ERROR_DIRECTORY;
    return {-1, static_cast<int>(error)};
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    const int error = static_cast<int>(GetLastError());
    CloseHandle(h);
    return {-1, error};
  }
  return {fd, 0};
}

void close_file(int fd) { _close(fd); }

void give_back(int fd, std::size_t bytes) {
  // A console or a pipe has no offset; only a file's is moved.
  const HANDLE h = handle_of(fd);
  if (bytes == 0 || GetFileType(h) != FILE_TYPE_DISK) return;
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(bytes);
  SetFilePointerEx(h, back, nullptr, FILE_CURRENT);
}

std::string error_text(int error) {
  // The failures a user meets are told in the words the other systems use, for scripts
  // that look for them; any other in the system's own.
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return std::strerror(EPIPE);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    case ERROR_INVALID_HANDLE:
      return std::strerror(EBADF);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::strerror(ENOENT);
    case ERROR_DIRECTORY:
      return std::strerror(EISDIR);
  }
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  if (n == 0) return "error " + std::to_string(error);
  return std::string(text, n);
}

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

void open_standard_streams() {
  // In text mode the runtime would turn each line end written into CRLF and stop reading at
  // any 0x1A; the program's bytes are to be the same as on every other system.
  for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

std::uint64_t random_bits() {
  unsigned high = 0, low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) return 0;
  return static_cast<std::uint64_t>(high) << 32 | low;
}
