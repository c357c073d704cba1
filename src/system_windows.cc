#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "system.h"

namespace {

// The largest request the C runtime's _read and _write take.
constexpr std::size_t kMaxRequest = INT_MAX;

bool is_console(int fd) {
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace

Transfer read_some(int fd, char* buf, std::size_t size) {
  const int n = _read(fd, buf, static_cast<unsigned>(size < kMaxRequest ? size : kMaxRequest));
  if (n < 0) return {-1, errno};
  // A console hands over one typed line per read, and a line that begins with ^Z ends the
  // input there, as for every Windows console program. Elsewhere 0x1A is a byte like any other.
  if (n > 0 && buf[0] == '\x1a' && is_console(fd)) return {0, 0};
  return {n, 0};
}

Transfer write_some(int fd, const char* buf, std::size_t size) {
  const int n = _write(fd, buf, static_cast<unsigned>(size < kMaxRequest ? size : kMaxRequest));
  if (n < 0) return {-1, errno};
  return {n, 0};
}

bool is_terminal(int fd) { return is_console(fd); }

void open_standard_streams() {
  // In text mode the runtime would turn each line end written into CRLF and stop reading at
  // any 0x1A; the dialogue's bytes are to be the same as on every other system.
  _setmode(kStandardInput, _O_BINARY);
  _setmode(kStandardOutput, _O_BINARY);
}
