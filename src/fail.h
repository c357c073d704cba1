// The one way the program gives up: a failure it cannot go on from, reported once.
#ifndef ZENICORR_FAIL_H_
#define ZENICORR_FAIL_H_

// Writes "zenicorr: WHAT: WHY" to standard error, WHY being the system's code `error` in
// words ("zenicorr: write error: No space left on device"), and ends the program with
// status 1. What main holds in statics is destroyed on the way out, so a terminal in a line
// editor's hands is put back as it was found.
[[noreturn]] void fail(const char* what, int error);

// The same with no cause to give: "zenicorr: out of memory".
[[noreturn]] void fail(const char* what);

#endif  // ZENICORR_FAIL_H_
