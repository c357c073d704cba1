// The operating system's side of the console, one small implementation for each platform:
// system_posix.cc (which serves WASI too) and system_windows.cc. Everything above it is the
// same code everywhere.
#ifndef ZENICORR_SYSTEM_H_
#define ZENICORR_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// What one read or write did: `bytes` moved, 0 at the end of the input; or, when `bytes` is
// negative, the system's code `error` saying why it failed.
struct Transfer {
  long bytes;
  int error;
};

// Reads what is there, up to `size` bytes, waiting until something is. A read interrupted by
// a signal, or one from a descriptor left non-blocking, is tried again here.
Transfer read_some(int fd, char* buf, std::size_t size);

// Writes some of `size` bytes, at least one, with the same retries as read_some.
Transfer write_some(int fd, const char* buf, std::size_t size);

// A file opened to be read: its descriptor, or when `fd` is negative the system's code
// `error` saying why it could not be. A directory is refused here, on every system alike.
struct Opened {
  int fd;
  int error;
};
Opened open_to_read(const char* path);
void close_file(int fd);

// Moves the offset of `fd` back by `bytes`, so that whoever reads it next starts with the
// bytes the program read but did not use. Only a file has an offset to move: on a pipe, a
// terminal or a device that cannot seek this does nothing, as stdio does at exit.
void give_back(int fd, std::size_t bytes);

// Why a transfer failed, in words: "No space left on device".
std::string error_text(int error);

// Whether `fd` is a terminal (a console window on Windows) that a person types at.
bool is_terminal(int fd);

// Readies the standard streams to carry the dialogue's bytes unchanged.
void open_standard_streams();

// Eight bytes from the system's random source; 0 where it gives none.
std::uint64_t random_bits();

#endif  // ZENICORR_SYSTEM_H_
