// How the program tells of a failure: "zenicorr: WHAT: WHY" on standard error, in one form
// whether it goes on or gives up.
#ifndef ZENICORR_FAIL_H_
#define ZENICORR_FAIL_H_

#include <string_view>

// Writes "zenicorr: WHAT: WHY" to standard error, or "zenicorr: WHAT" when `why` is empty.
// It builds no text, so it serves when memory has run out; a standard error that cannot be
// written leaves nothing to tell that to.
void report(std::string_view what, std::string_view why);

// Reports WHAT with WHY the system's code `error` in words ("zenicorr: write error: No space
// left on device"), and ends the program with status 1. What main holds in statics is
// destroyed on the way out, so a terminal in a line editor's hands is put back as it was
// found.
[[noreturn]] void fail(const char* what, int error);

// The same with no cause to give: "zenicorr: out of memory".
[[noreturn]] void fail(const char* what);

#endif  // ZENICORR_FAIL_H_
