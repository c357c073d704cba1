#!/bin/sh
# Usage: transcript.sh NAME.in EXPECTED.out PROGRAM [ARG...]
# Runs PROGRAM on NAME.in and compares its output with EXPECTED.out, byte for byte; it must
# also exit with status 0 and write nothing to standard error.
input=$1 expected=$2
shift 2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
"$@" < "$input" > "$tmp/out" 2> "$tmp/err"
status=$?
fail=0
cmp -s "$expected" "$tmp/out" || { diff "$expected" "$tmp/out" | head -n 40; fail=1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; fail=1; }
[ -s "$tmp/err" ] && { echo "standard error:"; cat "$tmp/err"; fail=1; }
exit $fail
