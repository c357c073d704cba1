#!/usr/bin/env bash
# Builds zenicorr and runs every test on every build: g++ with warnings as errors; clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, with a short fuzzing run; clang with
# libc++, as on macOS, and without line editing; the WebAssembly module, built with clang 14
# for WASI and run under node; and the Windows program, cross-built with MinGW-w64 and run
# under Wine.
# Then it makes the packages and tries each one. Whatever this needs and the machine lacks is
# installed from Debian's packages first.
set -Eeuo pipefail
cd "$(dirname "$0")/.."

links() {  # links() COMPILER FLAGS...: whether a trivial program builds with these flags
  local dir; dir=$(mktemp -d)
  printf '#include <string>\nextern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return std::string().size(); }\n' > "$dir/t.cc"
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
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -x /usr/bin/time ] || need+=(time)
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
command -v clang++ >/dev/null || need+=(clang)
command -v clang-format >/dev/null || need+=(clang-format)
links clang++ -fsanitize=fuzzer,address,undefined || need+=(libclang-rt-dev)
links clang++ -stdlib=libc++ -c || need+=(libc++-dev libc++abi-dev)
command -v clang++-14 >/dev/null || need+=(clang-14)
command -v wasm-ld-14 >/dev/null || need+=(lld-14)
command -v node >/dev/null || need+=(nodejs)
[ -f /usr/lib/wasm32-wasi/libc.a ] || need+=(wasi-libc)
[ -f /usr/lib/wasm32-wasi/libc++.a ] || need+=(libc++-14-dev-wasm32)
[ -f /usr/lib/wasm32-wasi/libc++abi.a ] || need+=(libc++abi-14-dev-wasm32)
[ -f "$(clang-14 --target=wasm32-wasi -print-libgcc-file-name 2>/dev/null)" ] ||
  need+=(libclang-rt-14-dev-wasm32)
command -v chromium >/dev/null || need+=(chromium)
command -v chromedriver >/dev/null || need+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine64)
command -v unzip >/dev/null || need+=(unzip)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/histedit.h ] || need+=(libedit-dev)
# The packages: CPack's Debian generator runs file and dpkg-shlibdeps, the Windows manual is
# rendered by groff, and lintian judges the .deb.
command -v file >/dev/null || need+=(file)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
if ((${#need[@]})); then
  echo "check.sh: installing ${need[*]}"
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

# One workflow a build, each noting in the summary that ends the run how many of its tests ran
# and passed, as ctest counted them.
builds=()
workflow() {  # workflow PRESET
  mkdir -p build
  cmake --workflow --preset "$1" 2>&1 | tee "build/$1.log"
  local ran
  ran=$(sed -nE 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "build/$1.log")
  [ -n "$ran" ] || { echo "check.sh: the $1 build ran no tests" >&2; exit 1; }
  builds+=("$1 $ran of $ran")
}
trap 'echo "check.sh: FAILED; passed before it: ${builds[*]:-no build}" >&2' ERR

# Every C++ file as .clang-format lays it out, before anything is built on it.
find src fuzz bench tests -name '*.cc' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror ||
  { echo "check.sh: not laid out as .clang-format says: run clang-format -i on the files above" >&2; exit 1; }

workflow ci
workflow sanitize
workflow libcxx
workflow wasm

# Wine, quiet and without the downloads it offers, in a prefix of its own made up front.
# One wine server runs for all the Windows tests: left to itself it stops a few seconds after
# its last program ends, and a test starting at that moment fails with "Connection reset by
# peer". The server and the services it starts get no descriptor of ours, so nothing that
# reads a test's output waits on them.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || { echo "check.sh: the wine server did not start" >&2; exit 1; }
trap 'wineserver -k </dev/null >/dev/null 2>&1 || :' EXIT
wine wineboot --init </dev/null >build/wineboot.log 2>&1 || { cat build/wineboot.log >&2; exit 1; }
workflow windows

cmake --workflow --preset package
cmake --workflow --preset package-windows
packages=(build/release/packages/*.deb build/release/packages/*.tar.gz build/windows/packages/*.zip)
sh tests/package_test.sh "${packages[@]}"
printf -v list '%s, ' "${builds[@]}"
echo "check.sh: C++ formatted; tests passed: ${list%, }; packages tried: ${#packages[@]}, all pass"
