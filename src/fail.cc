#include "fail.h"

#include <cstdio>
#include <cstdlib>

#include "system.h"

namespace {

[[noreturn]] void report(const char* what, const char* why) {
  // In pieces, not through a format: this also serves when memory has run out.
  std::fputs("zenicorr: ", stderr);
  std::fputs(what, stderr);
  if (why) {
    std::fputs(": ", stderr);
    std::fputs(why, stderr);
  }
  std::fputs("\n", stderr);
  std::exit(1);
}

}  // namespace

void fail(const char* what, int error) { report(what, error_text(error).c_str()); }

void fail(const char* what) { report(what, nullptr); }
