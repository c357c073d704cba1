// A WASI module has no current directory of its own: its C library resolves a relative path
// against "/" unless the program changes directory, and a host can only open directories to
// it. The host that runs it as a command names the directory it was started in, as PWD, so
// that `--table obs.in`, `../obs.in` and `/srv/obs.in` name the files they name natively. Where
// none is named (the web page's host gives no environment), the directory stays "/".

#include <unistd.h>

#include <cstdlib>

namespace {

[[gnu::constructor]] void start_in_the_host_directory() {
  // One that cannot be entered leaves the module in "/", where its relative paths fail to
  // open as they would in a directory that has gone.
  if (const char* directory = std::getenv("PWD"); directory && *directory == '/')
    (void)chdir(directory);
}

}  // namespace
