#include "fail.h"

#include <cstdlib>
#include <cstring>

#include "system.h"

namespace {

void write_all(std::string_view text) {
  while (!text.empty()) {
    const Transfer t = write_some(kStandardError, text.data(), text.size());
    if (t.bytes < 0) return;
    text.remove_prefix(t.bytes);
  }
}

}  // namespace

void report(std::string_view what, std::string_view why) {
  // One write a message, so that messages from several processes sharing standard error stay
  // whole, and a night of a million messages costs a million calls, not five million. Built
  // on the stack: the message that memory has run out must not need any.
  const std::string_view parts[] = {"zenicorr: ", what, why.empty() ? "" : ": ", why, "\n"};
  char message[2048];
  std::size_t used = 0;
  for (std::string_view part : parts) {
    if (part.size() > sizeof message - used) {
      for (std::string_view each : parts) write_all(each);
      return;
    }
    std::memcpy(message + used, part.data(), part.size());
    used += part.size();
  }
  write_all(std::string_view(message, used));
}

void fail(const char* what, int error) {
  report(what, error_text(error));
  std::exit(1);
}

void fail(const char* what) {
  report(what, "");
  std::exit(1);
}
