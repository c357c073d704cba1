#!/usr/bin/env bash
# Usage: tests/coverage.sh
# Builds the coverage preset (clang's source-based coverage), runs the ci tests on it, each
# process writing its counts to a file of its own, and prints the line and branch coverage of
# each file of src/, then every branch never taken, marked where tests/coverage-exceptions.txt
# says why no test can take it. The last line gives the figures of the whole of src/.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
rm -rf "$build/profiles"
mkdir -p build
cmake --workflow --preset coverage > build/coverage-workflow.log 2>&1 ||
  { cat build/coverage-workflow.log; echo "coverage.sh: the coverage build or its tests failed" >&2; exit 1; }
llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/tests.profdata"
llvm-cov-14 export -format=text -instr-profile="$build/tests.profdata" "$build/zenicorr" \
  -object "$build/tests/zenicorr_test" > "$build/coverage.json"
python3 tests/coverage_report.py "$build/coverage.json" src tests/coverage-exceptions.txt
