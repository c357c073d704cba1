#include "fail.h"

#include <cstdlib>
#include <string>

#include "system.h"

void report(std::string_view what, std::string_view why) {
  // One write a message, so that messages from several processes sharing standard error
  // stay whole, and a night of a million messages costs a million calls, not five million.
  std::string message = "zenicorr: ";
  message.reserve(message.size() + what.size() + why.size() + 3);
  message += what;
  if (!why.empty()) {
    message += ": ";
    message += why;
  }
  message += '\n';
  std::string_view left = message;
  while (!left.empty()) {
    const Transfer t = write_some(kStandardError, left.data(), left.size());
    if (t.bytes < 0) return;
    left.remove_prefix(t.bytes);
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
