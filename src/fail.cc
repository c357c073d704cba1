/*
 * Writes a message to standard error piece by piece, and in both forms of fail() then ends the
 * program through std::exit.
 */
#include "fail.h"

#include <cstdlib>

#include "system.h"

void report(std::string_view what, std::string_view why) {
  const std::string_view parts[] = {"zenicorr: ", what, why.empty() ? "" : ": ", why, "\n"};
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const Transfer t = write_some(kStandardError, part.data(), part.size());
      if (t.bytes < 0) return;
      // A write may take only part of the piece, so the rest is tried again.
      part.remove_prefix(t.bytes);
    }
  }
}

void fail(const char* what, int error) {
  report(what, error_text(error));
  std::exit(1);
}

void fail(const char* what) {
  report(what, "");
  std::exit(1);
}
