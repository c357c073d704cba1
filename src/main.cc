// zenicorr: the dialogue on the standard streams; any failure of theirs ends it, reported once.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console.h"
#include "zenicorr.h"

int main() {
  Console con(STDIN_FILENO, STDOUT_FILENO);
  try {
    dialogue(con);
    con.flush();
  } catch (const Console::Error& e) {
    std::fprintf(stderr, "zenicorr: %s: %s\n", e.what, std::strerror(e.err));
    return 1;
  }
  return 0;
}
