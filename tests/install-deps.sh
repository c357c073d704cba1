#!/usr/bin/env bash
# Installs from Debian's packages whatever tests/check.sh needs and the machine lacks: the
# compilers and their runtimes for every build, GoogleTest and Google Benchmark, node and
# Chromium for the WebAssembly module and its page, MinGW-w64 and Wine for the Windows program,
# the tools that make and judge the packages, those the end-to-end tests run, and pybind11,
# Python's headers, pip, pytest, numpy, pandas and Dask for the Python module.
set -Eeuo pipefail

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
# The coverage build's profiles are merged and read by LLVM's tools of clang's version.
command -v llvm-profdata-14 >/dev/null && command -v llvm-cov-14 >/dev/null || need+=(llvm-14)
command -v clang++-14 >/dev/null || need+=(clang-14)
command -v wasm-ld-14 >/dev/null || need+=(lld-14)
command -v node >/dev/null || need+=(nodejs)
[ -f /usr/lib/wasm32-wasi/libc.a ] || need+=(wasi-libc)
[ -f /usr/lib/wasm32-wasi/libc++.a ] || need+=(libc++-14-dev-wasm32)
[ -f /usr/lib/wasm32-wasi/libc++abi.a ] || need+=(libc++abi-14-dev-wasm32)
[ -f "$(clang-14 --target=wasm32-wasi -print-libgcc-file-name 2>/dev/null)" ] ||
  need+=(libclang-rt-14-dev-wasm32)
# The page's module is asyncified by binaryen's wasm-opt.
command -v wasm-opt >/dev/null || need+=(binaryen)
command -v chromium >/dev/null || need+=(chromium)
command -v chromedriver >/dev/null || need+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
# The page test in Firefox too, driven by puppeteer-core from npm (Debian has no geckodriver).
command -v firefox-esr >/dev/null || need+=(firefox-esr)
command -v npm >/dev/null || need+=(npm)
# The decimal-comma table is read back as a spreadsheet user reads it, with pandas.
/usr/bin/python3 -c 'import pandas' 2>/dev/null || need+=(python3-pandas)
# The Python module: built with pybind11 on Python's headers, installed with pip, tested with
# pytest on numpy arrays, pandas frames and a Dask dataframe.
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
/usr/bin/python3 -c 'import sysconfig, os, sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' 2>/dev/null ||
  need+=(python3-dev)
/usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
/usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
/usr/bin/python3 -c 'import dask.dataframe' 2>/dev/null || need+=(python3-dask)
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
  echo "install-deps.sh: installing ${need[*]}"
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
# puppeteer-core, which drives Firefox and Chromium for the page test, and axe-core, which judges
# the page's accessibility there, at the versions web/package-lock.json pins.
web=$(cd "$(dirname "$0")/../web" && pwd)
# Where the registry cannot be reached, that test says it is skipped (CTest's status 77) and
# the rest runs.
if [ ! -d "$web/node_modules/puppeteer-core" ] || [ ! -d "$web/node_modules/axe-core" ]; then
  npm ci --prefix "$web" --no-audit --no-fund ||
    echo "install-deps.sh: npm could not install puppeteer-core and axe-core (above): the page test in Firefox will be skipped" >&2
fi
