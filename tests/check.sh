#!/usr/bin/env bash
# Builds zenicorr and runs every test on every build: g++ with warnings as errors; clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, with a short fuzzing run; clang with
# libc++, as on macOS, and without line editing; the WebAssembly module and its page; the
# Windows program under Wine; and clang's coverage of src/ by the ci build's tests. Then it
# makes the packages and tries each one. tests/install-deps.sh installs what this needs first.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
bash tests/install-deps.sh

# One workflow a build, each noting in the summary that ends the run how many of its tests ran
# and passed, as ctest counted them (pytest, where ctest ran it).
builds=()
workflow() {  # workflow PRESET
  mkdir -p build
  cmake --workflow --preset "$1" 2>&1 | tee "build/$1.log"
  local ran
  ran=$(sed -nE 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "build/$1.log")
  [ -n "$ran" ] || { echo "check.sh: the $1 build ran no tests" >&2; exit 1; }
  # Where ctest ran pytest, each of pytest's cases is a test, counted by pytest's own summary
  # ("N passed, M skipped in S s", which the python test preset shows).
  local summary passed skipped
  summary=$(grep -E '^([0-9]+: )?=* *[0-9]+ passed' "build/$1.log" || :)
  if [ -n "$summary" ]; then
    passed=$(echo "$summary" | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+')
    skipped=$(echo "$summary" | grep -oE '[0-9]+ skipped' | grep -oE '[0-9]+' || echo 0)
    builds+=("$1 $passed of $((passed + skipped))")
  else
    builds+=("$1 $ran of $ran")
  fi
}
trap 'echo "check.sh: FAILED; passed before it: ${builds[*]:-no build}" >&2' ERR

# Every C++ file as .clang-format lays it out, before anything is built on it.
find src fuzz bench tests python -name '*.cc' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror ||
  { echo "check.sh: not laid out as .clang-format says: run clang-format -i on the files above" >&2; exit 1; }

workflow ci
workflow python
workflow sanitize
workflow libcxx
workflow wasm
# Wine, quiet and in a prefix of its own, with one server for all the Windows tests: left to
# itself it stops a few seconds after its last program ends, and a test starting at that
# moment fails with "Connection reset by peer". It gets no descriptor of ours to hold open.
# Wine itself fails to start a program about once in 3,000 to 5,000 starts, a Windows program
# of 15 lines that only reads its input and writes a line as well as zenicorr.exe: status 1,
# nothing on either stream ("failed to map the shared user data: c0000018" where its messages
# are on). So the windows test preset runs a failing test again, up to three times in all.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || { echo "check.sh: the wine server did not start" >&2; exit 1; }
trap 'wineserver -k </dev/null >/dev/null 2>&1 || :' EXIT
wine wineboot --init </dev/null >build/wineboot.log 2>&1 || { cat build/wineboot.log >&2; exit 1; }
workflow windows
bash tests/coverage.sh | tee build/coverage.log
coverage=$(tail -n 1 build/coverage.log)

cmake --workflow --preset package
cmake --workflow --preset package-windows
packages=(build/package/packages/*.deb build/package/packages/*.tar.gz build/package-windows/packages/*.zip)
sh tests/package_test.sh "${packages[@]}"
printf -v list '%s, ' "${builds[@]}"
echo "check.sh: C++ formatted; tests passed: ${list%, }; packages tried: ${#packages[@]}, all pass; $coverage"
