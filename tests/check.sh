#!/usr/bin/env bash
# Builds zenicorr and runs every test twice: built by g++ with warnings as errors, then by
# clang under AddressSanitizer and UndefinedBehaviorSanitizer, with a short fuzzing run.
# Whatever the tests need and the machine lacks is installed from Debian's packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

links() {  # links() COMPILER FLAGS...: whether a trivial program builds with these flags
  local dir; dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$dir/t.cc"
  "$@" "$dir/t.cc" -o "$dir/t" >/dev/null 2>&1; local ok=$?
  rm -rf "$dir"; return $ok
}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
command -v strace >/dev/null || need+=(strace)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -x /usr/bin/time ] || need+=(time)
command -v man >/dev/null || need+=(man-db)
command -v clang++ >/dev/null || need+=(clang)
links clang++ -fsanitize=fuzzer,address,undefined || need+=(libclang-rt-dev)
if ((${#need[@]})); then
  echo "check.sh: installing ${need[*]}"
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

cmake --workflow --preset ci
cmake --workflow --preset sanitize
